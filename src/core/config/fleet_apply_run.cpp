/*
 * Runs RunFleetApply on a worker thread and hands each result back to the owner's thread. The
 * worker's per-device callback queues the result in m_done under m_mutex and posts Deliver to this
 * object's event loop. Once the run returns, the worker sets m_ended under the same lock and posts
 * once more. Deliver drains the queue into m_results, records events when writing and calls the
 * callbacks. At the end it joins the thread and closes the operation-events token that Start
 * opened.
 */
#include "core/config/fleet_apply_run.h"

#include "core/events/operation_events.h"

TFleetApplyRun::TFleetApplyRun(TOidManagerFactory managers, QObject* parent)
    : QObject(parent), m_managers(std::move(managers)) {}

TFleetApplyRun::~TFleetApplyRun() {
    // Stop is set before the join so that devices not started yet are skipped. A token still open
    // means the end was never delivered, so it is closed here with no restart grace.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_events && m_token)
        m_events->End(m_token, 0);
}

bool TFleetApplyRun::Start(const QStringList& addresses, const TProfileFile& profile,
                           const TFleetApplyOptions& options, bool write) {
    if (m_busy)
        return false;
    CheckFleetApply(profile, options, static_cast<int>(addresses.size()));
    // Assigning to a joinable std::thread calls std::terminate, so a leftover thread is joined
    // before it is replaced.
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    m_write = write;
    m_reset = options.Reset;
    m_stop = false;
    m_ended = false;
    m_done.clear();
    // Sized to the address count so that Deliver can store each result at its index as it arrives,
    // in any order.
    m_results = QList<TFleetDeviceResult>(addresses.size());
    if (write && m_events)
        m_token = m_events->Begin(addresses);
    // The arguments are captured by value, so the caller's objects need not outlive the run; post
    // is taken by reference and lives until the lambda ends, after RunFleetApply.
    m_thread = std::thread([this, addresses, profile, options, write] {
        const auto post = [this] { QMetaObject::invokeMethod(this, [this] { Deliver(); }); };
        try {
            RunFleetApply(
                addresses, profile, options, write, m_managers,
                [this, &post](int index, const TFleetDeviceResult& result) {
                    {
                        std::lock_guard lock(m_mutex);
                        m_done.emplace_back(index, result);
                    }
                    post();
                },
                &m_stop);
        } catch (...) {
            // CheckFleetApply passed in Start: nothing else throws out of the run.
        }
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
        }
        post();
    });
    return true;
}

void TFleetApplyRun::Deliver() {
    std::deque<std::pair<int, TFleetDeviceResult>> done;
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        // The queue is swapped out under the lock so the callbacks run without holding it. The
        // worker sets m_ended only after its last result was queued, so when ended reads true the
        // swap holds every remaining result.
        done.swap(m_done);
        ended = m_ended;
    }
    // Several posts can be queued and one Deliver may drain them all; later ones find m_busy false
    // once the end was handled, and return.
    if (!m_busy)
        return;
    for (auto& [index, result] : done) {
        m_results[index] = result;
        if (m_write)
            Record(result);
        if (OnDeviceDone)
            OnDeviceDone(index, result);
    }
    if (!ended)
        return;
    m_thread.join();
    m_busy = false;
    if (m_events && m_token) {
        bool restarted = false;
        for (const TFleetDeviceResult& result : m_results)
            restarted = restarted || result.Restarted;
        // If any device restarted, its muting lasts kRestartGraceMs longer.
        m_events->End(m_token, restarted ? TOperationEvents::kRestartGraceMs : 0);
        m_token = 0;
    }
    if (OnFinished)
        OnFinished();
}

void TFleetApplyRun::Record(const TFleetDeviceResult& result) {
    if (!m_events)
        return;
    const THostRef host{result.Address, result.Host.DeviceName, result.Host.ProductType};
    switch (result.State) {
    case TFleetDeviceState::Matching:
        // Nothing was sent to it: nothing to record.
        return;
    case TFleetDeviceState::Written:
        m_events->ConfigStored(host, result.WrittenPages);
        if (!result.RestartError.isEmpty())
            m_events->ConfigFailed(host, QStringLiteral("restart: %1").arg(result.RestartError));
        return;
    default:
        m_events->ConfigFailed(
            host, QStringLiteral("%1: %2").arg(FleetDeviceStateName(result.State), result.Text));
    }
}
