#pragma once
// When the hosts view's commands are enabled, from the product types of the selected rows.

#include <QList>
#include <cstdint>

struct THostCommandState {
    bool Monitor = false;
    bool Config = false;
    bool Reset = false;
    bool LoadDefault = false;
    bool UpgradeFirmware = false;
    bool Edit = false;
    bool Remove = false;
};

// `selectedTypes`: the ProductType of every selected row, in list order.
THostCommandState HostCommandState(const QList<uint8_t>& selectedTypes);
