#pragma once
// Identifies the client of a background poll. The poll hands it to every callback, so one
// set of callbacks serves a window (which reads Host) and a hosts-view row (which also
// finds its record through Device).

#include <QString>
#include <cstdint>

struct TDeviceInfo;

enum : uint8_t { hkWindow = 0, hkHostRow = 2 };

struct THostInfo {
    uint8_t Kind = hkWindow; // hkWindow: a window (device monitor); hkHostRow: a hosts-view row
    QString Host;            // the address polled, dotted decimal
    TDeviceInfo* Device = nullptr; // the row's record for hkHostRow; none for a window

    // The record of a window client: Kind hkWindow, no device.
    static THostInfo ForWindow(const QString& host) { return THostInfo{hkWindow, host, nullptr}; }
};
