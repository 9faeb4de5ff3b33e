#pragma once
// What a device monitor looks like for a device: its caption, which tabs it shows, the MIB
// arrays it reads (resolved for the product type) and the columns of its station list.

#include "core/hosts/device_info.h"
#include "core/snmp/mib.h"

#include <QList>
#include <QString>
#include <optional>

// Bit 7 of the feature bits: the station table has role and time-to-live columns.
inline constexpr int32_t ftStationRoles = ftAgingTimer;

// One column of the station list: caption and width in pixels, 0 = sized to its content.
struct TStationColumn {
    QString Caption;
    int Width = 0;
};

struct TMonitorLayout {
    QString Caption; // "%s ( %s )": product type name and address
    bool WirelessStateTab = false;
    bool StationsTab = true;
    QString StationsCaption; // "Stations" or "Clients"
    QList<TStationColumn> StationColumns;
    TMibArray Summary;  // ApSummaryMibs or BridgeSummaryMibs
    TMibArray Stations; // StationMibs or StationMacMibs (table columns)
    // The arrays of the two polls, each with the device's up-time at its end (monitor_polls.h):
    TMibArray WirelessState; // WirelessStatePollMibs for WEB devices, else empty
    TMibArray Statistics;    // StatisticsPollMibs
};

// The layout for the host's product type 1, 3, 5 or 6 and its feature bits; any other
// product type throws EError("UnSupport Device!").
TMonitorLayout MonitorLayout(const TDeviceInfo& device);

// The label under the station list after a read of `count` rows: "Number of Stations: %d"
// for access points, "Number of Clients: %d" for WEB devices; none (label unchanged) else.
std::optional<QString> StationsCountText(uint8_t productType, int count);
