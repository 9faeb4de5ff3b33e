/*
 * Builds the monitor's layout from a device's product type and feature bits. Access points get a
 * "Stations" list whose columns depend on the role feature. WEB devices and bridges get a
 * "Clients" list with three fixed-width columns, and only WEB devices also poll wireless state.
 * Every supported type polls statistics, and the caption joins the product name and the address;
 * StationsCountText gives the matching count label.
 */
#include "core/monitor/monitor_layout.h"

#include "core/monitor/monitor_polls.h"
#include "core/snmp/mib_tables.h"

TMonitorLayout MonitorLayout(const TDeviceInfo& device) {
    const uint8_t type = device.ProductType;
    TMonitorLayout layout;
    switch (type) {
    case ptLX310:
    case ptLX4810:
        layout.StationsCaption = QStringLiteral("Stations");
        layout.Summary = DeviceMibs(ApSummaryMibs, type);
        // With the role feature, the station table is read with its type and time-to-live entries;
        // without it, only MAC addresses are read and a single column is shown.
        if (device.Features & ftStationRoles) {
            layout.Stations = DeviceMibs(StationMibs, type);
            layout.StationColumns = {{QStringLiteral("Mac Address"), 0},
                                     {QStringLiteral("Type"), 0},
                                     {QStringLiteral("TTL (s)"), 0}};
        } else {
            layout.Stations = DeviceMibs(StationMacMibs, type);
            layout.StationColumns = {{QStringLiteral("Mac Address"), 0}};
        }
        break;
    case ptWEB:
    case ptBridge:
        layout.StationsCaption = QStringLiteral("Clients");
        layout.Summary = DeviceMibs(BridgeSummaryMibs, type);
        layout.Stations = DeviceMibs(StationMibs, type);
        layout.StationColumns = {{QStringLiteral("Mac Address"), 0},
                                 {QStringLiteral("Type"), 80},
                                 {QStringLiteral("TTL"), 60}};
        if (type == ptWEB) {
            layout.WirelessStateTab = true;
            layout.WirelessState = WirelessStatePollMibs(type);
        } else {
            layout.StationsTab = false;
        }
        break;
    default:
        throw EError(QStringLiteral("UnSupport Device!"));
    }
    layout.Statistics = StatisticsPollMibs(type);
    layout.Caption = QStringLiteral("%1 ( %2 )").arg(ProductTypeName(type), device.Address);
    return layout;
}

std::optional<QString> StationsCountText(uint8_t productType, int count) {
    switch (productType) {
    case ptLX310:
    case ptLX4810:
        return QStringLiteral("Number of Stations: %1").arg(count);
    case ptWEB:
        return QStringLiteral("Number of Clients: %1").arg(count);
    // Bridges fall here too, so their label stays unchanged.
    default:
        return std::nullopt;
    }
}
