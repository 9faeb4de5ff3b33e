#pragma once
// One firmware upgrade run over a list of devices of one product type, as the upgrade window
// and `vantorel-cli firmware upgrade` both do it:
//
//   TFirmwareUpgrade run(hostText, deviceInfo);  // hosts split at TAB, LF, CR and space
//   run.ReadDeviceModel();                        // the first host's model code (may throw)
//   run.OnLog = ...; run.OnWorkBegin = ...; run.OnWork = ...; run.OnMessage = ...;
//   TUpgradeResult result = run.RunUpgrade(path);
//
// RunUpgrade reads the file once and sends exactly the bytes it checked. Before anything is
// written to a device it checks the image against the first host's model code and reads the
// model code of every other host: a host that does not answer, or one of another model, stops
// the run with nothing sent to any device. Then, host by host (Jobs at a time), the steps of
// TDeviceUpgrade: SNMP set of "Upgrade File" to the lower-case file name, the log line
// "Upgrade <host> Start ...", the TFTP write request for the same name; with Verify, waiting
// until the device answers again after its restart and reading its S/W Version. The first
// failure stops the run (unless StopOnFailure is false): hosts already started finish, the
// rest are logged as not tried. A device that was not seen restarting is such a failure
// unless StopOnUnverified is false: then the run goes on and ends with a box that counts the
// devices not verified. Devices upgraded before keep the new firmware.
//
// The run blocks the thread that calls it; the window calls it from a worker
// (TBackgroundUpgrade). Callbacks run on the calling thread when Jobs is 1. With Jobs above 1
// they run on worker threads, one at a time (never two at once), and must not throw. An
// exception from OnWork ends that transfer (ERROR 0 to the device) as a failed one. OnMessage
// is called once, at the end, with the text the operator is to be shown in a box; the text
// may come from a device and is meant to be shown as plain text.

#include "core/firmware/device_upgrade.h"
#include "core/firmware/firmware_image.h"
#include "core/hosts/device_info.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class TOidManager;

enum class TUpgradeOutcome {
    Complete,        // every host upgraded: "Upgrade complete." (information)
    FileUnreadable,  // "File reading error!": the file could not be read; choose another
    FileRejected,    // the image check failed ("Invalid firmware file!", "Incompatible ...")
    ModelReadFailed, // a host did not tell its model code; no device was written to
    ModelMismatch,   // hosts of another model (named in the message); none was written to
    SnmpFailed,      // the "Upgrade File" set failed: the request manager's message
    TransferFailed,  // "Failed to upgrade the KMV firmware (%s)." with the client's message
    VerifyFailed,    // with Verify: a device was not seen restarting after its transfer
    Aborted,         // Abort() was called: "Upgrade cancelled."
};

struct TUpgradeResult {
    TUpgradeOutcome Outcome = TUpgradeOutcome::Complete;
    QString Message;                       // the text for the box
    std::vector<THostUpgradeResult> Hosts; // in the order of the host list
    QStringList MismatchedHosts;           // ModelMismatch: the hosts of another model
    bool Succeeded() const { return Outcome == TUpgradeOutcome::Complete; }
};

enum class TUpgradeMessageKind { Error, Warning, Information };

class TFirmwareUpgrade {
public:
    static constexpr const char* kCompleteText = "Upgrade complete.";
    static constexpr const char* kStartLine = TDeviceUpgrade::kStartLine;
    static constexpr const char* kTransferFailedText = "Failed to upgrade the KMV firmware (%1).";
    static constexpr const char* kCancelledText = "Upgrade cancelled.";
    // StopOnUnverified false: the run's box when devices were not seen restarting.
    static constexpr const char* kNotVerifiedText =
        "Upgrade finished, but %1 of %2 devices were not verified (see the log).";

    // `hostText`: addresses separated by any of TAB, LF, CR and space; `hostInfo`: the record
    // of the first host, whose product type selects the variables.
    TFirmwareUpgrade(const QString& hostText, const TDeviceInfo& hostInfo);
    ~TFirmwareUpgrade();
    TFirmwareUpgrade(const TFirmwareUpgrade&) = delete;
    TFirmwareUpgrade& operator=(const TFirmwareUpgrade&) = delete;

    // The split host text: every separator ends an entry (empty ones included); a last entry
    // after the last separator when it is not empty.
    static QStringList SplitHosts(const QString& hostText);

    const QStringList& HostList() const { return m_hosts; }
    const TDeviceInfo& HostInfo() const { return m_hostInfo; }
    // The hosts joined with ", " (the destination box).
    QString AddressText() const { return m_hosts.join(QStringLiteral(", ")); }
    // "Upgrade <product type name> Firmware".
    QString Caption() const;

    // Settings, read when a run starts.
    quint16 TftpPort;              // SnmpOptions().TftpPort unless changed
    int SnmpTimeout = 1000;        // ms per request (1000..30000); HostInfo.SnmpTimeout if set
    int ReceiveTimeout = 15000;    // the TFTP client's
    int RetransmitInterval = 1000; // the TFTP client's
    int RequestedBlockSize = 512;  // the TFTP client's
    int Jobs = 1;                  // hosts at a time
    bool StopOnFailure = true;     // false: every host is tried
    bool Verify = false;           // wait for each device to answer again
    bool StopOnUnverified = true;  // false: a device not verified does not stop the run
    int VerifyTimeout = 60000;     // ms after the transfer
    int VerifyInterval = 500;      // ms between tries
    TFirmwareHeaderKey HeaderKey = TFirmwareHeaderKey::Default();

    std::function<void(const QString& line)> OnLog;
    std::function<void(const QString& host, qint64 workCountMax)> OnWorkBegin;
    std::function<void(const QString& host, qint64 workCount)> OnWork;
    std::function<void(TUpgradeMessageKind kind, const QString& text)> OnMessage;
    std::function<void(const THostUpgradeResult& result)> OnHostDone;

    // Reads the model code of the first host (bits 8..15 of "Capability") and keeps it.
    // Throws ESnmpError (the request manager's message) or EConvertError.
    uint8_t ReadDeviceModel();
    std::optional<uint8_t> ModelCode() const { return m_modelCode; }

    // The whole file, or nothing when it cannot be read.
    static std::optional<QByteArray> ReadFirmwareFile(const QString& path);

    // Reads the file once and upgrades every host with it (see the top of this file).
    TUpgradeResult RunUpgrade(const QString& path);
    // The same with an image already in memory; `fileName` as the devices get it.
    TUpgradeResult RunUpgrade(const QByteArray& image, const QString& fileName);

    // Stops the run under way (or the next one) from any thread: transfers end with ERROR 0
    // to the device (logged "cancelled"), verification waits end, no further host is
    // started. The run returns Aborted. ClearAbort() forgets it, for a run after that.
    void Abort();
    void ClearAbort() { m_abort.store(false); }
    bool AbortRequested() const { return m_abort.load(); }

private:
    struct TRun;
    class TWorker;

    uint8_t ReadModel(TOidManager& manager, const QString& host);
    TOidManager& Manager();
    TUpgradeResult Finish(TRun& run, TUpgradeOutcome outcome, const QString& message);
    void Log(const QString& line);

    QStringList m_hosts;
    TDeviceInfo m_hostInfo;
    std::optional<uint8_t> m_modelCode;
    std::unique_ptr<TOidManager> m_manager; // the calling thread's
    std::atomic<bool> m_abort{false};
    std::recursive_mutex m_callbackMutex; // one callback at a time
    std::mutex m_devicesMutex;
    std::vector<TDeviceUpgrade*> m_devices; // devices being upgraded now, for Abort
};
