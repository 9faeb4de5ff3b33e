#include "core/common/ipv4.h"

namespace {

// One to `maxDigits` ASCII digits; -1 for anything else.
int DecimalField(QStringView text, int maxDigits) {
    // maxDigits is 3 for an address field and 2 for a prefix, so "1000" or a prefix of "100" fail
    // before their value is checked.
    if (text.isEmpty() || text.size() > maxDigits)
        return -1;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

std::optional<uint32_t> ParseAddress(QStringView text) {
    uint32_t address = 0;
    int fields = 0;
    qsizetype start = 0;
    for (;;) {
        const qsizetype dot = text.indexOf(u'.', start);
        const qsizetype end = dot < 0 ? text.size() : dot;
        const int value = DecimalField(text.mid(start, end - start), 3);
        // An empty field from "1..2.3" or a trailing dot fails in DecimalField; a fifth field
        // fails on the count, and fewer than four fail below.
        if (value < 0 || value > 255 || ++fields > 4)
            return std::nullopt;
        address = address << 8 | static_cast<uint32_t>(value);
        if (dot < 0)
            break;
        start = dot + 1;
    }
    if (fields != 4)
        return std::nullopt;
    return address;
}

} // namespace

std::optional<uint32_t> ParseIpv4(QStringView text) {
    return ParseAddress(text.trimmed());
}

QString FormatIpv4(uint32_t address) {
    return FormatIpv4(Ipv4Fields(address));
}

QString FormatIpv4(const std::array<uint8_t, 4>& fields) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(fields[0])
        .arg(fields[1])
        .arg(fields[2])
        .arg(fields[3]);
}

std::array<uint8_t, 4> Ipv4Fields(uint32_t address) {
    return {static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16),
            static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address)};
}

QString NormalizedIpv4(QStringView text) {
    const std::optional<uint32_t> address = ParseIpv4(text);
    return address ? FormatIpv4(*address) : QString();
}

std::optional<TIpv4Range> ParseIpv4Range(QStringView text) {
    const QStringView trimmed = text.trimmed();
    const qsizetype slash = trimmed.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<uint32_t> address = ParseAddress(trimmed.left(slash));
    const int prefix = DecimalField(trimmed.mid(slash + 1), 2);
    if (!address || prefix < 0 || prefix > 32)
        return std::nullopt;
    return TIpv4Range{*address, prefix};
}
