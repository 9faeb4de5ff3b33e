#pragma once
// One row of the hosts view: its records, the texts of its six sub-items and its image.
// Rows live at fixed addresses for their whole life, so poll threads and the registry may
// point at them while the rows are sorted.

#include "core/hosts/device_info.h"
#include "core/snmp/host_info.h"

#include <QString>
#include <array>

// Row images of the hosts view.
enum THostImage : int {
    imgNew = 9,     // added, no answer yet
    imgOnline = 10, // answering
    imgSilent = 11, // not answering, or reset sent
};

// Sub-items: the columns after the caption.
enum THostSubItem : int {
    siName = 0,
    siType = 1,
    siMac = 2,
    siUptime = 3,
    siLoading = 4,
    siStatus = 5,
    siCount = 6,
};

struct THostRow {
    TDeviceInfo Device;
    THostInfo HostInfo; // Kind 2, Host = caption, Device = &this->Device
    QString Caption;
    std::array<QString, siCount> SubItems;
    int ImageIndex = imgNew;
    bool Cut = false; // shown greyed while its poll is suspended
    // The device's up-time (hundredths of a second) in the last answer that held it, and when
    // that answer was taken (ms of the list's monotonic clock); -1: none since identified.
    // An answer that puts the device's start later than this one did means it restarted.
    qint64 UpTimeTicks = -1;
    qint64 UpTimeAtMs = 0;

    THostRow() = default;
    THostRow(const THostRow&) = delete;
    THostRow& operator=(const THostRow&) = delete;
};
