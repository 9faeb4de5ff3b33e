#include "core/firmware/firmware_upgrade.h"

#include "core/firmware/id_trivial_ftp.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <thread>

namespace {

constexpr const char* kHostSeparators = "\t\n\r ";

TMib SoftwareVersionMib(uint8_t productType) {
    for (const TMib& mib : ApSummaryMibs)
        if (mib.Name == QLatin1String("S/W Version"))
            return DeviceMibs(TMibArray{mib}, productType).front();
    throw EError(QStringLiteral("No S/W Version variable"));
}

THostUpgradeResult NotTried(const QString& host) {
    THostUpgradeResult result;
    result.Host = host;
    return result;
}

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
    std::vector<THostUpgradeResult> Hosts;
    std::mutex Mutex; // guards the fields below
    int Next = 0;     // the next host to start
    bool Stopped = false;
    std::optional<TUpgradeOutcome> FirstFailure;
    QString FirstMessage;
};

// Upgrades hosts one after another with its own request manager and TFTP client.
class TFirmwareUpgrade::TWorker {
public:
    TWorker(TFirmwareUpgrade& owner, TRun& run, TOidManager& manager)
        : m_owner(owner), m_run(run), m_manager(manager) {}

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
            THostUpgradeResult& result = m_run.Hosts[static_cast<size_t>(index)];
            const std::optional<TUpgradeOutcome> failure = UpgradeHost(result);
            if (failure) {
                std::lock_guard lock(m_run.Mutex);
                if (!m_run.FirstFailure) {
                    m_run.FirstFailure = failure;
                    m_run.FirstMessage =
                        *failure == TUpgradeOutcome::TransferFailed
                            ? QString::fromLatin1(kTransferFailedText).arg(result.Message)
                            : result.Message;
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
    std::optional<TUpgradeOutcome> Fail(THostUpgradeResult& result, TUpgradeOutcome outcome,
                                        const QString& message) {
        result.State = THostUpgradeState::Failed;
        result.Message = message;
        m_owner.Log(QStringLiteral("Upgrade %1 failed: %2").arg(result.Host, message));
        return outcome;
    }

    std::optional<TUpgradeOutcome> UpgradeHost(THostUpgradeResult& result) {
        const QString& host = result.Host;
        const uint8_t type = m_owner.m_hostInfo.ProductType;
        if (m_owner.Verify)
            result.VersionBefore = ReadVersion(host).value_or(QString());
        try {
            TMibArray file = DeviceMibs(UpgradeFileMibs, type);
            file[0].Value = m_run.FileName;
            m_manager.SetMibs(host, file, 0);
        } catch (const EError& e) {
            return Fail(result, TUpgradeOutcome::SnmpFailed, e.Message());
        }

        TIdTrivialFTP client;
        client.Host = host;
        client.Port = m_owner.TftpPort;
        client.ReceiveTimeout = m_owner.ReceiveTimeout;
        client.RetransmitInterval = m_owner.RetransmitInterval;
        client.RequestedBlockSize = m_owner.RequestedBlockSize;
        client.BufferSize = 8192;
        client.OnWorkBegin = [this, &host](TIdTrivialFTP&, TWorkMode, qint64 max) {
            std::lock_guard lock(m_owner.m_callbackMutex);
            if (m_owner.OnWorkBegin)
                m_owner.OnWorkBegin(host, max);
        };
        client.OnWork = [this, &host, &result](TIdTrivialFTP&, TWorkMode, qint64 count) {
            result.Bytes = count;
            std::lock_guard lock(m_owner.m_callbackMutex);
            if (m_owner.OnWork)
                m_owner.OnWork(host, count);
        };
        m_owner.Log(QString::fromLatin1(kStartLine).arg(host));
        // Abort() sees the client from here on (no callback runs under this lock).
        bool aborted;
        {
            std::lock_guard lock(m_owner.m_clientsMutex);
            aborted = m_owner.m_abort.load();
            if (!aborted)
                m_owner.m_clients.push_back(&client);
        }
        if (aborted)
            return Fail(result, TUpgradeOutcome::Aborted, QStringLiteral("Transfer aborted"));
        QElapsedTimer clock;
        clock.start();
        std::optional<QString> error;
        try {
            client.UploadStream(m_run.Image, m_run.FileName);
        } catch (const EError& e) {
            error = e.Message();
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        } catch (...) {
            error = QStringLiteral("Transfer aborted"); // thrown by an event handler
        }
        {
            std::lock_guard lock(m_owner.m_clientsMutex);
            std::erase(m_owner.m_clients, &client);
        }
        result.Milliseconds = clock.elapsed();
        if (error)
            return Fail(result,
                        m_owner.m_abort.load() ? TUpgradeOutcome::Aborted
                                               : TUpgradeOutcome::TransferFailed,
                        *error);
        if (m_owner.Verify) {
            if (!WaitForRestart(result))
                return Fail(result, TUpgradeOutcome::VerifyFailed,
                            QStringLiteral("No answer after the restart within %1 s")
                                .arg(m_owner.VerifyTimeout / 1000.0));
        }
        result.State = THostUpgradeState::Upgraded;
        return std::nullopt;
    }

    std::optional<QString> ReadVersion(const QString& host) {
        try {
            TMibArray mibs{SoftwareVersionMib(m_owner.m_hostInfo.ProductType)};
            m_manager.GetMibs(host, mibs);
            return mibs[0].Value.toString();
        } catch (const EError&) {
            return std::nullopt;
        }
    }

    // True once the device answers with an up-time that began after the transfer ended.
    bool WaitForRestart(THostUpgradeResult& result) {
        QElapsedTimer sinceTransfer;
        sinceTransfer.start();
        TMibArray mibs = UpTimeMibs;
        try {
            mibs.append(SoftwareVersionMib(m_owner.m_hostInfo.ProductType));
        } catch (const EError&) {
            return false;
        }
        while (!m_owner.m_abort.load()) {
            try {
                m_manager.GetMibs(result.Host, mibs);
                const qint64 upMs = mibs[0].Value.toString().toLongLong() * 10;
                if (upMs <= sinceTransfer.elapsed()) {
                    result.VersionAfter = mibs[1].Value.toString();
                    return true;
                }
            } catch (const EError&) {
                // Still restarting.
            }
            if (sinceTransfer.elapsed() >= m_owner.VerifyTimeout)
                return false;
            QThread::msleep(static_cast<unsigned long>(std::max(1, m_owner.VerifyInterval)));
        }
        return false;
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

TOidManager& TFirmwareUpgrade::Manager() {
    if (!m_manager) {
        m_manager = std::make_unique<TOidManager>();
        m_manager->Open();
    }
    m_manager->SetTimeout(SnmpTimeout);
    return *m_manager;
}

uint8_t TFirmwareUpgrade::ReadModel(TOidManager& manager, const QString& host) {
    TMibArray mibs = DeviceMibs(CapabilityMibs, m_hostInfo.ProductType);
    manager.GetMibs(host, mibs);
    bool ok = false;
    const qint64 value = mibs[0].Value.toString().toLongLong(&ok);
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(mibs[0].Value.toString()));
    return static_cast<uint8_t>((value >> 8) & 0xFF);
}

uint8_t TFirmwareUpgrade::ReadDeviceModel() {
    if (m_hosts.isEmpty())
        throw EError(QStringLiteral("No host to upgrade"));
    m_modelCode = ReadModel(Manager(), m_hosts.front());
    return *m_modelCode;
}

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

void TFirmwareUpgrade::Abort() {
    m_abort.store(true);
    std::lock_guard lock(m_clientsMutex);
    for (TIdTrivialFTP* client : m_clients)
        client->Abort();
}

TUpgradeResult TFirmwareUpgrade::Finish(TRun& run, TUpgradeOutcome outcome,
                                        const QString& message) {
    TUpgradeResult result;
    result.Outcome = outcome;
    result.Message = message;
    result.Hosts = std::move(run.Hosts);
    const bool hostFailed =
        std::any_of(result.Hosts.begin(), result.Hosts.end(), [](const THostUpgradeResult& h) {
            return h.State == THostUpgradeState::Failed;
        });
    // A host's failure has its own line already; the run's failures get theirs here.
    if (outcome == TUpgradeOutcome::Complete || !hostFailed)
        Log(message);
    if (outcome != TUpgradeOutcome::Complete) {
        for (const THostUpgradeResult& host : result.Hosts)
            if (host.State == THostUpgradeState::NotTried)
                Log(QStringLiteral("Upgrade %1 not tried.").arg(host.Host));
    }
    std::lock_guard lock(m_callbackMutex);
    if (OnMessage)
        OnMessage(outcome == TUpgradeOutcome::Complete ? TUpgradeMessageKind::Information
                                                       : TUpgradeMessageKind::Error,
                  message);
    return result;
}

TUpgradeResult TFirmwareUpgrade::RunUpgrade(const QString& path) {
    const std::optional<QByteArray> image = ReadFirmwareFile(path);
    if (!image) {
        TRun run;
        for (const QString& host : m_hosts)
            run.Hosts.push_back(NotTried(host));
        TUpgradeResult result = Finish(run, TUpgradeOutcome::FileUnreadable,
                                       FirmwareCheckText(TFirmwareCheck::ReadError));
        return result;
    }
    return RunUpgrade(*image, UpgradeFileName(path));
}

TUpgradeResult TFirmwareUpgrade::RunUpgrade(const QByteArray& image, const QString& fileName) {
    m_abort.store(false);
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
    for (qsizetype i = 1; i < m_hosts.size(); ++i) {
        if (m_abort.load())
            return Finish(run, TUpgradeOutcome::Aborted, QStringLiteral("Transfer aborted"));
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

    const int jobs = std::clamp(Jobs, 1, static_cast<int>(m_hosts.size()));
    if (jobs == 1) {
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
        for (std::thread& t : threads)
            t.join();
    }
    if (m_abort.load())
        return Finish(run, TUpgradeOutcome::Aborted, QStringLiteral("Transfer aborted"));
    if (run.FirstFailure)
        return Finish(run, *run.FirstFailure, run.FirstMessage);
    return Finish(run, TUpgradeOutcome::Complete, QString::fromLatin1(kCompleteText));
}
