/*
 * Runs a firmware rollout over a fleet of devices. Run checks the image and the file name, then
 * submits one check job per waiting device to TRolloutWorkers. After the checks it loops: it hands
 * the results to TRolloutScheduler and starts the turns the scheduler decides on, until the
 * scheduler reports Done. Worker jobs (CheckJob, TurnJob) read devices through the request manager
 * they are given and pass a TJobResult to Hand, which queues it in m_results under m_mutex and
 * wakes Run through m_wake. Callbacks run with m_mutex released and are serialized by
 * m_callbackMutex, which is taken before m_mutex. Pause, Resume and Cancel set flags under m_mutex
 * and wake Run, which applies them on its next pass.
 */
#include "core/firmware/fleet_rollout.h"

#include "core/firmware/firmware_image.h"
#include "core/firmware/rollout_order.h"
#include "core/firmware/rollout_report.h"
#include "core/firmware/rollout_scheduler.h"
#include "core/firmware/rollout_workers.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_error.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace {

// Accepts a name only if it is non-empty and every character is in the printable single-byte
// range: anything below 0x20, 0x7F itself and anything above 0xFF is refused. So "fw.bin" passes,
// but a name with a tab or a character outside Latin-1 does not.
bool SendableName(const QString& name) {
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() > 0xFF || c.unicode() == 0x7F)
            return false;
    return true;
}

// Two hex digits after a 0x prefix, zero-padded: code 10 gives "0x0a".
QString ModelText(uint8_t code) {
    return QStringLiteral("0x%1").arg(code, 2, 16, QLatin1Char('0'));
}

QString Display(const TMib& mib) {
    return MibDisplayValue(mib).toString();
}

} // namespace

// What the check of a device found, before it is applied to the device.
struct TFleetRollout::TCheck {
    // Verdict maps NoAnswer to the scheduler's kNoAnswer and Unreadable to Skipped; only Ok goes
    // on to the type and model checks.
    enum TKind { Ok, NoAnswer, Unreadable } Kind = Ok;
    QString Error; // NoAnswer, Unreadable: the request manager's or the conversion's text
    uint8_t ProductType = 0;
    // Bits 8 to 15 of the capability value; left unset when the reads fail before the capability
    // is converted.
    std::optional<uint8_t> ModelCode;
    QString Name;
    QString Version;
    QString Mac;
    QString PeerMac;
    // The shortest answer time over every timed request, in microseconds; -1 until a request
    // completes.
    qint64 RoundTripUs = -1;
};

// Reads the device; `productType` 0: identified first. Bridges with `bridgeDetails`: also
// their MAC, "Peer Mac" and two more answer times (the shortest one counts).
TFleetRollout::TCheck TFleetRollout::ReadDevice(TOidManager& manager, const QString& host,
                                                uint8_t productType, bool bridgeDetails) {
    TCheck check;
    check.ProductType = productType;
    // Every request goes through this lambda, which keeps the minimum time. For example, times of
    // 4200, 3100 and 5000 µs keep 3100. A request that throws records no time, because the
    // measurement comes after GetMibs returns.
    const auto timed = [&](TMibArray& mibs) {
        QElapsedTimer clock;
        clock.start();
        manager.GetMibs(host, mibs);
        const qint64 us = clock.nsecsElapsed() / 1000;
        if (check.RoundTripUs < 0 || us < check.RoundTripUs)
            check.RoundTripUs = us;
    };
    try {
        // sysObjectID is read only when the type is unknown (0); a known type saves that request.
        if (check.ProductType == ptUnknown) {
            TMibArray id = ObjectIdMibs;
            timed(id);
            check.ProductType = ProductTypeFromEnterprise(Display(id[0]));
            if (check.ProductType == ptUnknown) {
                check.Kind = TCheck::Unreadable;
                check.Error =
                    QStringLiteral("UnSupport Device! (sysObjectID %1)").arg(Display(id[0]));
                return check;
            }
        }
        // A type that is known or identified is refused when it is not a managed product, before
        // any further request.
        if (!IsManagedProduct(check.ProductType)) {
            check.Kind = TCheck::Unreadable;
            check.Error = QStringLiteral("%1 takes no firmware from the station")
                              .arg(ProductTypeName(check.ProductType));
            return check;
        }
        // One request for capability, S/W Version and name, in that order; the indexes 0, 1 and 2
        // below rely on this order.
        TMibArray mibs = DeviceMibs(CapabilityMibs, check.ProductType);
        mibs << TDeviceUpgrade::SoftwareVersionMib(check.ProductType);
        mibs << DeviceMibs(TMibArray{HostStatusMibs[1]}, check.ProductType); // "Name"
        timed(mibs);
        bool ok = false;
        // The capability arrives as text; text that is not an integer raises a conversion error,
        // which the EError handler below turns into Unreadable.
        const qint64 capability = mibs[0].Value.toString().toLongLong(&ok);
        if (!ok)
            throw EConvertError(
                QStringLiteral("'%1' is not a valid integer value").arg(mibs[0].Value.toString()));
        // The model code is the second-lowest byte: capability 0x1A2B3 gives (0x1A2B3 >> 8) & 0xFF
        // = 0xA2.
        check.ModelCode = static_cast<uint8_t>((capability >> 8) & 0xFF);
        check.Version = Display(mibs[1]);
        check.Name = Display(mibs[2]);
    } catch (const ESnmpError& e) {
        // A timeout counts as NoAnswer whether it is reported by error number or by the request
        // manager's timeout text; any other SNMP error makes the device Unreadable.
        check.Kind = e.Number() == ESnmpError::errTimeout ||
                             e.Message() == QLatin1String(TOidManager::kTimeoutText)
                         ? TCheck::NoAnswer
                         : TCheck::Unreadable;
        check.Error = e.Message();
        return check;
    } catch (const EError& e) {
        // Any other library error also makes the device Unreadable, and its message becomes the
        // check's text.
        check.Kind = TCheck::Unreadable;
        check.Error = e.Message();
        return check;
    }
    // The bridge details are read only after a successful main read, because every failure above
    // has already returned. Their own failures are swallowed, so the check stays Ok with whatever
    // MACs and times were read before the failure.
    if (bridgeDetails && check.ProductType == ptBridge) {
        // A link's two ends; a device that lacks them is just not paired.
        try {
            TMibArray link = {HostStatusMibs[0], BridgeModeMibs[1]}; // "Mac Address", "Peer Mac"
            timed(link);
            check.Mac = NormalizeMac(Display(link[0]));
            check.PeerMac = NormalizeMac(Display(link[1]));
            // Two extra uptime reads only to sample the answer time again; their values are never
            // used.
            for (int i = 0; i < 2; ++i) {
                TMibArray upTime = UpTimeMibs;
                timed(upTime);
            }
        } catch (const EError&) {
        }
    }
    return check;
}

// Builds the status line from the kind. For example, Wave with WaveNumber 3 and InFlight 8 gives
// "Wave 3: 8 under way". Until is formatted for every kind, but only the two waiting kinds use it.
QString TRolloutStatus::Text() const {
    const QString until = Until.toString(QStringLiteral("HH:mm:ss"));
    switch (Kind) {
    case Checking:
        return QStringLiteral("Checking the devices: %1 of %2").arg(Checked).arg(Devices);
    case Canaries:
        return QStringLiteral("Canaries: %1 under way").arg(InFlight);
    case Wave:
        return QStringLiteral("Wave %1: %2 under way").arg(WaveNumber).arg(InFlight);
    case PauseBetweenWaves:
        return QStringLiteral("Pause between waves until %1").arg(until);
    case WaitingForRetry:
        return QStringLiteral("Waiting to try offline devices again at %1").arg(until);
    case Paused:
        // While devices are still under way the pause shows as "Pausing" with their count; it
        // shows as "Paused" once none are left.
        return InFlight > 0 ? QStringLiteral("Pausing: %1 under way").arg(InFlight)
                            : QStringLiteral("Paused");
    case Finishing:
        // The reason is appended only when there is one, e.g. "2 under way: cancelling".
        return QStringLiteral("%1 under way").arg(InFlight) +
               (Message.isEmpty() ? QString() : QStringLiteral(": ") + Message);
    case Finished:
        return Message;
    }
    return {};
}

// What a worker job passes back; only Run's thread applies it, in TakeResults.
struct TFleetRollout::TJobResult {
    int Index = -1;
    bool Check = false; // the check before the rollout; else a device's turn
    TRolloutState Outcome = TRolloutState::Waiting; // Waiting: the check found nothing wrong
    QString Text;
    std::optional<THostUpgradeResult> Upgrade; // the turn came as far as OnDeviceBegin
};

// Each target becomes a device with only host, name and product type set; every other field keeps
// TRolloutDevice's defaults. A null clock is replaced by the system clock.
TFleetRollout::TFleetRollout(const std::vector<TRolloutTarget>& targets,
                             const TRolloutSettings& settings, std::shared_ptr<TRolloutClock> clock)
    : m_settings(settings),
      m_clock(clock ? std::move(clock) : std::make_shared<TSystemRolloutClock>()) {
    m_devices.reserve(targets.size());
    for (const TRolloutTarget& target : targets) {
        TRolloutDevice device;
        device.Host = target.Host;
        device.Name = target.Name;
        device.ProductType = target.ProductType;
        m_devices.push_back(device);
    }
    // -1 means no progress has been reported yet, so the device's first computed percent differs
    // from it and is reported.
    m_lastPercent.assign(m_devices.size(), -1);
}

TFleetRollout::~TFleetRollout() = default;

std::vector<TRolloutDevice> TFleetRollout::Devices() const {
    // The copy is taken under the lock, so a caller never sees a device half-updated by a worker.
    std::lock_guard lock(m_mutex);
    return m_devices;
}

// Applies the change under m_mutex and marks a command as pending, then wakes Run after releasing
// the lock. Run checks the pending flag before it sleeps, so a change that lands between its pass
// and its wait is not missed.
void TFleetRollout::Command(const std::function<void()>& change) {
    {
        std::lock_guard lock(m_mutex);
        change();
        m_commandPending = true;
    }
    m_wake.notify_all();
}

void TFleetRollout::Pause() {
    Command([this] { m_pauseRequested = true; });
}

void TFleetRollout::Resume() {
    Command([this] { m_pauseRequested = false; });
}

bool TFleetRollout::Paused() const {
    std::lock_guard lock(m_mutex);
    return m_pauseRequested;
}

// Cancels each upgrade registered in m_upgrades. A turn that has not yet registered finds m_cancel
// set, either at its start or when it registers.
void TFleetRollout::Cancel() {
    Command([this] {
        m_cancel = true;
        for (const auto& [index, upgrade] : m_upgrades)
            upgrade->Cancel();
    });
}

// Returns 0 while Run is active. Otherwise it clears m_cancel so a cancelled run can be retried,
// and resets each failed, offline, cancelled or not-started device to Waiting with fresh counters.
// The next Run checks exactly the Waiting devices.
int TFleetRollout::RetryFailed() {
    std::vector<int> again;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            return 0;
        m_cancel = false;
        const QDateTime wall = m_clock->WallTime(m_clock->Now());
        for (int i = 0; i < static_cast<int>(m_devices.size()); ++i) {
            TRolloutDevice& d = m_devices[static_cast<size_t>(i)];
            if (d.State != TRolloutState::Failed && d.State != TRolloutState::Offline &&
                d.State != TRolloutState::Cancelled && d.State != TRolloutState::NotStarted)
                continue;
            d.Text.clear();
            d.Tries = 0;
            d.Bytes = 0;
            d.VersionAfter.clear();
            d.RetryAt = -1;
            d.RetryTime = {};
            EnterState(d, TRolloutState::Waiting, wall);
            // -1 so the device's progress is reported afresh in the next run.
            m_lastPercent[static_cast<size_t>(i)] = -1;
            again.push_back(i);
        }
    }
    // The callbacks run only after m_mutex is released, because Changed takes m_callbackMutex
    // before m_mutex; calling it under m_mutex would reverse that order.
    for (int index : again)
        Changed(index);
    return static_cast<int>(again.size());
}

void TFleetRollout::Changed(int index) {
    // The copy is taken inside the callbacks' lock: an earlier copy never overtakes a later
    // change.
    std::lock_guard callbacks(m_callbackMutex);
    // Without a listener no copy is taken.
    if (!OnDeviceChanged)
        return;
    TRolloutDevice copy;
    {
        std::lock_guard lock(m_mutex);
        copy = m_devices[static_cast<size_t>(index)];
    }
    OnDeviceChanged(index, copy);
}

// Adds the device count and, while a scheduler exists, the in-flight count. A WaveNumber the
// caller left at -1 is filled in from the scheduler.
void TFleetRollout::Status(TRolloutStatus status) {
    std::lock_guard callbacks(m_callbackMutex);
    {
        std::lock_guard lock(m_mutex);
        status.Devices = static_cast<int>(m_devices.size());
        if (m_scheduler) {
            status.InFlight = m_scheduler->InFlight();
            if (status.WaveNumber < 0)
                status.WaveNumber = m_scheduler->WaveNumber();
        }
    }
    if (OnStatus)
        OnStatus(status);
}

// Queues a job's result for Run's thread and wakes it; CheckJob and TurnJob report back only
// through here.
void TFleetRollout::Hand(TJobResult result) {
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(std::move(result));
    }
    m_wake.notify_all();
}

// Called with m_mutex held. A type identified by a failed check is still recorded if the device
// had none; all other findings are taken only from an Ok check. A name given with the target is
// kept over the device's own. MACs and a round-trip time replace earlier ones only when read this
// time, so a turn's re-check, which reads no bridge details, keeps those from the first check.
void TFleetRollout::ApplyCheck(int index, const TCheck& check) {
    TRolloutDevice& d = m_devices[static_cast<size_t>(index)];
    if (d.ProductType == ptUnknown)
        d.ProductType = check.ProductType;
    if (check.Kind != TCheck::Ok)
        return;
    d.Checked = true;
    d.ModelCode = check.ModelCode;
    if (d.Name.isEmpty())
        d.Name = check.Name;
    d.VersionBefore = check.Version;
    if (!check.Mac.isEmpty())
        d.Mac = check.Mac;
    if (!check.PeerMac.isEmpty())
        d.PeerMac = check.PeerMac;
    if (check.RoundTripUs >= 0)
        d.RoundTripUs = check.RoundTripUs;
}

// Maps a check to the state passed to the scheduler; Waiting means the device may be sent the
// image. The fleet's product type is tested before the image's model, so a device of another type
// reports the type mismatch rather than a model mismatch.
TRolloutState TFleetRollout::Verdict(const TCheck& check, QString& text) const {
    switch (check.Kind) {
    case TCheck::NoAnswer:
        text = QStringLiteral("no answer");
        return TRolloutScheduler::kNoAnswer;
    case TCheck::Unreadable:
        text = QStringLiteral("model not known (%1)").arg(check.Error);
        return TRolloutState::Skipped;
    case TCheck::Ok:
        break;
    }
    // An unknown m_productType accepts any type: no target named a type and no turn has identified
    // one yet.
    if (m_productType != ptUnknown && check.ProductType != m_productType) {
        text = QStringLiteral("wrong product type (%1)").arg(ProductTypeName(check.ProductType));
        return TRolloutState::Skipped;
    }
    // Checks the image's header against this device's model code. The text shows 0x00 for a code
    // that could not be read or a header without one.
    if (CheckFirmwareImage(m_image, check.ModelCode, m_settings.HeaderKey) != TFirmwareCheck::Ok) {
        text =
            QStringLiteral("wrong model (%1; the image is for %2)")
                .arg(ModelText(check.ModelCode.value_or(0)), ModelText(m_imageModel.value_or(0)));
        return TRolloutState::Skipped;
    }
    return TRolloutState::Waiting;
}

void TFleetRollout::CheckJob(TOidManager* manager, const QString& openError, int index) {
    TJobResult result;
    result.Index = index;
    result.Check = true;
    // A null manager comes with openError, the text of why the worker has no request manager; the
    // device fails with that text and no request is made.
    if (!manager) {
        result.Outcome = TRolloutState::Failed;
        result.Text = openError;
        Hand(std::move(result));
        return;
    }
    QString host;
    uint8_t type;
    {
        std::lock_guard lock(m_mutex);
        host = m_devices[static_cast<size_t>(index)].Host;
        type = m_devices[static_cast<size_t>(index)].ProductType;
    }
    // The read runs without m_mutex, so other jobs and commands continue meanwhile; that is why
    // the host and type are copied out first.
    const TCheck check = ReadDevice(*manager, host, type, true);
    {
        std::lock_guard lock(m_mutex);
        ApplyCheck(index, check);
        // Verdict reads m_productType, which TurnJob may change, so it runs under the same lock as
        // ApplyCheck.
        result.Outcome = Verdict(check, result.Text);
    }
    Hand(std::move(result));
}

TRolloutState TFleetRollout::Classify(const TDeviceUpgrade& upgrade, const THostUpgradeResult& r,
                                      const QString& versionBefore, QString& text) const {
    const bool cancelled = upgrade.CancelRequested();
    switch (r.State) {
    // A device that reports its old version did not take the image, unless the image is itself
    // that version. Before 2.1, after 2.1 with image 2.3 is Failed; with image 2.1 it is Verified.
    // An empty version before the upgrade skips this test.
    case THostUpgradeState::Upgraded:
        if (!versionBefore.isEmpty() && r.VersionAfter == versionBefore &&
            versionBefore != m_imageVersion) {
            text = QStringLiteral("came back with its old S/W Version %1 (the image was not taken)")
                       .arg(versionBefore);
            return TRolloutState::Failed;
        }
        return TRolloutState::Verified;
    case THostUpgradeState::Failed:
        // A timeout outside the transfer is treated like a device that does not answer and goes
        // back as kNoAnswer. A failure during Sending is Failed whatever its text.
        if (r.Step != TDeviceUpgradeStep::Sending &&
            r.Message == QLatin1String(TOidManager::kTimeoutText)) {
            text = QStringLiteral("no answer");
            return TRolloutScheduler::kNoAnswer;
        }
        text = r.Step == TDeviceUpgradeStep::Sending
                   ? QStringLiteral("transfer: %1").arg(r.Message)
                   : QStringLiteral("Upgrade File: %1").arg(r.Message);
        return TRolloutState::Failed;
    case THostUpgradeState::NotVerified:
        // NotVerified after a cancel means the wait for the restart was cut short, not that the
        // device failed.
        if (cancelled) {
            text = QStringLiteral("while waiting for its restart (the image was sent)");
            return TRolloutState::Cancelled;
        }
        text = QStringLiteral("not verified: %1").arg(r.Message);
        return TRolloutState::Failed;
    case THostUpgradeState::Cancelled:
        if (r.Step == TDeviceUpgradeStep::Sending)
            text = r.Message.isEmpty() ? QStringLiteral("during its transfer") : r.Message;
        else
            text = QStringLiteral("before anything was sent");
        return TRolloutState::Cancelled;
    case THostUpgradeState::NotTried:
        break;
    }
    // NotTried gets the same text and state as a cancel before anything was sent.
    text = QStringLiteral("before anything was sent");
    return TRolloutState::Cancelled;
}

void TFleetRollout::TurnJob(TOidManager* manager, const QString& openError, int index) {
    TJobResult result;
    result.Index = index;
    if (!manager) {
        result.Outcome = TRolloutState::Failed;
        result.Text = openError;
        Hand(std::move(result));
        return;
    }
    QString host;
    uint8_t type;
    {
        std::lock_guard lock(m_mutex);
        host = m_devices[static_cast<size_t>(index)].Host;
        type = m_devices[static_cast<size_t>(index)].ProductType;
        // A cancel before the turn begins ends it without a read or a send.
        if (m_cancel) {
            result.Outcome = TRolloutState::Cancelled;
            result.Text = QStringLiteral("before anything was sent");
        }
    }
    if (result.Outcome == TRolloutState::Cancelled) {
        Hand(std::move(result));
        return;
    }
    // The model again, right before anything is sent (a device may have changed since).
    const TCheck check = ReadDevice(*manager, host, type, false);
    QString versionBefore;
    {
        std::lock_guard lock(m_mutex);
        ApplyCheck(index, check);
        if (m_productType == ptUnknown && check.Kind == TCheck::Ok)
            m_productType = check.ProductType; // every device was silent at the check
        result.Outcome = Verdict(check, result.Text);
        // ApplyCheck may have just identified the type; the upgrade uses the current one.
        type = m_devices[static_cast<size_t>(index)].ProductType;
        versionBefore = m_devices[static_cast<size_t>(index)].VersionBefore;
    }
    // Any verdict other than Waiting ends the turn before OnDeviceBegin. result.Upgrade stays
    // empty, so no OnDeviceEnd is reported for it.
    if (result.Outcome != TRolloutState::Waiting) {
        Hand(std::move(result));
        return;
    }
    {
        std::lock_guard callbacks(m_callbackMutex);
        if (OnDeviceBegin)
            OnDeviceBegin(host);
    }

    TDeviceUpgradeSettings settings;
    settings.TftpPort = m_settings.TftpPort;
    settings.ReceiveTimeout = m_settings.ReceiveTimeoutMs;
    settings.RetransmitInterval = m_settings.RetransmitIntervalMs;
    settings.RequestedBlockSize = m_settings.RequestedBlockSize;
    settings.Verify = true;
    settings.VerifyTimeout = m_settings.VerifyTimeoutMs;
    settings.VerifyInterval = m_settings.VerifyIntervalMs;
    TDeviceUpgrade upgrade(host, type, settings);
    // Only the Sending and Restarting steps change the device's state; other steps are ignored.
    // The state is changed under m_mutex and the callback runs after the lock is released.
    upgrade.OnStep = [this, index](TDeviceUpgradeStep step) {
        TRolloutState state;
        if (step == TDeviceUpgradeStep::Sending)
            state = TRolloutState::Sending;
        else if (step == TDeviceUpgradeStep::Restarting)
            state = TRolloutState::Restarting;
        else
            return;
        {
            std::lock_guard lock(m_mutex);
            EnterState(m_devices[static_cast<size_t>(index)], state,
                       m_clock->WallTime(m_clock->Now()));
        }
        Changed(index);
    };
    // Sets the total and resets the byte count without a callback; the OnWork updates that follow
    // do the reporting.
    upgrade.OnWorkBegin = [this, index](qint64 max) {
        std::lock_guard lock(m_mutex);
        m_devices[static_cast<size_t>(index)].Total = max;
        m_devices[static_cast<size_t>(index)].Bytes = 0;
    };
    // Reports only when Percent() differs from the percent last reported for this device, so every
    // block does not cause a callback.
    upgrade.OnWork = [this, index](qint64 count) {
        bool report;
        {
            std::lock_guard lock(m_mutex);
            TRolloutDevice& d = m_devices[static_cast<size_t>(index)];
            d.Bytes = count;
            const int percent = d.Percent();
            report = percent != m_lastPercent[static_cast<size_t>(index)];
            m_lastPercent[static_cast<size_t>(index)] = percent;
        }
        if (report)
            Changed(index);
    };
    {
        // Cancel() sees the device from here on; one that came before reaches it too.
        std::lock_guard lock(m_mutex);
        m_upgrades[index] = &upgrade;
        if (m_cancel)
            upgrade.Cancel();
    }
    // Blocks this worker until the transfer and verification end; meanwhile Cancel may call
    // upgrade.Cancel from another thread through m_upgrades.
    const THostUpgradeResult upgraded = upgrade.Run(*manager, m_image, m_fileName);
    {
        std::lock_guard lock(m_mutex);
        // The entry is removed before the upgrade object on this stack goes out of scope, so
        // Cancel never reaches an upgrade that no longer exists.
        m_upgrades.erase(index);
        TRolloutDevice& d = m_devices[static_cast<size_t>(index)];
        // A version the upgrade read itself replaces the check's, and Classify compares against
        // that version.
        if (!upgraded.VersionBefore.isEmpty())
            versionBefore = d.VersionBefore = upgraded.VersionBefore;
        d.VersionAfter = upgraded.VersionAfter;
        d.Bytes = upgraded.Bytes;
    }
    result.Outcome = Classify(upgrade, upgraded, versionBefore, result.Text);
    result.Upgrade = upgraded;
    Hand(std::move(result));
}

// Called with m_mutex held, from Run's thread. Each result decrements m_jobsOut. A check whose
// outcome is Waiting only counts as checked; any other check outcome, and every turn, goes to the
// scheduler's Ended.
std::vector<int> TFleetRollout::TakeResults(std::vector<std::pair<int, THostUpgradeResult>>& ends) {
    std::vector<int> changed;
    while (!m_results.empty()) {
        TJobResult result = std::move(m_results.front());
        m_results.pop_front();
        --m_jobsOut;
        changed.push_back(result.Index);
        TRolloutDevice& d = m_devices[static_cast<size_t>(result.Index)];
        if (result.Check) {
            ++m_checked;
            if (result.Outcome == TRolloutState::Waiting)
                continue;
            // The check counts as the device's first try.
            d.Tries = 1;
            // The start time of a device that ended at its check is recorded as that check.
            d.StartedAt = m_clock->Now();
            d.Started = m_clock->WallTime(d.StartedAt);
        }
        m_scheduler->Ended(result.Index, result.Outcome, result.Text);
        // Only turns that reached OnDeviceBegin carry an Upgrade, so each OnDeviceEnd pairs with
        // an OnDeviceBegin.
        if (result.Upgrade)
            ends.emplace_back(result.Index, *result.Upgrade);
    }
    return changed;
}

void TFleetRollout::Emit(std::unique_lock<std::mutex>& lock, const std::vector<int>& changed,
                         const std::vector<std::pair<int, THostUpgradeResult>>& ends,
                         std::optional<TRolloutStatus> status) {
    // Returns with the lock still held when there is nothing to report. Otherwise the lock is
    // released for all callbacks and taken again before returning, so results and commands may
    // have arrived in the meantime.
    if (changed.empty() && ends.empty() && !status)
        return;
    lock.unlock();
    for (int index : changed)
        Changed(index);
    for (const auto& [index, upgraded] : ends) {
        // Each end takes m_callbackMutex first and then m_mutex only for the copy, in the same
        // order as Changed.
        std::lock_guard callbacks(m_callbackMutex);
        if (!OnDeviceEnd)
            continue;
        TRolloutDevice copy;
        {
            std::lock_guard devices(m_mutex);
            copy = m_devices[static_cast<size_t>(index)];
        }
        OnDeviceEnd(copy, upgraded);
    }
    if (status)
        Status(*status);
    lock.lock();
}

// Ends a run that sends nothing: the result carries the devices as they are now, and a Finished
// status carries the message.
TRolloutResult TFleetRollout::Refuse(TRolloutOutcome outcome, const QString& message) {
    TRolloutResult result;
    result.Outcome = outcome;
    result.Message = message;
    result.Devices = Devices();
    TRolloutStatus status;
    status.Kind = TRolloutStatus::Finished;
    status.Message = message;
    Status(status);
    return result;
}

TRolloutResult TFleetRollout::Run(const QByteArray& image, const QString& fileName,
                                  const QString& reportPath) {
    {
        std::lock_guard lock(m_mutex);
        // A second Run while one is active returns at once with NoDevices and a message, and
        // changes no state.
        if (m_running)
            return {
                TRolloutOutcome::NoDevices, QStringLiteral("A rollout is under way"), {}, {}, {}};
        m_running = true;
    }
    // Clears m_running and drops the scheduler on every return path, including the refusals below.
    struct TEndRun {
        TFleetRollout& Rollout;
        ~TEndRun() {
            std::lock_guard lock(Rollout.m_mutex);
            Rollout.m_running = false;
            Rollout.m_scheduler.reset();
        }
    } endRun{*this};

    // These refusals come before m_image or any device is touched.
    if (m_devices.empty())
        return Refuse(TRolloutOutcome::NoDevices, QStringLiteral("No device to upgrade."));
    if (!SendableName(fileName))
        return Refuse(
            TRolloutOutcome::FileRejected,
            QStringLiteral("The file name \"%1\" cannot be sent to a device.").arg(fileName));
    // The image is checked here without a model code; each device's model is checked against it
    // later, in Verdict.
    const TFirmwareCheck imageCheck = CheckFirmwareImage(image, std::nullopt, m_settings.HeaderKey);
    if (imageCheck != TFirmwareCheck::Ok)
        return Refuse(TRolloutOutcome::FileRejected, FirmwareCheckText(imageCheck));
    const std::optional<TFirmwareHeaderInfo> header =
        ReadFirmwareHeader(image, m_settings.HeaderKey);
    QList<QPair<uint8_t, QString>> types;
    {
        std::lock_guard lock(m_mutex);
        m_image = image;
        m_fileName = fileName;
        // The header's model and version serve the messages and Classify's old-version rule; an
        // unreadable header leaves both empty.
        m_imageModel = header ? std::optional<uint8_t>(header->ModelCode) : std::nullopt;
        m_imageVersion = header ? header->Version : QString();
        // The fleet's type is taken from the targets, the last one that names a type;
        // MixedTypesText decides whether the targets disagree.
        m_productType = ptUnknown;
        for (const TRolloutDevice& d : m_devices) {
            types << qMakePair(d.ProductType, d.Host);
            if (d.ProductType != ptUnknown)
                m_productType = d.ProductType;
        }
    }
    if (const QString mixed = MixedTypesText(types); !mixed.isEmpty())
        return Refuse(TRolloutOutcome::MixedTypes, mixed);

    std::unique_lock lock(m_mutex);
    // A fresh scheduler is built for each run over the current devices; TEndRun drops it.
    m_scheduler = std::make_unique<TRolloutScheduler>(m_devices, m_settings, *m_clock);
    m_results.clear();
    m_jobsOut = 0;
    m_checked = 0;
    // Only Waiting devices are checked, so after RetryFailed only the devices it reset are checked
    // again.
    std::vector<int> toCheck;
    for (int i = 0; i < static_cast<int>(m_devices.size()); ++i)
        if (m_devices[static_cast<size_t>(i)].State == TRolloutState::Waiting)
            toCheck.push_back(i);
    // WaveSize is clamped to at least 1 and at most the number of devices to check. WaveSize 8
    // with 3 devices to check gives 3 workers; with none to check it gives 1.
    const int workerCount =
        std::clamp(m_settings.WaveSize, 1, std::max(1, static_cast<int>(toCheck.size())));
    // Declared after the lock's release point: its threads are joined (below) with the lock
    // free, and every job has handed in its result by then.
    std::optional<TRolloutWorkers> workers;
    workers.emplace(workerCount, m_settings.SnmpTimeoutMs);

    // Every device is checked before anything is sent to any.
    for (int index : toCheck) {
        ++m_jobsOut;
        workers->Submit([this, index](TOidManager* manager, const QString& openError) {
            CheckJob(manager, openError, index);
        });
    }
    // The check phase sleeps only while jobs are out and no result is queued, and reports a
    // Checking status with the count so far after each wake.
    while (m_jobsOut > 0) {
        std::vector<std::pair<int, THostUpgradeResult>> ends;
        const std::vector<int> changed = TakeResults(ends);
        TRolloutStatus status;
        status.Kind = TRolloutStatus::Checking;
        status.Checked = m_checked;
        Emit(lock, changed, ends, status);
        if (m_jobsOut > 0 && m_results.empty())
            m_clock->Wait(lock, m_wake, std::nullopt);
    }
    {
        std::vector<std::pair<int, THostUpgradeResult>> ends;
        Emit(lock, TakeResults(ends), ends, std::nullopt);
    }
    // Only when no target named a type do the types identified by the checks decide, and a mix of
    // types refuses the run.
    if (m_productType == ptUnknown) {
        // The hosts were named without their type: they must turn out to be of one.
        types.clear();
        for (const TRolloutDevice& d : m_devices) {
            types << qMakePair(d.ProductType, d.Host);
            if (d.ProductType != ptUnknown)
                m_productType = d.ProductType;
        }
        if (const QString mixed = MixedTypesText(types); !mixed.isEmpty()) {
            const QDateTime wall = m_clock->WallTime(m_clock->Now());
            // Each device not yet final becomes NotStarted, a state RetryFailed takes up again.
            for (TRolloutDevice& d : m_devices)
                if (!d.Final()) {
                    d.Text = QStringLiteral("the rollout was refused");
                    EnterState(d, TRolloutState::NotStarted, wall);
                }
            // The workers are joined with the lock released, then each device's row is reported.
            lock.unlock();
            workers.reset();
            for (int i = 0; i < static_cast<int>(m_devices.size()); ++i)
                Changed(i);
            return Refuse(TRolloutOutcome::MixedTypes, mixed);
        }
    }

    // Pairs the ends of bridge links from the MACs the checks read, before the scheduler's first
    // pass.
    PairBridges(m_devices);
    m_scheduler->BeginPass();
    // Each pass hands the results to the scheduler, applies the cancel and pause flags, then acts
    // on the decision. m_commandPending is cleared before Next, so a command that arrives after
    // that keeps the pass from sleeping.
    for (;;) {
        std::vector<std::pair<int, THostUpgradeResult>> ends;
        std::vector<int> changed = TakeResults(ends);
        if (m_cancel)
            m_scheduler->Cancel();
        m_scheduler->SetPaused(m_pauseRequested);
        m_commandPending = false;
        const TRolloutScheduler::TDecision decision = m_scheduler->Next();
        TRolloutStatus status;
        status.WaveNumber = m_scheduler->WaveNumber();
        std::optional<qint64> until;
        bool wait = true;
        switch (decision.Kind) {
        case TRolloutScheduler::TDecision::StartWave:
            status.Kind = m_scheduler->Phase() == TRolloutScheduler::TPhase::Canaries
                              ? TRolloutStatus::Canaries
                              : TRolloutStatus::Wave;
            // Each started device gets its progress reset so that its first percent is reported,
            // and its row is announced.
            for (int index : decision.Devices) {
                ++m_jobsOut;
                m_lastPercent[static_cast<size_t>(index)] = -1;
                changed.push_back(index);
                workers->Submit([this, index](TOidManager* manager, const QString& openError) {
                    TurnJob(manager, openError, index);
                });
            }
            // No wait after starting turns: the next pass may start more at once.
            wait = false;
            break;
        case TRolloutScheduler::TDecision::WaitUntil:
            status.Kind = decision.BetweenWaves ? TRolloutStatus::PauseBetweenWaves
                                                : TRolloutStatus::WaitingForRetry;
            status.Until = m_clock->WallTime(decision.Until);
            // The decision's time goes to the wait below as its deadline.
            until = decision.Until;
            break;
        case TRolloutScheduler::TDecision::WaitForDevices:
            if (m_cancel || m_scheduler->Stopped()) {
                status.Kind = TRolloutStatus::Finishing;
                status.Message =
                    m_cancel ? QStringLiteral("cancelling") : m_scheduler->StopReason();
            } else if (m_pauseRequested) {
                status.Kind = TRolloutStatus::Paused;
            } else {
                status.Kind = m_scheduler->Phase() == TRolloutScheduler::TPhase::Canaries
                                  ? TRolloutStatus::Canaries
                                  : TRolloutStatus::Wave;
            }
            break;
        // Done reports every row once more and ends the loop without a status; the Finished status
        // comes after the report is written.
        case TRolloutScheduler::TDecision::Done:
            for (int i = 0; i < static_cast<int>(m_devices.size()); ++i)
                changed.push_back(i);
            break;
        }
        if (decision.Kind == TRolloutScheduler::TDecision::Done) {
            Emit(lock, changed, ends, std::nullopt);
            break;
        }
        // The status only when it says something new (its text counts what is under way).
        status.InFlight = m_scheduler->InFlight();
        const QString statusText = status.Text();
        std::optional<TRolloutStatus> report;
        // A status goes out when its text is new, and always when turns were started.
        if (statusText != m_lastStatusText ||
            decision.Kind == TRolloutScheduler::TDecision::StartWave) {
            m_lastStatusText = statusText;
            report = status;
        }
        Emit(lock, changed, ends, report);
        // Sleeps only when nothing was started, no result is queued and no command came in since
        // the pass began.
        if (wait && m_results.empty() && !m_commandPending)
            m_clock->Wait(lock, m_wake, until);
    }

    TRolloutOutcome outcome;
    QString message;
    // Cancel takes precedence, then the scheduler's stop, then all devices verified; anything else
    // is Incomplete.
    const TRolloutCounts counts = TRolloutCounts::Of(m_devices);
    if (m_cancel) {
        outcome = TRolloutOutcome::Cancelled;
        message = QStringLiteral("Rollout cancelled. %1.").arg(counts.Text());
    } else if (m_scheduler->Stopped()) {
        outcome = TRolloutOutcome::Stopped;
        message = m_scheduler->StopReason();
    } else if (counts.Verified == counts.Devices) {
        outcome = TRolloutOutcome::Complete;
        message =
            QStringLiteral("Rollout complete: %1 verified.")
                .arg(counts.Devices == 1 ? QStringLiteral("the device")
                                         : QStringLiteral("all %1 devices").arg(counts.Devices));
    } else {
        outcome = TRolloutOutcome::Incomplete;
        message = QStringLiteral("Rollout finished: %1 of %2 verified (%3).")
                      .arg(counts.Verified)
                      .arg(counts.Devices)
                      .arg(counts.Text());
    }
    lock.unlock();
    // From here on the devices are read through Devices(), after the workers have been joined.
    workers.reset();

    TRolloutResult result;
    result.Outcome = outcome;
    result.Message = message;
    result.Devices = Devices();
    // A failed report write does not change the outcome; its message goes to ReportError, which
    // makes Succeeded false.
    if (!reportPath.isEmpty()) {
        try {
            WriteRolloutReport(reportPath, result.Devices);
            result.ReportPath = reportPath;
        } catch (const EError& e) {
            result.ReportError = e.Message();
        }
    }
    TRolloutStatus status;
    status.Kind = TRolloutStatus::Finished;
    status.Message = message;
    Status(status);
    return result;
}
