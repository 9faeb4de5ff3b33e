/*
 * Hooks a fleet rollout's per-device callbacks so that each device gets an operation mute and a
 * firmware event. Attach wraps the callbacks the rollout already had. DeviceBegin and DeviceEnd
 * move each call onto this object's thread, where Begin and End keep a host-to-token map that only
 * that thread touches. End turns the rollout's view of a device into the result the event reports.
 * It picks the grace period from whether anything was sent.
 */
#include "core/events/rollout_events.h"

#include "core/firmware/fleet_rollout.h"

#include <QThread>

TRolloutEvents::TRolloutEvents(TOperationEvents& operations, QObject* parent)
    : QObject(parent), m_operations(operations) {}

void TRolloutEvents::Attach(TFleetRollout& rollout) {
    auto begin = rollout.OnDeviceBegin;
    // This handler runs before the earlier one, so the mute is already in place when whatever was
    // attached before sees the device.
    rollout.OnDeviceBegin = [this, begin](const QString& host) {
        DeviceBegin(host);
        if (begin)
            begin(host);
    };
    auto end = rollout.OnDeviceEnd;
    rollout.OnDeviceEnd = [this, end](const TRolloutDevice& device,
                                      const THostUpgradeResult& result) {
        DeviceEnd(device, result);
        if (end)
            end(device, result);
    };
}

void TRolloutEvents::DeviceBegin(const QString& host) {
    if (QThread::currentThread() == thread()) {
        Begin(host);
        return;
    }
    // host is captured by value for the queued call, because the worker's string may not outlive
    // it.
    QMetaObject::invokeMethod(
        this, [this, host] { Begin(host); }, Qt::QueuedConnection);
}

void TRolloutEvents::DeviceEnd(const TRolloutDevice& device, const THostUpgradeResult& result) {
    if (QThread::currentThread() == thread()) {
        End(device, result);
        return;
    }
    QMetaObject::invokeMethod(
        this, [this, device, result] { End(device, result); }, Qt::QueuedConnection);
}

std::optional<THostUpgradeResult> TRolloutEvents::EventResult(const TRolloutDevice& device,
                                                              const THostUpgradeResult& result) {
    THostUpgradeResult told = result;
    switch (device.State) {
    case TRolloutState::OfflineRetry:
        return std::nullopt;
    case TRolloutState::Verified:
        break;
    case TRolloutState::Failed:
    case TRolloutState::Offline:
        // Only Upgraded and Failed are rewritten. A device the rollout marks failed or offline is
        // told as Failed with the rollout's text, even when the upgrade itself reported success.
        // NotVerified and Cancelled keep their own state.
        if (told.State == THostUpgradeState::Upgraded || told.State == THostUpgradeState::Failed) {
            told.State = THostUpgradeState::Failed;
            told.Message = device.Text;
        }
        break;
    case TRolloutState::Cancelled:
        told.State = THostUpgradeState::Cancelled;
        told.Message = device.Text;
        break;
    default:
        break;
    }
    return told;
}

void TRolloutEvents::Begin(const QString& host) {
    // A host still muted from an earlier turn keeps one mute: the old one ends now.
    if (const auto it = m_tokens.constFind(host); it != m_tokens.cend())
        m_operations.End(*it, 0);
    m_tokens.insert(host, m_operations.Begin({host}));
}

void TRolloutEvents::End(const TRolloutDevice& device, const THostUpgradeResult& result) {
    const std::optional<THostUpgradeResult> told = EventResult(device, result);
    if (told)
        m_operations.FirmwareDone({device.Host, device.Name, device.ProductType}, *told);
    // Sent something: the device restarts (or may), so the mute lasts a while longer.
    const bool sent = result.Bytes > 0 || result.Step == TDeviceUpgradeStep::Sending ||
                      result.Step == TDeviceUpgradeStep::Restarting ||
                      result.Step == TDeviceUpgradeStep::Done;
    if (const auto it = m_tokens.constFind(device.Host); it != m_tokens.cend()) {
        m_operations.End(*it, sent ? TOperationEvents::kRestartGraceMs : 0);
        m_tokens.erase(it);
    }
}
