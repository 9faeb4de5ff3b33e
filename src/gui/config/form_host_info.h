#pragma once
// What every window that works on one host holds: a copy of the host's record and a request
// manager of its own. The device monitor (an MDI child) and the configuration dialogs
// (modal) are different kinds of Qt windows, so this is a base beside their widget class.

#include "core/hosts/device_info.h"
#include "core/snmp/oid_manager.h"

#include <memory>

class QMdiArea;

class TFormHostInfo {
public:
    // Copies the record and opens the window's own manager (time-out 1000 ms).
    explicit TFormHostInfo(const TDeviceInfo& hostInfo);
    virtual ~TFormHostInfo();
    TFormHostInfo(const TFormHostInfo&) = delete;
    TFormHostInfo& operator=(const TFormHostInfo&) = delete;

    TDeviceInfo HostInfo;
    std::unique_ptr<TOidManager> Manager;
};

// The first MDI child of `area` that works on `address` (exact, case-sensitive comparison of
// the address texts); null when there is none.
TFormHostInfo* FindHostWindow(const QMdiArea* area, const QString& address);
