#pragma once
// What the sources of events share: the host an event is about, where its name and product
// type come from, the values they read out of an answer, and the texts of durations.

#include "core/snmp/mib.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

// The host of an event as the station knows it.
struct THostRef {
    QString Address;
    QString Name;
    uint8_t ProductType = 0;
};

// The name and product type of a host in the hosts table; nothing when it is not listed.
using THostLookup = std::function<std::optional<THostRef>(const QString& address)>;

// sysUpTime (1.3.6.1.2.1.1.3.0) of an answer, nothing when the answer holds none that reads.
std::optional<quint32> UpTimeOf(const TMibArray& mibs);
// CurrentCommQuality (the wireless state's link quality and signal strength) of an answer.
std::optional<uint32_t> CommQualityOf(const TMibArray& mibs);
// The variables the background read of a watched link asks for: the link quality and the
// up-time, for the product type.
TMibArray LinkWatchMibs(uint8_t productType);
// Whether a product has a radio link whose quality is watched: bridges and WEBs.
bool HasWatchedLink(uint8_t productType);

// "45 s", "3 min 20 s", "2 h 5 min", "4 d 3 h": the two largest units.
QString DurationText(qint64 ms);
