/*
 * Helpers for simulated variables: OIDs go between dotted text and arc vectors and are joined or
 * prefix-tested, and dynamic values are worked out from the ticks (hundredths of a second) since a
 * device started. A counter grows by its rate per second, with the part-second handled apart, and
 * the comm-quality word packs two triangle waves into its low and high 16 bits.
 */
#include "devsim/sim_variable.h"

#include <QStringList>

std::optional<TSimOid> ParseSimOid(const QString& text) {
    QStringView view(text);
    view = view.trimmed();
    if (view.startsWith(u'.'))
        view = view.mid(1);
    if (view.isEmpty())
        return std::nullopt;
    TSimOid oid;
    for (QStringView part : view.split(u'.')) {
        bool ok = false;
        const qulonglong arc = part.toULongLong(&ok);
        // Each part must be non-empty and start with a digit, fit in 32 bits, and the OID may have
        // at most 128 arcs; so " .1.3.6 " gives [1,3,6] but "1..3" gives nullopt.
        if (!ok || part.isEmpty() || !part.front().isDigit() || arc > 0xFFFFFFFFull ||
            oid.size() >= 128)
            return std::nullopt;
        oid.push_back(static_cast<uint32_t>(arc));
    }
    return oid;
}

QString SimOidText(const TSimOid& oid) {
    QString text;
    text.reserve(static_cast<qsizetype>(oid.size()) * 3);
    for (size_t i = 0; i < oid.size(); ++i) {
        if (i)
            text += u'.';
        text += QString::number(oid[i]);
    }
    return text;
}

TSimOid SimOidJoin(const TSimOid& prefix, const QString& suffix) {
    TSimOid oid = prefix;
    // A suffix that does not parse adds nothing, leaving the prefix as it was.
    if (const auto tail = ParseSimOid(suffix))
        oid.insert(oid.end(), tail->begin(), tail->end());
    return oid;
}

bool SimOidStartsWith(const TSimOid& oid, const TSimOid& prefix) {
    return oid.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), oid.begin());
}

namespace {

uint64_t Growth(uint32_t rate, uint64_t ticks) {
    // Whole seconds and the leftover hundredths are scaled apart, so a part-second adds its share:
    // ticks 250 at rate 40 give 2*40 + 50*40/100 = 100.
    return ticks / 100 * rate + ticks % 100 * rate / 100;
}

// A triangle wave from lo to hi and back within `period` ticks.
uint32_t Sweep(uint64_t ticks, uint32_t period, uint32_t lo, uint32_t hi) {
    const uint32_t half = period / 2;
    const uint32_t position = static_cast<uint32_t>(ticks % period);
    const uint32_t distance = position < half ? position : period - position;
    // Example: period 4000, lo 4, hi 15, ticks 1000 give half 2000, distance 1000 and 4 +
    // 11*1000/2000 = 9.
    return lo + (hi - lo) * distance / half;
}

} // namespace

uint32_t SimCounterValue(const TSimVariable& counter, uint64_t ticks) {
    return static_cast<uint32_t>(static_cast<uint64_t>(counter.Integer) +
                                 Growth(counter.Rate, ticks));
}

int64_t SimCounterOffset(uint32_t value, uint32_t rate, uint64_t ticks) {
    // Subtracts modulo 2^32, so SimCounterValue with this offset as Integer reads back `value` at
    // `ticks`.
    return static_cast<uint32_t>(value - static_cast<uint32_t>(Growth(rate, ticks)));
}

uint32_t SimCommQuality(uint64_t ticks, uint32_t phase) {
    // Each `phase` step shifts the link wave by 700 ticks and the signal wave by 1100.
    const uint32_t link = Sweep(ticks + phase * 700u, 4000, 4, 15);    // 40 s
    const uint32_t signal = Sweep(ticks + phase * 1100u, 6400, 2, 15); // 64 s
    return link | signal << 16;
}
