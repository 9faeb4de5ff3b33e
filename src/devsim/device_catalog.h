#pragma once
// What a simulated device serves, by product type and feature bits, with its factory values.

#include "devsim/device_mib.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

// Feature bits as devices report them in the high half of their "Feature" variable.
enum : uint32_t {
    featMacAccess = 0x10,
    featDhcp = 0x20,
    featAging = 0x80,
    featNewWep = 0x100,
};

struct TDeviceIdentity {
    int Number = 1;       // 1-based position in the fleet
    uint32_t Address = 0; // IPv4, host byte order
    uint8_t ProductType = 1;
    uint32_t Features = 0;
    bool OldModel = false; // a type-1 access point without the product-type variable
    uint8_t ModelCode = 0; // reported in bits 8..15 of "Feature"; firmware must match it
    QByteArray Mac;        // 6 bytes
    QString Name;
    QString TrapReceiver; // dotted address of the trap receiver, empty when none

    QString AddressText() const;
};

// Factory feature bits of a product type (used when the fleet does not set them).
uint32_t DefaultFeatures(uint8_t productType);
// The model code devices of a product type report in bits 8..15 of their "Feature" variable
// (firmware checks) unless their fleet group gives another.
uint8_t DefaultModelCode(uint8_t productType);
// The enterprise sub-tree of a product type, 1.3.6.1.4.1.6923.<type>.
TSimOid DeviceTree(uint8_t productType);
QByteArray DeviceMac(uint32_t address);
QString DeviceName(uint8_t productType, int number);

// The most entries a MAC access list holds.
inline constexpr uint32_t kMaxMacAccessRows = 1024;

// Fills `mib` with every variable and table of the device, at factory values.
void SeedDeviceMib(TDeviceMib& mib, const TDeviceIdentity& id);
// Replaces the MAC access list of an access point with `entries` entries (distinct addresses,
// "station N") and sets its count. Returns an error text, empty when done.
QString SeedMacAccessList(TDeviceMib& mib, const TDeviceIdentity& id, uint32_t entries);
