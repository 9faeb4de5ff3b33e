/*
 * Builds the OID arrays of the monitor's statistics and wireless-state polls and turns their
 * answers into history samples. Each poll array is the product's resolved array with the up-time
 * entries appended after it. The sample builders first check that an answer reaches the up-time
 * index, then parse every value as an unsigned 32-bit number. So a short or malformed answer
 * throws before anything reaches a history.
 */
#include "core/monitor/monitor_polls.h"

#include "core/monitor/monitor_texts.h"
#include "core/monitor/statistics_tree.h"
#include "core/snmp/mib_tables.h"

namespace {

// Appending after the resolved array is what places the up-time at kStatisticsUpTimeIndex and
// kWirelessUpTimeIndex.
TMibArray WithUpTime(TMibArray mibs) {
    mibs += CopyMibs(UpTimeMibs, High(UpTimeMibs));
    return mibs;
}

// The message carries the actual size: a 20-entry answer checked for 25 entries reports 20.
void RequireEntries(const TMibArray& mibs, int count) {
    if (mibs.size() < count)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(mibs.size()));
}

} // namespace

TMibArray StatisticsPollMibs(uint8_t productType) {
    return WithUpTime(DeviceMibs(StatisticsMibs, productType));
}

TMibArray WirelessStatePollMibs(uint8_t productType) {
    return WithUpTime(DeviceMibs(WirelessStateMibs, productType));
}

QList<TCounterInfo> StatisticsCounters(uint8_t productType) {
    // The legend's names, in the order of StatisticsMibs: the tree's names are long and
    // begin alike ("Number of ..."), so that a narrow legend would show them all as the same.
    static const char* const legends[kStatisticsCounterCount] = {
        "Tx bytes",
        "Tx unicast frames",
        "Tx multicast frames",
        "Tx discarded frames",
        "Tx error frames",
        "Rx bytes",
        "Rx unicast frames",
        "Rx multicast frames",
        "Rx discarded frames",
        "Rx error frames",
        "Tx unicast frames",
        "Tx multicast frames",
        "Tx MPDUs",
        "Tx unicast bytes",
        "Tx multicast bytes",
        "Tx retries exceeded",
        "Tx discarded frames",
        "Rx unicast frames",
        "Rx multicast frames",
        "Rx MPDUs",
        "Rx unicast bytes",
        "Rx multicast bytes",
        "Rx CRC errors",
        "Undecryptable WEP frames",
    };
    const TMibArray mibs = DeviceMibs(StatisticsMibs, productType);
    QList<TCounterInfo> counters;
    // There is one counter per resolved entry. Entries past the 24 legends keep an empty Legend,
    // which the history shows as the Name.
    for (int k = 0; k < mibs.size(); ++k) {
        TCounterInfo info;
        info.Name = mibs[k].Name;
        if (k < kStatisticsCounterCount)
            info.Legend = QString::fromLatin1(legends[k]);
        info.Group = StatisticsGroupPath(k);
        info.Oid = mibs[k].Oid;
        // "Total bytes of Tx Frames" contains "bytes" and becomes Bytes; a name without it counts
        // packets.
        info.Unit = info.Name.contains(QLatin1String("bytes"), Qt::CaseInsensitive)
                        ? TCounterUnit::Bytes
                        : TCounterUnit::Packets;
        counters << info;
    }
    return counters;
}

QList<TCounterInfo> WirelessQualityCounters() {
    const QString group = QStringLiteral("Wireless State");
    return {
        {QStringLiteral("Link Quality"), group, QString(), TCounterKind::Gauge, TCounterUnit::Level,
         QStringLiteral("Link quality")},
        {QStringLiteral("Signal Strength"), group, QString(), TCounterKind::Gauge,
         TCounterUnit::Level, QStringLiteral("Signal strength")},
    };
}

quint32 MibUnsignedValue(const TMib& mib) {
    const QString text = mib.Value.toString().trimmed();
    bool ok = false;
    const qulonglong n = text.toULongLong(&ok);
    // A leading '-' is rejected whatever the parse gave. The upper bound keeps 4294967296 from
    // being cut to 0 by the cast below.
    if (!ok || n > 0xFFFFFFFFull || text.startsWith(QLatin1Char('-')))
        throw EConvertError(QStringLiteral("'%1' is not a valid counter value").arg(text));
    return static_cast<quint32>(n);
}

TCounterSample StatisticsSampleOf(const TMibArray& mibs) {
    RequireEntries(mibs, kStatisticsUpTimeIndex + 1);
    TCounterSample sample;
    sample.UpTime = MibUnsignedValue(mibs[kStatisticsUpTimeIndex]);
    sample.Values.reserve(kStatisticsCounterCount);
    for (int k = 0; k < kStatisticsCounterCount; ++k)
        sample.Values << MibUnsignedValue(mibs[k]);
    return sample;
}

TCounterSample WirelessQualitySampleOf(const TMibArray& mibs) {
    RequireEntries(mibs, kWirelessUpTimeIndex + 1);
    // The comm-quality entry is parsed as a signed integer and cast back to its 32 bits, so the
    // split sees the bits the device sent. Link and signal come out clamped to 0..15 and fill the
    // two gauges in the order of WirelessQualityCounters.
    const TCommQuality q =
        SplitCommQuality(static_cast<uint32_t>(MibIntegerValue(mibs[wsCommQuality])));
    TCounterSample sample;
    sample.UpTime = MibUnsignedValue(mibs[kWirelessUpTimeIndex]);
    sample.Values = {static_cast<quint32>(q.Link), static_cast<quint32>(q.Signal)};
    return sample;
}
