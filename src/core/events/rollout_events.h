#pragma once
// A fleet rollout as events: each device is muted from the moment something is about to be
// sent to it until a while after its turn (its restart is expected), and each device's result
// is an event (firmware upgraded, not verified, failed). The rollout calls back on its worker
// threads; this object hands every call to the thread it lives on, the events engine's.
//
//   TRolloutEvents events(station.Operations());   // on the engine's thread
//   events.Attach(rollout);                        // before rollout.Run()
//
// A turn that found the device silent before anything was sent is no result yet (it is tried
// again): its mute ends at once and no event is raised until its last try.

#include "core/events/operation_events.h"
#include "core/firmware/device_upgrade.h"
#include "core/firmware/rollout_device.h"

#include <QHash>
#include <QObject>

class TFleetRollout;

class TRolloutEvents : public QObject {
    Q_OBJECT
public:
    explicit TRolloutEvents(TOperationEvents& operations, QObject* parent = nullptr);

    // Sets the rollout's OnDeviceBegin and OnDeviceEnd (chaining those it had).
    void Attach(TFleetRollout& rollout);

    // From any thread.
    void DeviceBegin(const QString& host);
    void DeviceEnd(const TRolloutDevice& device, const THostUpgradeResult& result);

    // The result as the events tell it: a device that came back with its old version failed;
    // one found offline ends with the rollout's text. Nothing when it waits for another try.
    static std::optional<THostUpgradeResult> EventResult(const TRolloutDevice& device,
                                                         const THostUpgradeResult& result);

private:
    void Begin(const QString& host);
    void End(const TRolloutDevice& device, const THostUpgradeResult& result);

    TOperationEvents& m_operations;
    QHash<QString, quint64> m_tokens; // host -> its mute, on this object's thread
};
