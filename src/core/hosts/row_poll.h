#pragma once
// How the answers of a row's poll change the row: identification -> row list -> up-time, and
// back to identification when the device has restarted (its name or type may have changed).
// Pure functions over the row, so the progression can be checked without a network.

#include "core/hosts/host_row.h"
#include "core/snmp/mib.h"

// What the poll thread reads next.
enum class TNextMibs {
    Keep,     // the same list again
    RowList,  // MAC address, name, up-time, features for the product type
    UpTime,   // the up-time alone
    Identify, // the identification list again: the device restarted
};

// The identification list, the row list for a product type, the up-time list.
TMibArray IdentificationMibs();
TMibArray RowListMibs(uint8_t productType);
TMibArray UpTimeListMibs();
TMibArray NextMibsList(TNextMibs next, uint8_t productType);

// Product types the station manages (monitor, configuration, reset, firmware).
bool IsManagedProduct(uint8_t productType);

// Whether a device that answered with `ticks` of up-time at `nowMs` has started again since
// it answered `lastTicks` at `lastAtMs` (ms of one monotonic clock): its up-time went back, or
// it started clearly later than the earlier answer says (a restart between two polls that
// left it up for longer than it was before). `timeoutMs` is the poll's time-out: an answer's
// age is not known more closely.
bool DeviceRestarted(qint64 lastTicks, qint64 lastAtMs, qint64 ticks, qint64 nowMs, int timeoutMs);

// One answered cycle of the row's poll, taken at `nowMs` (ms of a monotonic clock). Updates
// the record, the sub-items and the image and may settle the poll. A settled row whose
// device restarted is identified again: the product type goes back to 0 and the poll is
// unsettled, so the next cycles fill the row afresh (name, MAC address, features).
TNextMibs ApplyRowPollDone(THostRow& row, const TMibArray& mibs, bool& settled, qint64 nowMs = 0);
// One failed cycle: the row goes silent ("Disconnected") unless it is being reset.
void ApplyRowPollFailed(THostRow& row);
