#pragma once
// One configuration file (a profile) onto many devices: for each device what it would get
// (the preview) and, when asked, the write of the pages that change. The windows and the
// command-line tool share this; TFleetApplyRun (fleet_apply_run.h) runs it off the window
// thread.
//
// Per device: identify it, take the pages it shares with the file's product type, load them,
// import the file over them, and compare what the pages export before and after. Pages
// without a difference are not written; the others pass the checks of the configuration
// dialogs before the first SetRequest, then are stored page by page.

#include "core/config/cfg_dialog_model.h"
#include "core/config/config_diff.h"
#include "core/config/profile_file.h"
#include "core/hosts/device_info.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>

class TOidManager;

struct TFleetApplyOptions {
    // Tab captions or sections; empty: every page the file holds except the IP page.
    QStringList Pages;
    // Keys that belong to one device (the device name) are applied too; otherwise each
    // device keeps its own.
    bool DeviceKeys = false;
    // Restart each device whose pages were written, as OK in the dialogs does.
    bool Reset = false;
    // Devices at a time (1..64).
    int Jobs = 8;
};

enum class TFleetDeviceState {
    Silent,      // no answer to the first request
    WrongType,   // no configuration pages, or not the file's kind of device
    MissingPage, // the device lacks a chosen page
    Refused,     // the file holds a value the device would refuse (nothing sent)
    Matching,    // already as the file says
    Differs,     // preview: these keys would change
    Written,     // the changed pages were written
    Failed,      // a request failed (Text says which pages were written before)
};

// "silent", "wrong type", "missing page", "refused", "matching", "differs", "written",
// "failed".
QString FleetDeviceStateName(TFleetDeviceState state);

struct TFleetDeviceResult {
    QString Address;
    TDeviceInfo Host; // as identified (ProductType 0 when it was not)
    TFleetDeviceState State = TFleetDeviceState::Failed;
    QString Text;                     // why, for every state but Matching and Differs
    QList<TConfigDifference> Changes; // the keys that change (or changed)
    QStringList ChangedPages;         // captions of the pages with changes
    QStringList WrittenPages;         // captions of the pages written
    bool Restarted = false;           // Reset asked and done
    QString RestartError;             // Reset asked and failed
    // The device is written or already matching (and its restart, when asked, went out).
    bool Ok() const;
    // The preview lines: "section/key: old -> new", secrets as "(secret changed)".
    QStringList ChangeLines() const;
};

// The keys that belong to one device and are left out unless DeviceKeys: [Wireless] Name.
bool IsDeviceSpecificKey(const QString& section, const QString& key);

// The product type the file's "Header"/"Device" names; 0 when none.
uint8_t ProfileProductType(const TProfileFile& profile);

// Checks what does not depend on a device: the file names a product type with configuration
// pages, the chosen pages are that type's pages and in the file, and the IP page is chosen
// for one device at most. Throws EError with the reason.
void CheckFleetApply(const TProfileFile& profile, const TFleetApplyOptions& options,
                     int deviceCount);

// One device: the preview (`write` false: nothing is sent but reads) or the apply.
TFleetDeviceResult ApplyProfileToDevice(TOidManager& manager, const QString& address,
                                        const TProfileFile& profile,
                                        const TFleetApplyOptions& options, bool write);

using TOidManagerFactory = std::function<std::unique_ptr<TOidManager>()>;

// Every address, options.Jobs devices at a time on threads of their own, each with a request
// manager of its own from `managers`. `done` is called on those threads, once per device, as
// each ends (under a lock: one call at a time). Returns the results in address order.
// CheckFleetApply first (its error is thrown before anything is sent). Once `stop` (when
// given) is set, devices not started yet are not started: they are Failed, "not started".
QList<TFleetDeviceResult>
RunFleetApply(const QStringList& addresses, const TProfileFile& profile,
              const TFleetApplyOptions& options, bool write, const TOidManagerFactory& managers,
              const std::function<void(int index, const TFleetDeviceResult& result)>& done = {},
              const std::atomic<bool>* stop = nullptr);
