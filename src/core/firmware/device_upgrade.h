#pragma once
// One device's firmware upgrade: the steps every upgrade of a device takes, whoever drives it
// (TFirmwareUpgrade for the Upgrade Firmware window and `vantorel-cli firmware upgrade`, or a
// fleet rollout on workers of its own):
//
//   1. with Verify, its up-time and "S/W Version" read (no answer: the set below says so);
//   2. "Upgrade File" set to the file name the image is sent under (one SetRequest);
//   3. the image sent by TFTP to the device's port; a final block that the device never
//      acknowledged is noted (a device may restart before it answers);
//   4. with Verify, waiting (VerifyTimeout from the end of the transfer) until the device
//      answers again with an up-time that began after the transfer started (and is shorter
//      than the one of step 1 grown since), then its "S/W Version" as the new version.
//
// Run blocks the thread that calls it (a worker, never a window's thread) and reports on that
// thread: OnLog lines for the operator, OnStep as a step begins, OnWorkBegin/OnWork with the
// bytes of the transfer. Cancel() may come from any thread: a transfer under way ends with a
// TFTP ERROR to the device; a step not yet begun is not begun; a verification wait ends. The
// result says how far the device got.

#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>

class TOidManager;
class TIdTrivialFTP;

enum class TDeviceUpgradeStep {
    Waiting,        // not begun
    ReadingVersion, // 1
    SettingFile,    // 2
    Sending,        // 3
    Restarting,     // 4
    Done,
};

enum class THostUpgradeState {
    NotTried,
    Upgraded,    // the image sent and, with Verify, the device answered again after its restart
    Failed,      // "Upgrade File" was not set or the transfer failed: Message says why
    NotVerified, // sent, but the device was not seen restarting within VerifyTimeout
    Cancelled,   // cancelled before its transfer ended (Message: when after the last block)
};

struct THostUpgradeResult {
    QString Host;
    THostUpgradeState State = THostUpgradeState::NotTried;
    TDeviceUpgradeStep Step = TDeviceUpgradeStep::Waiting; // the last step begun; Done: all
    QString Message;                                       // Failed, NotVerified: why
    qint64 Bytes = 0;                                      // sent by TFTP
    qint64 Milliseconds = 0;                               // of the transfer
    bool FinalBlockAcknowledged = false;                   // the device acknowledged the last block
    QString VersionBefore;                                 // "S/W Version", read with Verify
    QString VersionAfter;                                  // after the restart, with Verify
};

struct TDeviceUpgradeSettings {
    quint16 TftpPort = 69;
    int ReceiveTimeout = 15000;    // the TFTP client's, ms
    int RetransmitInterval = 1000; // the TFTP client's, ms
    int RequestedBlockSize = 512;  // the TFTP client's
    bool Verify = false;           // steps 1 and 4
    int VerifyTimeout = 60000;     // ms after the transfer
    int VerifyInterval = 500;      // ms between tries
};

class TDeviceUpgrade {
public:
    // The log lines, "%1" the host.
    static constexpr const char* kStartLine = "Upgrade %1 Start ...";
    static constexpr const char* kFailedLine = "Upgrade %1 failed: %2";
    static constexpr const char* kCancelledLine = "Upgrade %1 cancelled.";
    static constexpr const char* kCancelledLateLine =
        "Upgrade %1 cancelled after its last block was sent: the device may have taken the "
        "image.";
    static constexpr const char* kUnacknowledgedLine =
        "Upgrade %1: the final block was never acknowledged.";
    static constexpr const char* kWaitingLine =
        "Upgrade %1: waiting up to %2 s for the device to answer after its restart ...";
    static constexpr const char* kVerifiedLine = "Upgrade %1 verified: S/W Version %2 -> %3";
    static constexpr const char* kNotVerifiedLine = "Upgrade %1 not verified: %2";
    static constexpr const char* kAbortText = "Transfer aborted"; // the TFTP ERROR's text

    TDeviceUpgrade(const QString& host, uint8_t productType,
                   const TDeviceUpgradeSettings& settings);
    ~TDeviceUpgrade();
    TDeviceUpgrade(const TDeviceUpgrade&) = delete;
    TDeviceUpgrade& operator=(const TDeviceUpgrade&) = delete;

    const QString& Host() const { return m_host; }

    // On the running thread. OnWork may throw: the transfer then ends as a failed one
    // (ERROR 0 to the device).
    std::function<void(const QString& line)> OnLog;
    std::function<void(TDeviceUpgradeStep step)> OnStep;
    std::function<void(qint64 workCountMax)> OnWorkBegin;
    std::function<void(qint64 workCount)> OnWork;

    // Runs the steps with `manager` (the calling thread's, its time-out set) and sends
    // `image` under `fileName`. Once per object.
    THostUpgradeResult Run(TOidManager& manager, const QByteArray& image, const QString& fileName);

    // From any thread, also before Run: see the top of this file.
    void Cancel();
    bool CancelRequested() const { return m_cancel.load(); }

    // Seconds as the log shows them ("60", "2.5").
    static QString SecondsText(int milliseconds);

    // The device's model code: bits 8..15 of its "Capability" (ORVDevice.1.17.0), which an
    // image's header must carry. Throws ESnmpError (the request manager's message) or
    // EConvertError.
    static uint8_t ReadModelCode(TOidManager& manager, const QString& host, uint8_t productType);

private:
    void Log(const QString& line);
    void Begin(TDeviceUpgradeStep step);
    bool Send(const QByteArray& image, const QString& fileName);
    // `transferMs`: how long the transfer took.
    bool WaitForRestart(TOidManager& manager, qint64 transferMs);
    // Step 1: up-time and S/W Version.
    void ReadBefore(TOidManager& manager);

    QString m_host;
    uint8_t m_productType;
    TDeviceUpgradeSettings m_settings;
    THostUpgradeResult m_result;
    std::optional<qint64> m_upTimeBefore; // ms, read in step 1
    QElapsedTimer m_sinceBefore;          // since then
    std::atomic<bool> m_cancel{false};
    std::mutex m_clientMutex;
    TIdTrivialFTP* m_client = nullptr; // while a transfer runs
};
