#pragma once
// What the monitor's two polls read, and how an answer becomes a sample of the history.
// Both polls read the device's sysUpTime in the same request as their values, at the end of
// the array, so positions 0.. keep the order of StatisticsMibs and WirelessStateMibs.

#include "core/monitor/counter_history.h"
#include "core/snmp/mib.h"

#include <QList>

inline constexpr int kStatisticsUpTimeIndex = 24; // after the 24 counters
inline constexpr int kWirelessUpTimeIndex = 5;    // after the 5 wireless-state variables

// StatisticsMibs resolved for the product type, then "UpTime" (1.3.6.1.2.1.1.3.0).
TMibArray StatisticsPollMibs(uint8_t productType);
// WirelessStateMibs resolved for the product type, then "UpTime".
TMibArray WirelessStatePollMibs(uint8_t productType);

// The 24 counters of the statistics tree with their branch ("Ethernet/Transmission"), OID
// for the product type and unit (bytes for "Total bytes ...", else packets).
QList<TCounterInfo> StatisticsCounters(uint8_t productType);
// Link quality and signal strength (levels 0..15) as gauges of the group "Wireless State".
QList<TCounterInfo> WirelessQualityCounters();

struct TCounterSample {
    quint32 UpTime = 0;
    QList<quint32> Values;
};

// The counters and up-time of an answer of the statistics poll. Throws EListError when
// entries are missing, EConvertError for a value that is no unsigned 32-bit number.
TCounterSample StatisticsSampleOf(const TMibArray& mibs);
// Link quality and signal strength (clamped as shown) and up-time of an answer of the
// wireless-state poll. Throws as StatisticsSampleOf.
TCounterSample WirelessQualitySampleOf(const TMibArray& mibs);

// An unsigned 32-bit value (Counter, TimeTicks, Gauge) from its decimal text. Throws
// EConvertError otherwise.
quint32 MibUnsignedValue(const TMib& mib);
