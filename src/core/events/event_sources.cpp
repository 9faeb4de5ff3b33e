/*
 * Helpers shared by the event sources: reading numbers out of SNMP answers, choosing what the
 * background link read asks for, and formatting durations. Each value is found by scanning an
 * answer for a fixed OID or variable name. The first match decides the result even when its value
 * does not parse.
 */
#include "core/events/event_sources.h"

#include "core/monitor/monitor_texts.h"
#include "core/snmp/mib_tables.h"

namespace {

constexpr const char* kUpTimeOid = "1.3.6.1.2.1.1.3.0";
constexpr const char* kCommQualityName = "CurrentCommQuality";

// The text is parsed as a signed 64-bit number and cast, so a negative value becomes a large
// unsigned one, which UpTimeOf then rejects as wider than 32 bits.
std::optional<quint64> NumberOf(const TMib& mib) {
    bool ok = false;
    const qlonglong n = mib.Value.toString().trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return static_cast<quint64>(n);
}

} // namespace

std::optional<quint32> UpTimeOf(const TMibArray& mibs) {
    for (const TMib& mib : mibs)
        if (mib.Oid == QLatin1String(kUpTimeOid)) {
            const std::optional<quint64> n = NumberOf(mib);
            if (n && *n <= 0xFFFFFFFFull)
                return static_cast<quint32>(*n);
            return std::nullopt;
        }
    return std::nullopt;
}

std::optional<uint32_t> CommQualityOf(const TMibArray& mibs) {
    for (const TMib& mib : mibs)
        if (mib.Name == QLatin1String(kCommQualityName)) {
            if (const std::optional<quint64> n = NumberOf(mib))
                return static_cast<uint32_t>(*n); // the 32 bits the variable carries
            return std::nullopt;
        }
    return std::nullopt;
}

// The answer carries both link quality and up-time, so one read feeds both the link watch and the
// restart watch.
TMibArray LinkWatchMibs(uint8_t productType) {
    const TMibArray state = DeviceMibs(WirelessStateMibs, productType);
    TMibArray mibs;
    mibs << state[wsCommQuality];
    mibs += CopyMibs(UpTimeMibs, High(UpTimeMibs));
    return mibs;
}

bool HasWatchedLink(uint8_t productType) {
    return productType == ptWEB || productType == ptBridge;
}

// Rounds to whole seconds (1499 ms gives 1 s, 1500 gives 2 s; negatives give 0). It shows the
// largest unit, then the next unit only when non-zero. For example, 7,500,000 ms is 7500 s, which
// is 125 min, shown as "2 h 5 min"; 86,400,000 ms is "1 d".
QString DurationText(qint64 ms) {
    const qint64 seconds = std::max<qint64>(0, (ms + 500) / 1000);
    const qint64 minutes = seconds / 60;
    const qint64 hours = minutes / 60;
    const qint64 days = hours / 24;
    if (days > 0)
        return hours % 24 ? QStringLiteral("%1 d %2 h").arg(days).arg(hours % 24)
                          : QStringLiteral("%1 d").arg(days);
    if (hours > 0)
        return minutes % 60 ? QStringLiteral("%1 h %2 min").arg(hours).arg(minutes % 60)
                            : QStringLiteral("%1 h").arg(hours);
    if (minutes > 0)
        return seconds % 60 ? QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60)
                            : QStringLiteral("%1 min").arg(minutes);
    return QStringLiteral("%1 s").arg(seconds);
}
