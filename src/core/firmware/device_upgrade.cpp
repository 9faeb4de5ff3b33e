/*
 * Carries one device through its upgrade on the calling thread. Run starts each step through
 * Begin, checks the cancel flag between steps, and leaves the transfer to Send and the check after
 * the restart to WaitForRestart; each writes its outcome into m_result. ReadBefore leaves the
 * up-time baseline that WaitForRestart compares against. Cancel reaches a running transfer through
 * m_client, which is set under m_clientMutex only while Send's local client exists.
 */
#include "core/firmware/device_upgrade.h"

#include "core/common/error.h"
#include "core/firmware/id_trivial_ftp.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace {

// Bounds how long a Cancel() goes unnoticed during a verification pause, since the sleep is cut
// into slices of at most this many ms.
constexpr int kCancelPollMs = 50; // how often a pause looks at Cancel()

// Maps the "S/W Version" entry of ApSummaryMibs to the product type's variable, and throws EError
// when the list has no such name.
TMib SoftwareVersionMib(uint8_t productType) {
    for (const TMib& mib : ApSummaryMibs)
        if (mib.Name == QLatin1String("S/W Version"))
            return DeviceMibs(TMibArray{mib}, productType).front();
    throw EError(QStringLiteral("No S/W Version variable"));
}

} // namespace

TDeviceUpgrade::TDeviceUpgrade(const QString& host, uint8_t productType,
                               const TDeviceUpgradeSettings& settings)
    : m_host(host), m_productType(productType), m_settings(settings) {
    // Set at once, so every result Run returns names its host, even one cancelled before any step.
    m_result.Host = host;
}

TDeviceUpgrade::~TDeviceUpgrade() = default;

// Example: 60000 gives "60" and 2500 gives "2.5".
QString TDeviceUpgrade::SecondsText(int milliseconds) {
    return QString::number(milliseconds / 1000.0);
}

uint8_t TDeviceUpgrade::ReadModelCode(TOidManager& manager, const QString& host,
                                      uint8_t productType) {
    TMibArray mibs = DeviceMibs(CapabilityMibs, productType);
    manager.GetMibs(host, mibs);
    bool ok = false;
    const qint64 value = mibs[0].Value.toString().toLongLong(&ok);
    // A non-numeric answer throws instead of yielding a model code of 0.
    if (!ok)
        throw EConvertError(
            QStringLiteral("'%1' is not a valid integer value").arg(mibs[0].Value.toString()));
    // Example: a Capability of 4660 (0x1234) gives the model code 0x12 (18).
    return static_cast<uint8_t>((value >> 8) & 0xFF);
}

void TDeviceUpgrade::Log(const QString& line) {
    if (OnLog)
        OnLog(line);
}

void TDeviceUpgrade::Begin(TDeviceUpgradeStep step) {
    // Recorded before the callback, so the result's Step is the last step begun, also when Run
    // returns early.
    m_result.Step = step;
    if (OnStep)
        OnStep(step);
}

void TDeviceUpgrade::Cancel() {
    // The flag is set before the client is looked for. Either Send has already published its
    // client and it is aborted here, or Send's OnWorkBegin finds the flag later.
    m_cancel.store(true);
    std::lock_guard lock(m_clientMutex);
    if (m_client)
        m_client->Abort();
}

void TDeviceUpgrade::ReadBefore(TOidManager& manager) {
    try {
        TMibArray mibs = UpTimeMibs;
        mibs.append(SoftwareVersionMib(m_productType));
        manager.GetMibs(m_host, mibs);
        // The up-time comes in 10 ms units, so 360000 becomes 3600000 ms. m_sinceBefore starts
        // right after, so this baseline can later be grown by the time since.
        m_upTimeBefore = mibs[0].Value.toString().toLongLong() * 10;
        m_sinceBefore.start();
        m_result.VersionBefore = mibs[1].Value.toString();
    } catch (const EError&) {
        // A device that does not answer here fails at the set, with the same message.
    }
}

THostUpgradeResult TDeviceUpgrade::Run(TOidManager& manager, const QByteArray& image,
                                       const QString& fileName) {
    // Returns a copy with Step left at the last step begun, which shows where the cancel took
    // effect.
    auto cancelled = [this] {
        m_result.State = THostUpgradeState::Cancelled;
        Log(QString::fromLatin1(kCancelledLine).arg(m_host));
        return m_result;
    };
    if (m_cancel.load())
        return cancelled();
    if (m_settings.Verify) {
        Begin(TDeviceUpgradeStep::ReadingVersion);
        ReadBefore(manager);
        if (m_cancel.load())
            return cancelled();
    }
    Begin(TDeviceUpgradeStep::SettingFile);
    // A failed set ends the device as Failed before any transfer is tried.
    try {
        TMibArray file = DeviceMibs(UpgradeFileMibs, m_productType);
        file[0].Value = fileName;
        manager.SetMibs(m_host, file, 0);
    } catch (const EError& e) {
        m_result.State = THostUpgradeState::Failed;
        m_result.Message = e.Message();
        Log(QString::fromLatin1(kFailedLine).arg(m_host, e.Message()));
        return m_result;
    }
    if (m_cancel.load())
        return cancelled();

    Begin(TDeviceUpgradeStep::Sending);
    Log(QString::fromLatin1(kStartLine).arg(m_host));
    // Started before Send, so transferMs covers the whole span in which a restart may already have
    // begun.
    QElapsedTimer sinceTransferStart;
    sinceTransferStart.start();
    if (!Send(image, fileName))
        return m_result;
    if (!m_result.FinalBlockAcknowledged)
        Log(QString::fromLatin1(kUnacknowledgedLine).arg(m_host));
    if (m_settings.Verify) {
        Begin(TDeviceUpgradeStep::Restarting);
        // A cancel during the wait also ends here, as NotVerified with the Message "cancelled".
        if (!WaitForRestart(manager, sinceTransferStart.elapsed())) {
            m_result.State = THostUpgradeState::NotVerified;
            Log(QString::fromLatin1(kNotVerifiedLine).arg(m_host, m_result.Message));
            return m_result;
        }
        Log(QString::fromLatin1(kVerifiedLine)
                .arg(m_host, m_result.VersionBefore, m_result.VersionAfter));
    }
    m_result.State = THostUpgradeState::Upgraded;
    Begin(TDeviceUpgradeStep::Done);
    return m_result;
}

// The transfer; false when it did not complete (the result says why).
bool TDeviceUpgrade::Send(const QByteArray& image, const QString& fileName) {
    TIdTrivialFTP client;
    client.Host = m_host;
    client.Port = m_settings.TftpPort;
    client.ReceiveTimeout = m_settings.ReceiveTimeout;
    client.RetransmitInterval = m_settings.RetransmitInterval;
    client.RequestedBlockSize = m_settings.RequestedBlockSize;
    client.BufferSize = 8192;
    client.OnWorkBegin = [this](TIdTrivialFTP& sender, TWorkMode, qint64 max) {
        // A Cancel() that came before the transfer began is not lost.
        if (m_cancel.load())
            sender.Abort();
        if (OnWorkBegin)
            OnWorkBegin(max);
    };
    // Bytes keeps the last count, so a failed or cancelled result still shows how far the transfer
    // got.
    client.OnWork = [this](TIdTrivialFTP&, TWorkMode, qint64 count) {
        m_result.Bytes = count;
        if (OnWork)
            OnWork(count);
    };
    {
        std::lock_guard lock(m_clientMutex);
        m_client = &client;
    }
    QElapsedTimer clock;
    clock.start();
    std::optional<QString> error;
    try {
        client.UploadStream(image, fileName);
    } catch (const EError& e) {
        error = e.Message();
    } catch (const std::exception& e) {
        error = QString::fromLocal8Bit(e.what());
    } catch (...) {
        error = QString::fromLatin1(kAbortText); // thrown by an event handler
    }
    {
        std::lock_guard lock(m_clientMutex);
        // Cleared while the local client still lives, so a later Cancel() never reaches a
        // destroyed client.
        m_client = nullptr;
    }
    m_result.Milliseconds = clock.elapsed();
    if (!error) {
        m_result.FinalBlockAcknowledged = client.FinalBlockAcknowledged();
        return true;
    }
    // The flag decides the outcome: an error while it is set counts as Cancelled, whatever text
    // the client threw.
    if (m_cancel.load()) {
        m_result.State = THostUpgradeState::Cancelled;
        if (client.FinalBlockSent()) {
            // Only the acknowledgement was awaited: the device may have the whole image.
            m_result.Message = QStringLiteral("cancelled after the last block was sent");
            Log(QString::fromLatin1(kCancelledLateLine).arg(m_host));
        } else {
            Log(QString::fromLatin1(kCancelledLine).arg(m_host));
        }
    } else {
        m_result.State = THostUpgradeState::Failed;
        m_result.Message = *error;
        Log(QString::fromLatin1(kFailedLine).arg(m_host, *error));
    }
    return false;
}

// True once the device answers with an up-time that began after the transfer started (a
// device restarts when it has the whole image, maybe before it acknowledged the last block)
// and, when it was read before, is shorter than it would be without a restart (a device
// that had itself just started would pass the first test alone).
bool TDeviceUpgrade::WaitForRestart(TOidManager& manager, qint64 transferMs) {
    constexpr qint64 kUpTimeSlackMs = 200; // two reads' rounding to 10 ms and their delays
    const QString timeout = SecondsText(m_settings.VerifyTimeout);
    Log(QString::fromLatin1(kWaitingLine).arg(m_host, timeout));
    TMibArray mibs = UpTimeMibs;
    mibs.append(SoftwareVersionMib(m_productType));
    QElapsedTimer waited;
    waited.start();
    bool answered = false;
    for (;;) {
        if (m_cancel.load()) {
            m_result.Message = QStringLiteral("cancelled");
            return false;
        }
        try {
            manager.GetMibs(m_host, mibs);
            answered = true;
            // Example: a transfer of 8000 ms plus 3000 ms of waiting allows up to 11000 ms. An
            // up-time of 150 (1500 ms) passes; one of 20000 ms means the device was already up.
            const qint64 upMs = mibs[0].Value.toString().toLongLong() * 10;
            const bool sinceTransfer = upMs <= transferMs + waited.elapsed();
            // Example: a baseline of 3600000 ms read 12000 ms ago would be 3612000 ms without a
            // restart, and 1500 + 200 is below it. Without a baseline, only the first test counts.
            const bool sinceBefore =
                !m_upTimeBefore ||
                upMs + kUpTimeSlackMs < *m_upTimeBefore + m_sinceBefore.elapsed();
            if (sinceTransfer && sinceBefore) {
                m_result.VersionAfter = mibs[1].Value.toString();
                return true;
            }
        } catch (const EError&) {
            // Still restarting.
        }
        // Checked after each try, so one last read is made when the time-out is reached. The
        // answered flag picks which message is written.
        if (waited.elapsed() >= m_settings.VerifyTimeout) {
            m_result.Message =
                answered ? QStringLiteral("the device answers but did not restart within %1 s")
                               .arg(timeout)
                         : QStringLiteral("no answer within %1 s").arg(timeout);
            return false;
        }
        // The pause, in slices that look at Cancel().
        const qint64 pauseEnd = std::min<qint64>(
            waited.elapsed() + std::max(1, m_settings.VerifyInterval), m_settings.VerifyTimeout);
        // Example: with VerifyInterval 500 at 10000 ms, the pause ends at 10500 ms. At 59800 ms it
        // is held to 60000, the time-out. The max(1, ...) keeps an interval of 0 from spinning
        // without a pause.
        while (!m_cancel.load() && waited.elapsed() < pauseEnd)
            QThread::msleep(static_cast<unsigned long>(
                std::clamp<qint64>(pauseEnd - waited.elapsed(), 1, kCancelPollMs)));
    }
}
