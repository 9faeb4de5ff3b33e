#pragma once
// A fleet apply (core/config/fleet_apply.h) off the owner's thread: the window starts it and
// goes on; each device's result and the end come back through the owner's event loop. When
// given the station's operation events, an apply mutes its devices while it runs (and the
// restart's while after a reset) and records an event per device: the pages written, or why
// nothing or only part was.

#include "core/config/fleet_apply.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TOperationEvents;

class TFleetApplyRun : public QObject {
public:
    explicit TFleetApplyRun(TOidManagerFactory managers, QObject* parent = nullptr);
    // Devices not started yet are not started; the run is waited for, its end not delivered.
    ~TFleetApplyRun() override;

    void SetOperationEvents(TOperationEvents* events) { m_events = events; }

    // CheckFleetApply (throws EError; nothing started), then the run on a thread of its own.
    // False while Busy.
    bool Start(const QStringList& addresses, const TProfileFile& profile,
               const TFleetApplyOptions& options, bool write);
    bool Busy() const { return m_busy; }
    // Devices not started yet are not started (they end as Failed, "not started").
    void Stop() { m_stop = true; }

    // Filled in as devices end (address order); complete once OnFinished was called.
    const QList<TFleetDeviceResult>& Results() const { return m_results; }

    // On this object's thread.
    std::function<void(int index, const TFleetDeviceResult& result)> OnDeviceDone;
    std::function<void()> OnFinished;

private:
    void Deliver();
    void Record(const TFleetDeviceResult& result);

    TOidManagerFactory m_managers;
    TOperationEvents* m_events = nullptr;
    std::thread m_thread;
    bool m_busy = false;
    bool m_write = false;
    bool m_reset = false;
    quint64 m_token = 0;
    QList<TFleetDeviceResult> m_results;
    std::atomic<bool> m_stop{false};

    // Handed over from the run's thread.
    std::mutex m_mutex;
    std::deque<std::pair<int, TFleetDeviceResult>> m_done;
    bool m_ended = false;
};
