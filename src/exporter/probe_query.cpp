/*
 * Checks a /probe request before any probe runs. The query arguments become a target address, port
 * and module, the scrape time-out header becomes seconds, and the time-out becomes the probe's
 * budget in milliseconds. Every refusal is one line of text, and pieces of the request pass
 * through QuotedForError so only printable ASCII of bounded length reaches the answer.
 * ParseProbeQuery resets the query first, so nothing from an earlier call survives into its
 * result.
 */
#include "exporter/probe_query.h"

#include "core/common/ipv4.h"

#include <algorithm>
#include <cmath>

namespace {

// Caps the scraper's time-out at five minutes before the budget is computed.
constexpr double kMaxScrapeTimeoutSeconds = 300.0;
// Time kept back from the budget for the answer's way back to the scraper.
constexpr int kResponseMarginMs = 500;

// "a.b.c.d" or "a.b.c.d:PORT".
bool ParseTarget(const QString& text, TProbeQuery& query) {
    if (text.isEmpty() || text.size() > kMaxTargetLength)
        return false;
    QStringView address(text);
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        const QStringView port = QStringView(text).mid(colon + 1);
        // At most five digits keep the value below 100000, so the int cannot overflow before the
        // 1..65535 check; leading zeros pass, so "0161" is port 161.
        if (port.isEmpty() || port.size() > 5)
            return false;
        int value = 0;
        for (const QChar c : port) {
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        if (value < 1 || value > 65535)
            return false;
        query.Port = static_cast<quint16>(value);
        address = address.left(colon);
    }
    // The shared reader ignores blanks around an address; a target has none.
    if (address.isEmpty() || address.front().isSpace() || address.back().isSpace())
        return false;
    const std::optional<uint32_t> parsed = ParseIpv4(address);
    if (!parsed)
        return false;
    query.Address = *parsed;
    return true;
}

} // namespace

QString QuotedForError(const QString& text, int limit) {
    QString shown;
    for (const QChar c : text) {
        // Cut once `limit` characters are shown: with limit 40, a 41-character text shows 40 of
        // them and an ellipsis, while a 40-character one shows whole.
        if (shown.size() >= limit) {
            shown += QStringLiteral("...");
            break;
        }
        // Control characters and anything outside ASCII become '?', so the error stays a single
        // printable line.
        shown += (c.unicode() >= 0x20 && c.unicode() < 0x7F) ? c : QChar(u'?');
    }
    return u'"' + shown + u'"';
}

QString ParseProbeQuery(const std::vector<TQueryArgument>& arguments, TProbeQuery& query) {
    query = TProbeQuery{};
    if (arguments.size() > static_cast<size_t>(kMaxQueryArguments))
        return QStringLiteral("too many query arguments (at most %1)").arg(kMaxQueryArguments);
    const QString* target = nullptr;
    const QString* module = nullptr;
    // Arguments other than target and module are ignored; a repeated one is refused even when both
    // values are equal.
    for (const TQueryArgument& argument : arguments) {
        if (argument.Name == u"target") {
            if (target)
                return QStringLiteral("target is given more than once");
            target = &argument.Value;
        } else if (argument.Name == u"module") {
            if (module)
                return QStringLiteral("module is given more than once");
            module = &argument.Value;
        }
    }
    // An empty target value counts as missing.
    if (!target || target->isEmpty())
        return QStringLiteral("target is missing: /probe?target=ADDRESS[&module=NAME]");
    if (!ParseTarget(*target, query))
        return QStringLiteral("target %1 is not an IPv4 address (ADDRESS or ADDRESS:PORT)")
            .arg(QuotedForError(*target));
    static const QString defaultModule = QString::fromLatin1(kDefaultProbeModule);
    // Without module= the default module is looked up by its name.
    query.Module = FindProbeModule(module ? *module : defaultModule);
    if (!query.Module) {
        QStringList names;
        for (const TProbeModule& m : ProbeModules())
            names << m.Name;
        return QStringLiteral("unknown module %1 (known: %2)")
            .arg(QuotedForError(*module), names.join(QStringLiteral(", ")));
    }
    return {};
}

std::optional<double> ParseScrapeTimeout(std::string_view header) {
    // Digits, at most one point with digits on both sides; no sign, exponent or blank.
    if (header.empty() || header.size() > 16)
        return std::nullopt;
    double value = 0;
    double scale = 0;
    bool digitsBefore = false;
    bool digitsAfter = false;
    for (const char c : header) {
        if (c == '.') {
            // A point is refused before any digit or as a second point, so ".5" and "1.2.3" fail.
            if (scale > 0 || !digitsBefore)
                return std::nullopt;
            scale = 1;
            continue;
        }
        if (c < '0' || c > '9')
            return std::nullopt;
        // After the point each digit is worth a tenth of the one before: "9.5" gives 9 + 5 * 0.1.
        if (scale > 0) {
            scale /= 10;
            value += (c - '0') * scale;
            digitsAfter = true;
        } else {
            value = value * 10 + (c - '0');
            digitsBefore = true;
        }
    }
    // A point must have digits after it: "9." is refused.
    if (scale > 0 && !digitsAfter)
        return std::nullopt;
    // Zero ("0", "0.0") is refused, as is any value that is not finite.
    if (!(value > 0) || !std::isfinite(value))
        return std::nullopt;
    return value;
}

int ProbeBudgetMs(std::optional<double> scrapeTimeoutSeconds) {
    const double seconds = std::min(scrapeTimeoutSeconds.value_or(kDefaultScrapeTimeoutSeconds),
                                    kMaxScrapeTimeoutSeconds);
    const double ms = seconds * 1000.0;
    // Worked: with no header the time-out is 10 s, giving max(5000, 9500) = 9500 ms; 0.6 s gives
    // max(300, 100) = 300 ms; 1000 s is cut to 300 s, giving 299500 ms.
    return static_cast<int>(std::max(ms / 2, ms - kResponseMarginMs));
}
