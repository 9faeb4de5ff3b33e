#pragma once
// How the answers of a row's poll change the row: identification -> row list -> up-time.
// Pure functions over the row, so the progression can be checked without a network.

#include "core/hosts/host_row.h"
#include "core/snmp/mib.h"

// What the poll thread reads next.
enum class TNextMibs {
    Keep,    // the same list again
    RowList, // MAC address, name, up-time, features for the product type
    UpTime,  // the up-time alone
};

// The identification list, the row list for a product type, the up-time list.
TMibArray IdentificationMibs();
TMibArray RowListMibs(uint8_t productType);
TMibArray UpTimeListMibs();
TMibArray NextMibsList(TNextMibs next, uint8_t productType);

// Product types the station manages (monitor, configuration, reset, firmware).
bool IsManagedProduct(uint8_t productType);

// One answered cycle of the row's poll. Updates the record, the sub-items and the image and
// may settle the poll.
TNextMibs ApplyRowPollDone(THostRow& row, const TMibArray& mibs, bool& settled);
// One failed cycle: the row goes silent ("Disconnected") unless it is being reset.
void ApplyRowPollFailed(THostRow& row);
