#include "core/hosts/host_commands.h"

#include <algorithm>

THostCommandState HostCommandState(const QList<uint8_t>& selectedTypes) {
    const auto count = selectedTypes.size();
    THostCommandState state;
    state.Monitor = count >= 1;
    state.Config = count == 1;
    state.Reset = count >= 1;
    state.LoadDefault = count >= 1;
    // One firmware image fits one product type: all selected rows must share it.
    state.UpgradeFirmware =
        count >= 1 && std::all_of(selectedTypes.begin(), selectedTypes.end(),
                                  [&](uint8_t type) { return type == selectedTypes.first(); });
    state.Edit = count == 1;
    state.Remove = count >= 1;
    return state;
}
