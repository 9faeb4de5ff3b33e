/*
 * Runs one firmware upgrade over the host list, refusing the image or a mixed selection before any
 * device is written to. RunUpgrade reads the file, checks it against the first host's model code,
 * reads every other host's model code, then hands the hosts to one worker on the calling thread or
 * to Jobs threads. Workers share a TRun: they claim host indexes under its mutex, run a
 * TDeviceUpgrade for each, and record the first failure. Abort reaches running devices through
 * m_devices under m_devicesMutex, and m_callbackMutex serializes the callbacks. Finish turns the
 * outcome into log lines, one OnMessage call and the returned result.
 */
#include "core/firmware/firmware_upgrade.h"

#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"

#include <QFile>

#include <algorithm>
#include <thread>

namespace {

constexpr const char* kHostSeparators = "\t\n\r ";

THostUpgradeResult NotTried(const QString& host) {
    THostUpgradeResult result;
    result.Host = host;
    return result;
}

// The name goes into the "Upgrade File" set and the TFTP request, so it must be non-empty, with
// every character at most 0xFF and none of 0x00..0x1F or 0x7F: "fw.dwn" passes, a name holding a
// newline or a CJK character does not.
bool SendableName(const QString& name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0xFF || c.unicode() == 0x7F)
            return false;
    return true;
}

} // namespace

// What one RunUpgrade shares between its workers.
struct TFirmwareUpgrade::TRun {
    QByteArray Image;
    QString FileName;
    TDeviceUpgradeSettings Settings;
    std::vector<THostUpgradeResult> Hosts;
    // Hosts is not under this lock: each index is claimed once, so each entry has a single writer.
    std::mutex Mutex; // guards the fields below
    int Next = 0;     // the next host to start
    bool Stopped = false;
    std::optional<TUpgradeOutcome> FirstFailure;
    QString FirstMessage;
    // Set only when the failure came from a host's result; the worker thread's Open failure leaves
    // it false so that Finish logs that message.
    bool FirstFailureLogged = false; // a host's own line tells it
};

// Upgrades hosts one after another with its own request manager.
class TFirmwareUpgrade::TWorker {
public:
    TWorker(TFirmwareUpgrade& owner, TRun& run, TOidManager& manager)
        : m_owner(owner), m_run(run), m_manager(manager) {}

    // Takes host indexes in list order until the run is stopped, aborted or out of hosts; a host
    // already claimed is finished even if another worker stops the run meanwhile.
    void Work() {
        for (;;) {
            int index;
            {
                std::lock_guard lock(m_run.Mutex);
                if (m_run.Stopped || m_owner.m_abort.load() ||
                    m_run.Next >= static_cast<int>(m_run.Hosts.size()))
                    return;
                index = m_run.Next++;
            }
            // Hosts is not resized during the run, so this reference stays valid while the device
            // runs.
            THostUpgradeResult& result = m_run.Hosts[static_cast<size_t>(index)];
            if (!UpgradeHost(result))
                return; // aborted before it began: the host stays not tried
            // Only the first failure sets the run's outcome and message; later ones can still stop
            // the run but change nothing else.
            if (const std::optional<TUpgradeOutcome> failure = FailureOf(result)) {
                std::lock_guard lock(m_run.Mutex);
                if (!m_run.FirstFailure) {
                    m_run.FirstFailure = failure;
                    m_run.FirstMessage = FailureText(*failure, result);
                    m_run.FirstFailureLogged = true;
                }
                if (m_owner.StopOnFailure)
                    m_run.Stopped = true;
            }
            std::lock_guard lock(m_owner.m_callbackMutex);
            if (m_owner.OnHostDone)
                m_owner.OnHostDone(result);
        }
    }

private:
    // What stops the run (or is its first failure); cancelled hosts end it as Aborted anyway.
    std::optional<TUpgradeOutcome> FailureOf(const THostUpgradeResult& result) const {
        // Failed at the Sending step is a transfer failure, at any other step an SNMP one.
        // NotVerified only counts while StopOnUnverified holds and no abort is under way;
        // otherwise RunUpgrade counts such hosts at the end.
        switch (result.State) {
        case THostUpgradeState::Failed:
            return result.Step == TDeviceUpgradeStep::Sending ? TUpgradeOutcome::TransferFailed
                                                              : TUpgradeOutcome::SnmpFailed;
        case THostUpgradeState::NotVerified:
            if (m_owner.StopOnUnverified && !m_owner.m_abort.load())
                return TUpgradeOutcome::VerifyFailed;
            return std::nullopt;
        case THostUpgradeState::NotTried:
        case THostUpgradeState::Upgraded:
        case THostUpgradeState::Cancelled:
            break;
        }
        return std::nullopt;
    }

    // TransferFailed puts the host's message into kTransferFailedText, e.g. "timeout" gives
    // "Failed to upgrade the KMV firmware (timeout).".
    static QString FailureText(TUpgradeOutcome failure, const THostUpgradeResult& result) {
        switch (failure) {
        case TUpgradeOutcome::TransferFailed:
            return QString::fromLatin1(kTransferFailedText).arg(result.Message);
        case TUpgradeOutcome::VerifyFailed:
            return QStringLiteral("%1 not verified: %2").arg(result.Host, result.Message);
        default:
            return result.Message;
        }
    }

    // False when the run was aborted before the host began.
    bool UpgradeHost(THostUpgradeResult& result) {
        // The device and the callbacks that capture `result` by reference live only in this frame;
        // Run finishes before it returns.
        TDeviceUpgrade device(result.Host, m_owner.m_hostInfo.ProductType, m_run.Settings);
        device.OnLog = [this](const QString& line) { m_owner.Log(line); };
        device.OnWorkBegin = [this, &result](qint64 max) {
            std::lock_guard lock(m_owner.m_callbackMutex);
            if (m_owner.OnWorkBegin)
                m_owner.OnWorkBegin(result.Host, max);
        };
        device.OnWork = [this, &result](qint64 count) {
            std::lock_guard lock(m_owner.m_callbackMutex);
            if (m_owner.OnWork)
                m_owner.OnWork(result.Host, count);
        };
        // Abort() sees the device from here on (no callback runs under this lock).
        {
            // Abort sets the flag before taking this lock, so either this sees the flag or Abort's
            // loop sees the device and cancels it; a device cannot start unseen.
            std::lock_guard lock(m_owner.m_devicesMutex);
            if (m_owner.m_abort.load())
                return false;
            m_owner.m_devices.push_back(&device);
        }
        result = device.Run(m_manager, m_run.Image, m_run.FileName);
        std::lock_guard lock(m_owner.m_devicesMutex);
        // Removed before the device leaves scope, so Abort never cancels a destroyed object.
        std::erase(m_owner.m_devices, &device);
        return true;
    }

    TFirmwareUpgrade& m_owner;
    TRun& m_run;
    TOidManager& m_manager;
};

TFirmwareUpgrade::TFirmwareUpgrade(const QString& hostText, const TDeviceInfo& hostInfo)
    : TftpPort(SnmpOptions().TftpPort), m_hosts(SplitHosts(hostText)), m_hostInfo(hostInfo) {
    if (hostInfo.SnmpTimeout > 0)
        SnmpTimeout = hostInfo.SnmpTimeout;
}

TFirmwareUpgrade::~TFirmwareUpgrade() = default;

// For example the pieces "a", "", "b" end up as "a" and "b".
QStringList TFirmwareUpgrade::SplitHosts(const QString& hostText) {
    QStringList hosts;
    SplitText(hosts, hostText, QString::fromLatin1(kHostSeparators));
    // Two separators in a row leave an empty piece, which is no host.
    hosts.removeAll(QString());
    return hosts;
}

QString TFirmwareUpgrade::Caption() const {
    return QStringLiteral("Upgrade %1 Firmware").arg(ProductTypeName(m_hostInfo.ProductType));
}

// The calling thread's manager is created and opened on first use; the timeout is set on every
// call so a changed SnmpTimeout takes effect.
TOidManager& TFirmwareUpgrade::Manager() {
    if (!m_manager) {
        m_manager = std::make_unique<TOidManager>();
        m_manager->Open();
    }
    m_manager->SetTimeout(SnmpTimeout);
    return *m_manager;
}

uint8_t TFirmwareUpgrade::ReadModel(TOidManager& manager, const QString& host) {
    return TDeviceUpgrade::ReadModelCode(manager, host, m_hostInfo.ProductType);
}

uint8_t TFirmwareUpgrade::ReadDeviceModel() {
    if (m_hosts.isEmpty())
        throw EError(QStringLiteral("No host to upgrade"));
    // Kept so that RunUpgrade does not read the first host again.
    m_modelCode = ReadModel(Manager(), m_hosts.front());
    return *m_modelCode;
}

// An empty file gives an empty array, which the image check then rejects as too short.
std::optional<QByteArray> TFirmwareUpgrade::ReadFirmwareFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

void TFirmwareUpgrade::Log(const QString& line) {
    std::lock_guard lock(m_callbackMutex);
    if (OnLog)
        OnLog(line);
}

// The flag comes first so that workers checking it stop claiming hosts; devices already registered
// are cancelled here.
void TFirmwareUpgrade::Abort() {
    m_abort.store(true);
    std::lock_guard lock(m_devicesMutex);
    for (TDeviceUpgrade* device : m_devices)
        device->Cancel();
}

TUpgradeResult TFirmwareUpgrade::Finish(TRun& run, TUpgradeOutcome outcome,
                                        const QString& message) {
    TUpgradeResult result;
    result.Outcome = outcome;
    result.Message = message;
    // Hosts is moved out, so Finish must be the last use of the run.
    result.Hosts = std::move(run.Hosts);
    // A host's failure has its own line already; the run's outcomes get theirs here.
    const bool hostsOwnLine =
        run.FirstFailureLogged && run.FirstFailure && outcome == *run.FirstFailure;
    if (!hostsOwnLine)
        Log(message);
    if (outcome != TUpgradeOutcome::Complete) {
        for (const THostUpgradeResult& host : result.Hosts)
            if (host.State == THostUpgradeState::NotTried)
                Log(QStringLiteral("Upgrade %1 not tried.").arg(host.Host));
    }
    // Complete is Information; Aborted and the end-of-run count of unverified devices are
    // Warnings; everything else is an Error.
    TUpgradeMessageKind kind = TUpgradeMessageKind::Error;
    if (outcome == TUpgradeOutcome::Complete)
        kind = TUpgradeMessageKind::Information;
    else if (outcome == TUpgradeOutcome::Aborted ||
             (outcome == TUpgradeOutcome::VerifyFailed && !hostsOwnLine))
        kind = TUpgradeMessageKind::Warning;
    std::lock_guard lock(m_callbackMutex);
    if (OnMessage)
        OnMessage(kind, message);
    return result;
}

TUpgradeResult TFirmwareUpgrade::RunUpgrade(const QString& path) {
    const std::optional<QByteArray> image = ReadFirmwareFile(path);
    if (!image) {
        // Nothing was tried, so every host is reported as not tried under FileUnreadable.
        TRun run;
        for (const QString& host : m_hosts)
            run.Hosts.push_back(NotTried(host));
        TUpgradeResult result = Finish(run, TUpgradeOutcome::FileUnreadable,
                                       FirmwareCheckText(TFirmwareCheck::ReadError));
        return result;
    }
    return RunUpgrade(*image, UpgradeFileName(path));
}

// The order is: hosts present, name sendable, first host's model, image check, other hosts'
// models, then the transfers.
TUpgradeResult TFirmwareUpgrade::RunUpgrade(const QByteArray& image, const QString& fileName) {
    TRun run;
    run.Image = image;
    run.FileName = fileName;
    for (const QString& host : m_hosts)
        run.Hosts.push_back(NotTried(host));
    if (m_hosts.isEmpty())
        return Finish(run, TUpgradeOutcome::ModelReadFailed, QStringLiteral("No host to upgrade"));
    if (!SendableName(fileName))
        return Finish(
            run, TUpgradeOutcome::FileRejected,
            QStringLiteral("The file name \"%1\" cannot be sent to a device").arg(fileName));

    // The image must fit the first host; then every other host's model code is read, so that
    // a mixed selection is refused before anything is written to any device.
    auto modelReadFailed = [&](const QString& host, const QString& message) {
        return Finish(run, TUpgradeOutcome::ModelReadFailed,
                      QStringLiteral("%1: %2").arg(host, message));
    };
    if (!m_modelCode) {
        try {
            ReadDeviceModel();
        } catch (const EError& e) {
            return modelReadFailed(m_hosts.front(), e.Message());
        }
    }
    const TFirmwareCheck check = CheckFirmwareImage(image, m_modelCode, HeaderKey);
    if (check != TFirmwareCheck::Ok)
        return Finish(run, TUpgradeOutcome::FileRejected, FirmwareCheckText(check));
    QStringList others;
    // Every other host is read before deciding, so the message names all mismatched hosts, not
    // just the first.
    for (qsizetype i = 1; i < m_hosts.size(); ++i) {
        if (m_abort.load())
            return Finish(run, TUpgradeOutcome::Aborted, QString::fromLatin1(kCancelledText));
        try {
            if (ReadModel(Manager(), m_hosts[i]) != *m_modelCode)
                others << m_hosts[i];
        } catch (const EError& e) {
            return modelReadFailed(m_hosts[i], e.Message());
        }
    }
    if (!others.isEmpty()) {
        TUpgradeResult result = Finish(
            run, TUpgradeOutcome::ModelMismatch,
            QStringLiteral("Incompatible firmware file for %1 (another model than %2). No device "
                           "was upgraded.")
                .arg(others.join(QStringLiteral(", ")), m_hosts.front()));
        result.MismatchedHosts = others;
        return result;
    }

    // Copied once, so settings changed during the run do not reach the workers.
    run.Settings.TftpPort = TftpPort;
    run.Settings.ReceiveTimeout = ReceiveTimeout;
    run.Settings.RetransmitInterval = RetransmitInterval;
    run.Settings.RequestedBlockSize = RequestedBlockSize;
    run.Settings.Verify = Verify;
    run.Settings.VerifyTimeout = VerifyTimeout;
    run.Settings.VerifyInterval = VerifyInterval;
    // Jobs 8 with 3 hosts starts 3 threads; Jobs 0 or below gives 1.
    const int jobs = std::clamp(Jobs, 1, static_cast<int>(m_hosts.size()));
    if (jobs == 1) {
        // One worker uses the calling thread's manager, so the callbacks run on the calling
        // thread.
        TWorker(*this, run, Manager()).Work();
    } else {
        std::vector<std::thread> threads;
        for (int i = 0; i < jobs; ++i)
            threads.emplace_back([this, &run] {
                TOidManager manager;
                try {
                    manager.Open();
                } catch (const EError& e) {
                    std::lock_guard lock(run.Mutex);
                    if (!run.FirstFailure) {
                        run.FirstFailure = TUpgradeOutcome::SnmpFailed;
                        run.FirstMessage = e.Message();
                    }
                    run.Stopped = true;
                    return;
                }
                manager.SetTimeout(SnmpTimeout);
                TWorker(*this, run, manager).Work();
            });
        // All workers are joined before the run's fields are read.
        for (std::thread& t : threads)
            t.join();
    }
    // An abort outranks any failure that was recorded.
    if (m_abort.load())
        return Finish(run, TUpgradeOutcome::Aborted, QString::fromLatin1(kCancelledText));
    if (run.FirstFailure)
        return Finish(run, *run.FirstFailure, run.FirstMessage);
    // Reached only with no recorded failure, so these hosts were allowed to go unverified: 1 of 3
    // gives "Upgrade finished, but 1 of 3 devices were not verified (see the log).".
    const auto notVerified =
        std::count_if(run.Hosts.begin(), run.Hosts.end(), [](const THostUpgradeResult& h) {
            return h.State == THostUpgradeState::NotVerified;
        });
    if (notVerified > 0)
        return Finish(run, TUpgradeOutcome::VerifyFailed,
                      QString::fromLatin1(kNotVerifiedText).arg(notVerified).arg(run.Hosts.size()));
    return Finish(run, TUpgradeOutcome::Complete, QString::fromLatin1(kCompleteText));
}
