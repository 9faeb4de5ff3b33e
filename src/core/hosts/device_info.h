#pragma once
// The record kept for each row of the hosts view; every per-device window gets a copy.

#include <QString>
#include <cstdint>

enum THostStatus : uint8_t {
    hsNew = 0,     // added, no answer yet
    hsOnline = 1,  // the last poll cycle was answered
    hsOffline = 2, // the last poll cycle failed
    hsOnReset = 3, // a reset was sent; failed polls leave it so until the device answers
};

// Feature bits reported by a device.
enum : int32_t {
    ftMacAccess = 0x10,
    ftDhcpClient = 0x20,
    ftAgingTimer = 0x80,
    ftNewWep = 0x100,
};

struct TDeviceInfo {
    QString Address; // dotted decimal; the row caption
    QString DeviceName;
    uint8_t ProductType = 0; // 0 = not identified
    QString MacAddress;      // as MAC values are displayed
    uint8_t Status = hsNew;
    int32_t SnmpTimeout = 0;     // ms
    int32_t RefreshInterval = 0; // ms
    int32_t Features = 0;
};
