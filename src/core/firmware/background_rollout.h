#pragma once
// A TFleetRollout driven from a window without the window's thread ever waiting on a device:
// Run goes to a thread of its own, and what the rollout reports comes back to the owner's
// thread in one hand-over per turn of its event loop: the devices that changed (only their
// latest copy) into the table model, the latest status, and at the end the result.
//
//   TBackgroundRollout task(targets, settings);
//   view->setModel(&task.Model());
//   connect(&task, &TBackgroundRollout::StatusChanged, ...);   // task.Status()
//   connect(&task, &TBackgroundRollout::Finished, ...);        // task.Result()
//   task.Start(image, fileName, reportPath);
//   task.Pause(); task.Resume(); task.Cancel();
//   task.RetryFailed(); task.Start(...);                       // after Finished
//
// Only `this` goes through Qt's queue; the data goes through a mutex.

#include "core/firmware/fleet_rollout.h"
#include "core/firmware/rollout_table_model.h"

#include <QObject>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

class TBackgroundRollout : public QObject {
    Q_OBJECT
public:
    TBackgroundRollout(const std::vector<TRolloutTarget>& targets, const TRolloutSettings& settings,
                       QObject* parent = nullptr);
    // Cancels a rollout under way and waits for it to end (devices being sent the image get
    // a TFTP ERROR; a verification wait ends at once).
    ~TBackgroundRollout() override;

    TRolloutTableModel& Model() { return m_model; }
    // Before Start: its callbacks OnDeviceBegin/OnDeviceEnd are free for the events.
    TFleetRollout& Rollout() { return m_rollout; }

    // False, and nothing done, while a rollout runs.
    bool Start(const QByteArray& image, const QString& fileName, const QString& reportPath);
    // From Start until Finished has been emitted.
    bool Running() const { return m_running; }
    const TRolloutStatus& Status() const { return m_status; }
    // The last rollout's, after Finished.
    const std::optional<TRolloutResult>& Result() const { return m_result; }

    void Pause() { m_rollout.Pause(); }
    void Resume() { m_rollout.Resume(); }
    bool Paused() const { return m_rollout.Paused(); }
    void Cancel() { m_rollout.Cancel(); }
    // Failed, offline, cancelled and devices not started wait again; how many. Not while
    // running.
    int RetryFailed();

signals:
    void StatusChanged();
    void Finished();

private:
    // On the owner's thread: what the worker left.
    void HandOver();
    // On any thread, m_mutex held: a hand-over is asked for unless one is pending.
    void Post();
    void Join();

    TRolloutTableModel m_model;
    TFleetRollout m_rollout;
    std::thread m_thread;
    bool m_running = false;
    TRolloutStatus m_status;
    std::optional<TRolloutResult> m_result;

    std::mutex m_mutex; // guards what follows
    std::map<int, TRolloutDevice> m_changed;
    std::optional<TRolloutStatus> m_newStatus;
    std::optional<TRolloutResult> m_newResult;
    bool m_posted = false;
};
