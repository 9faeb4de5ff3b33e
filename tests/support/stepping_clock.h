#pragma once
// A rollout clock for tests: it stands still until the rollout waits for a time, then jumps
// there (after a millisecond of real waiting, so that what is under way may report first).
// Waits without a time wait for real. Wall times count from `start`.
//
//   auto clock = std::make_shared<TestSupport::SteppingClock>(QDateTime(...));
//   TFleetRollout rollout(targets, settings, clock);   // retries after "5 minutes" at once

#include "core/firmware/rollout_clock.h"

#include <atomic>

namespace TestSupport {

class SteppingClock final : public TRolloutClock {
public:
    explicit SteppingClock(const QDateTime& start = QDateTime(QDate(2024, 5, 6), QTime(10, 0)))
        : m_start(start) {}

    qint64 Now() const override { return m_now.load(); }
    QDateTime WallTime(qint64 now) const override { return m_start.addMSecs(now); }
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              std::optional<qint64> deadline) override {
        if (!deadline) {
            wake.wait(lock);
            return;
        }
        if (wake.wait_for(lock, std::chrono::milliseconds(1)) == std::cv_status::timeout)
            Advance(*deadline);
    }
    // Moves the clock on to `to` (never back).
    void Advance(qint64 to) {
        qint64 now = m_now.load();
        while (now < to && !m_now.compare_exchange_weak(now, to)) {
        }
    }

private:
    QDateTime m_start;
    std::atomic<qint64> m_now{0};
};

} // namespace TestSupport
