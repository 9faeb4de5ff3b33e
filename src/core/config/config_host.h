#pragma once
// The device end of a configuration run without the hosts view: what the device says it is,
// and the restart that follows a stored configuration.

#include "core/hosts/device_info.h"

class TOidManager;

// Reads the device's identification and status variables as the hosts view's first poll does
// (product type, MAC address, name, feature bits). Throws the request manager's error, or
// EError when the device does not name a known product type. `answered` (when given) is set
// once the device has answered a request: a time-out after that is no silent device.
TDeviceInfo IdentifyHost(TOidManager& manager, const QString& address, bool* answered = nullptr);

// "AP Reset" = 1: the device restarts and takes its new configuration.
void ResetDevice(TOidManager& manager, const TDeviceInfo& host);
