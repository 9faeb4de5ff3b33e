#pragma once
// A firmware rollout over a fleet: one run object, driven by the Roll Out Firmware window
// (through TBackgroundRollout) and by `vantorel-cli firmware rollout`.
//
//   TFleetRollout rollout(targets, settings);      // targets: address, name, product type
//   rollout.OnDeviceChanged = ...;                  // a device's row changed
//   TRolloutResult result = rollout.Run(image, fileName, reportPath);
//   rollout.RetryFailed(); rollout.Run(...);        // again for those not verified
//
// Run blocks the calling thread; the devices are worked on by TRolloutWorkers (wave-size
// threads, each with its request manager) running TDeviceUpgrade, and the decisions are
// TRolloutScheduler's. In order:
//   1. the image is checked (size, checksum) before anything else;
//   2. every device is checked before anything is sent to any: product type (read when not
//      known), model code, S/W Version, name; Bridges also their MAC, "Peer Mac" and answer
//      time (rollout_order.h pairs the ends of a link). Devices of another model are skipped
//      and never sent anything; devices that do not answer are tried again later; devices of
//      more than one product type refuse the rollout;
//   3. canaries, then waves, as TRolloutScheduler decides; each device's turn checks its
//      model code again, then TDeviceUpgrade with verification: "Upgrade File", the TFTP
//      transfer, the wait until it answers again, its S/W Version. A device that comes back
//      with the version it had (the image was not taken) has failed, unless the image carries
//      that very version;
//   4. the report (CSV, rollout_report.h) is written when a path is given.
//
// Pause, Resume, Cancel and the callbacks may be used from any thread. Callbacks run on the
// calling thread or a worker, one at a time, and must not throw; OnDeviceChanged gets a copy
// of the device after every change of its state, versions or tenth of progress.

#include "core/firmware/device_upgrade.h"
#include "core/firmware/rollout_clock.h"
#include "core/firmware/rollout_device.h"
#include "core/firmware/rollout_settings.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TOidManager;
class TRolloutScheduler;

struct TRolloutTarget {
    QString Host;
    QString Name;
    uint8_t ProductType = 0; // 0: read from the device
};

enum class TRolloutOutcome {
    Complete,     // every device verified
    Incomplete,   // the rollout ran to its end; some devices were not verified
    Stopped,      // the stop rule or a failed canary stopped it
    Cancelled,    // Cancel()
    FileRejected, // the image failed its check: nothing was sent
    MixedTypes,   // devices of more than one product type: nothing was sent
    NoDevices,
};

struct TRolloutResult {
    TRolloutOutcome Outcome = TRolloutOutcome::NoDevices;
    QString Message; // the operator's text for the outcome
    std::vector<TRolloutDevice> Devices;
    QString ReportPath;  // written, when a path was given and the write succeeded
    QString ReportError; // why the report could not be written
    bool Succeeded() const { return Outcome == TRolloutOutcome::Complete && ReportError.isEmpty(); }
};

// What the rollout as a whole is doing (the window's status line).
struct TRolloutStatus {
    enum TKind {
        Checking,          // the check of every device before anything is sent
        Canaries,          // the canaries are under way
        Wave,              // a wave is under way
        PauseBetweenWaves, // until Until
        WaitingForRetry,   // only offline devices are left; the next is tried at Until
        Paused,            // Pause(): the devices under way end, no other starts
        Finishing,         // stopped or cancelled: the devices under way end
        Finished,          // Message: the outcome
    };
    TKind Kind = Checking;
    int Devices = 0;
    int Checked = 0;     // Checking: devices checked so far
    int WaveNumber = -1; // the last wave started (0: the canaries)
    int InFlight = 0;    // devices under way
    QDateTime Until;
    QString Message; // Finishing: why; Finished: the outcome
    // "Checking the devices: 12 of 40", "Wave 3: 8 under way", ...
    QString Text() const;
};

class TFleetRollout {
public:
    TFleetRollout(const std::vector<TRolloutTarget>& targets, const TRolloutSettings& settings,
                  std::shared_ptr<TRolloutClock> clock = {});
    ~TFleetRollout();
    TFleetRollout(const TFleetRollout&) = delete;
    TFleetRollout& operator=(const TFleetRollout&) = delete;

    const TRolloutSettings& Settings() const { return m_settings; }
    TRolloutClock& Clock() { return *m_clock; }
    int DeviceCount() const { return static_cast<int>(m_devices.size()); }
    // A copy of the devices as they are now.
    std::vector<TRolloutDevice> Devices() const;

    std::function<void(int index, const TRolloutDevice& device)> OnDeviceChanged;
    std::function<void(const TRolloutStatus& status)> OnStatus;
    // Right before anything is sent to a device: it may restart from now on (the events' mute).
    std::function<void(const QString& host)> OnDeviceBegin;
    // After a device's turn that OnDeviceBegin opened: its result (the events' record).
    std::function<void(const TRolloutDevice& device, const THostUpgradeResult& result)> OnDeviceEnd;

    // The whole rollout over the devices that wait (all of them the first time); see the top
    // of this file. `fileName`: as the devices get it (UpgradeFileName of the path).
    TRolloutResult Run(const QByteArray& image, const QString& fileName,
                       const QString& reportPath = {});
    // After a run: failed, offline, cancelled and devices not started wait again (their tries
    // counted afresh); returns how many. Nothing while a run is under way.
    int RetryFailed();

    void Pause();
    void Resume();
    bool Paused() const;
    // In-flight devices get a TFTP ERROR (or stop waiting) and end cancelled; none starts.
    void Cancel();

private:
    struct TCheck;
    struct TJobResult;

    // Reads what the rollout needs to know of a device before anything is sent to it;
    // `productType` 0: identified first; Bridges with `bridgeDetails`: also their link's MACs
    // and their answer time.
    static TCheck ReadDevice(TOidManager& manager, const QString& host, uint8_t productType,
                             bool bridgeDetails);
    // The jobs of the workers.
    void CheckJob(TOidManager* manager, const QString& openError, int index);
    void TurnJob(TOidManager* manager, const QString& openError, int index);
    void Hand(TJobResult result);
    // With m_mutex held: the check's findings into the device; what they mean for it
    // (Waiting: it may be sent the image).
    void ApplyCheck(int index, const TCheck& check);
    TRolloutState Verdict(const TCheck& check, QString& text) const;
    // The end of a device's turn as the scheduler takes it.
    TRolloutState Classify(const TDeviceUpgrade& upgrade, const THostUpgradeResult& result,
                           const QString& versionBefore, QString& text) const;
    // With m_mutex held: the results handed in go to the scheduler. Returns the devices that
    // changed; `ends` gets the turns that OnDeviceEnd is to report.
    std::vector<int> TakeResults(std::vector<std::pair<int, THostUpgradeResult>>& ends);
    // Runs the callbacks for what changed, with m_mutex released meanwhile.
    void Emit(std::unique_lock<std::mutex>& lock, const std::vector<int>& changed,
              const std::vector<std::pair<int, THostUpgradeResult>>& ends,
              std::optional<TRolloutStatus> status);
    TRolloutResult Refuse(TRolloutOutcome outcome, const QString& message);
    void Command(const std::function<void()>& change);
    void Changed(int index);
    void Status(TRolloutStatus status);

    TRolloutSettings m_settings;
    std::shared_ptr<TRolloutClock> m_clock;
    mutable std::mutex m_mutex; // guards what follows while a run is under way
    std::vector<TRolloutDevice> m_devices;
    std::vector<int> m_lastPercent; // per device: the progress last reported
    uint8_t m_productType = 0;
    QByteArray m_image;
    QString m_fileName;
    QString m_imageVersion;
    std::optional<uint8_t> m_imageModel;
    std::condition_variable m_wake;
    std::deque<TJobResult> m_results; // handed in by the workers
    int m_jobsOut = 0;                // submitted, not yet handed in
    int m_checked = 0;
    std::map<int, TDeviceUpgrade*> m_upgrades; // under way, for Cancel()
    std::unique_ptr<TRolloutScheduler> m_scheduler;
    bool m_running = false;
    bool m_pauseRequested = false;
    bool m_commandPending = false;
    std::atomic<bool> m_cancel{false};
    QString m_lastStatusText;
    std::mutex m_callbackMutex; // one callback at a time; taken before m_mutex
};
