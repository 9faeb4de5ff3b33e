#pragma once
// Time as a fleet rollout sees it. The pauses between waves and the retry times of offline
// devices wait on this clock, so that a test can hand the rollout a clock that jumps to the
// time waited for instead of waiting (tests/support/stepping_clock.h).

#include <QDateTime>
#include <QtGlobal>
#include <condition_variable>
#include <mutex>
#include <optional>

class TRolloutClock {
public:
    virtual ~TRolloutClock() = default;

    // Milliseconds on a clock that never goes back.
    virtual qint64 Now() const = 0;
    // The wall-clock time of a Now() value: the operator's texts and the report show it.
    virtual QDateTime WallTime(qint64 now) const = 0;
    // With `lock` held on the mutex of `wake`: waits until `wake` is notified or `deadline`
    // (a Now() value) has come; without a deadline until notified. May return early; the
    // caller looks again.
    virtual void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                      std::optional<qint64> deadline) = 0;
};

// The system's steady clock; wall times are counted from the wall time at its creation.
class TSystemRolloutClock final : public TRolloutClock {
public:
    TSystemRolloutClock();
    qint64 Now() const override;
    QDateTime WallTime(qint64 now) const override;
    void Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
              std::optional<qint64> deadline) override;

private:
    std::chrono::steady_clock::time_point m_origin;
    qint64 m_wallOrigin; // ms since the epoch at m_origin
};
