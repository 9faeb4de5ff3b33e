/*
 * Talks to the device directly: IdentifyHost runs the identification request and then the status
 * request through the hosts view's row logic, and ResetDevice sends the restart.
 */
#include "core/config/config_host.h"

#include "core/hosts/host_row.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"

TDeviceInfo IdentifyHost(TOidManager& manager, const QString& address, bool* answered) {
    // The same two steps, and the same rules, as a hosts-view row's first poll cycles.
    THostRow row;
    row.Device.Address = address;
    row.Device.Status = hsOnline;
    bool settled = false;
    TMibArray identification = IdentificationMibs();
    manager.GetMibs(address, identification);
    // Set once the first request returns. A time-out on the status request therefore reports with
    // `answered` already true.
    if (answered)
        *answered = true;
    if (ApplyRowPollDone(row, identification, settled) != TNextMibs::RowList)
        throw EError(QStringLiteral("%1 does not report a known product type").arg(address));
    TMibArray status = RowListMibs(row.Device.ProductType);
    manager.GetMibs(address, status);
    // The second result is not checked; whatever it fills into the row is returned as is.
    ApplyRowPollDone(row, status, settled);
    return row.Device;
}

void ResetDevice(TOidManager& manager, const TDeviceInfo& host) {
    TMibArray reset = DeviceMibs(ResetMibs, host.ProductType);
    // Only the first row of the reset table is set and sent, with value 1.
    reset[0].Value = QStringLiteral("1");
    manager.SetMibs(host.Address, reset);
}
