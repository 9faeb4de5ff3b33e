#pragma once
// The workers of a fleet rollout: a fixed number of threads (the wave size), each with its own
// request manager, taking jobs from one queue. A device's upgrade blocks its worker (the TFTP
// transfer, the wait for the restart); a thousand devices still need only wave-size threads.

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TOidManager;

class TRolloutWorkers {
public:
    // `manager` is the worker's own, its time-out set; null when it could not be opened, and
    // `openError` says why.
    using TJob = std::function<void(TOidManager* manager, const QString& openError)>;

    TRolloutWorkers(int count, int snmpTimeoutMs);
    // Waits for the jobs under way; jobs not begun are dropped.
    ~TRolloutWorkers();
    TRolloutWorkers(const TRolloutWorkers&) = delete;
    TRolloutWorkers& operator=(const TRolloutWorkers&) = delete;

    void Submit(TJob job);
    int Count() const { return static_cast<int>(m_threads.size()); }

private:
    void Work(int snmpTimeoutMs);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<TJob> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};
