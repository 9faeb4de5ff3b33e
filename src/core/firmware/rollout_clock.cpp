/*
 * A millisecond clock that starts near 0 at construction, plus a condition-variable wait against
 * it. Now and Wait share the steady origin, so a deadline taken from Now() maps back to a steady
 * time point.
 */
#include "core/firmware/rollout_clock.h"

TSystemRolloutClock::TSystemRolloutClock()
    : m_origin(std::chrono::steady_clock::now()),
      m_wallOrigin(QDateTime::currentMSecsSinceEpoch()) {}

qint64 TSystemRolloutClock::Now() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 m_origin)
        .count();
}

// The wall origin is captured at the same moment, so Now() 90000 maps to creation time plus 90 s,
// whatever the system clock did since.
QDateTime TSystemRolloutClock::WallTime(qint64 now) const {
    return QDateTime::fromMSecsSinceEpoch(m_wallOrigin + now);
}

void TSystemRolloutClock::Wait(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                               std::optional<qint64> deadline) {
    if (!deadline) {
        wake.wait(lock);
        return;
    }
    wake.wait_until(lock, m_origin + std::chrono::milliseconds(*deadline));
}
