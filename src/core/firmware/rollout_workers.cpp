/*
 * Runs submitted jobs on a fixed set of threads that share one queue guarded by m_mutex and
 * signalled through m_wake. Each thread opens its own request manager once, then loops: it waits
 * for a job or the stop flag, takes the front job and runs it outside the lock. The destructor
 * raises the stop flag and joins every thread.
 */
#include "core/firmware/rollout_workers.h"

#include "core/common/error.h"
#include "core/snmp/oid_manager.h"

#include <memory>

TRolloutWorkers::TRolloutWorkers(int count, int snmpTimeoutMs) {
    m_threads.reserve(static_cast<size_t>(std::max(1, count)));
    // A count of zero or less still gives one thread, so Count() is at least 1.
    for (int i = 0; i < std::max(1, count); ++i)
        m_threads.emplace_back([this, snmpTimeoutMs] { Work(snmpTimeoutMs); });
}

TRolloutWorkers::~TRolloutWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void TRolloutWorkers::Submit(TJob job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void TRolloutWorkers::Work(int snmpTimeoutMs) {
    // The manager belongs to this thread alone (one Net-SNMP session per thread).
    std::unique_ptr<TOidManager> manager = std::make_unique<TOidManager>();
    QString openError;
    try {
        manager->Open();
        manager->SetTimeout(snmpTimeoutMs);
    } catch (const EError& e) {
        openError = e.Message();
        // A failed open does not end the thread: it still serves jobs, handing each one a null
        // manager and the reason.
        manager.reset();
    }
    for (;;) {
        TJob job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stop is checked before the queue, so a woken worker leaves even if jobs remain.
            if (m_stop)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        job(manager.get(), openError);
    }
}
