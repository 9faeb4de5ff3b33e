/*
 * Decides a rollout pass step by step for a caller that owns the devices: BeginPass once, then
 * Next repeatedly, and Ended for each device of the wave that Next started. The devices, settings
 * and clock are held by reference, and the scheduler changes the devices' state, times and
 * counters in place. m_inFlight counts the devices of the current wave that have not ended. While
 * it is above zero, Next only answers WaitForDevices, so waves never overlap. Failures are counted
 * in Ended, and the stop they cause is acted on in the next Next.
 */
#include "core/firmware/rollout_scheduler.h"

#include "core/firmware/rollout_order.h"

#include <algorithm>

TRolloutScheduler::TRolloutScheduler(std::vector<TRolloutDevice>& devices,
                                     const TRolloutSettings& settings, const TRolloutClock& clock)
    : m_devices(devices), m_settings(settings), m_clock(clock) {}

void TRolloutScheduler::BeginPass() {
    // Partner and FarEnd are read as they stand and are not set here, so pairing must already have
    // been done.
    m_order = RolloutOrder(m_devices);
    int verifiedCanaries = 0;
    for (const TRolloutDevice& d : m_devices) {
        if (d.Wave == TRolloutDevice::kCanaryWave && d.State == TRolloutState::Verified)
            ++verifiedCanaries;
        // m_wave keeps the highest wave of any earlier pass, so wave numbers go on from there.
        m_wave = std::max(m_wave, d.Wave);
    }
    m_inFlight = 0;
    m_lastWaveEnd = -1;
    m_canaryFailures = 0;
    m_failures = 0;
    m_allowance = -1;
    m_firstCanaryFailure.clear();
    m_stopReason.clear();
    m_cancelled = false;
    m_phase = TPhase::Canaries;
    // Canaries verified in an earlier pass count, and a setting of 0 or less goes straight to the
    // waves.
    if (verifiedCanaries >= m_settings.Canaries)
        EnterWaves();
}

void TRolloutScheduler::EnterWaves() {
    m_phase = TPhase::Waves;
    int remaining = 0;
    for (const TRolloutDevice& d : m_devices)
        if (d.State == TRolloutState::Waiting || d.State == TRolloutState::OfflineRetry)
            ++remaining;
    // The allowance counts the devices still to go when the canaries end. For example, 45
    // remaining with no MaxFailures gives 4, so the fifth failure stops the rollout.
    m_allowance = m_settings.WaveFailureAllowance(remaining);
}

qint64 TRolloutScheduler::NextRetry() const {
    qint64 next = -1;
    for (const TRolloutDevice& d : m_devices)
        if (d.State == TRolloutState::OfflineRetry && (next < 0 || d.RetryAt < next))
            next = d.RetryAt;
    return next;
}

bool TRolloutScheduler::MayStart(int index, const std::vector<int>& chosen) {
    const TRolloutDevice& d = Device(index);
    if (d.Partner < 0)
        return true;
    // The two ends of a link are never under way together.
    if (std::find(chosen.begin(), chosen.end(), d.Partner) != chosen.end())
        return false;
    const TRolloutDevice& partner = Device(d.Partner);
    if (partner.InFlight())
        return false;
    // A near end waits until its far end had its turn.
    return d.FarEnd || partner.State != TRolloutState::Waiting;
}

std::vector<int> TRolloutScheduler::Eligible(int limit) {
    std::vector<int> chosen;
    const qint64 now = m_clock.Now();
    // Two passes over m_order take due retries first, then waiting devices. The limit is checked
    // before each candidate, and a device cannot be picked twice because its state matches only
    // one pass.
    for (const bool retries : {true, false})
        for (int index : m_order) {
            if (static_cast<int>(chosen.size()) >= limit)
                return chosen;
            const TRolloutDevice& d = Device(index);
            const bool wanted = retries ? d.State == TRolloutState::OfflineRetry && d.RetryAt <= now
                                        : d.State == TRolloutState::Waiting;
            if (wanted && MayStart(index, chosen))
                chosen.push_back(index);
        }
    return chosen;
}

TRolloutScheduler::TDecision TRolloutScheduler::StartWave(std::vector<int> devices) {
    const bool canaries = m_phase == TPhase::Canaries;
    // Canary waves all share kCanaryWave. Later waves count up from 1 and carry on from any
    // earlier pass.
    m_wave = canaries ? TRolloutDevice::kCanaryWave : std::max(m_wave, 0) + 1;
    const qint64 now = m_clock.Now();
    const QDateTime wall = m_clock.WallTime(now);
    for (int index : devices) {
        TRolloutDevice& d = Device(index);
        d.Wave = m_wave;
        d.Text.clear();
        ++d.Tries;
        d.StartedAt = now;
        d.Started = wall;
        d.EndedAt = -1;
        d.Ended = {};
        d.RetryAt = -1;
        d.RetryTime = {};
        EnterState(d, canaries ? TRolloutState::Canary : TRolloutState::Starting, wall);
    }
    // This assignment replaces the count rather than adding to it, which is correct only because
    // Next starts a wave when nothing is in flight.
    m_inFlight = static_cast<int>(devices.size());
    TDecision decision;
    decision.Kind = TDecision::StartWave;
    decision.Devices = std::move(devices);
    return decision;
}

void TRolloutScheduler::Stop(const QString& reason) {
    // Only the first reason is kept, so later failures do not change the message.
    if (m_stopReason.isEmpty())
        m_stopReason = reason;
}

// Also ends a pass that simply ran out of devices. The empty TDecision it returns is Done.
TRolloutScheduler::TDecision TRolloutScheduler::Finish() {
    const QDateTime wall = m_clock.WallTime(m_clock.Now());
    for (TRolloutDevice& d : m_devices) {
        if (d.State == TRolloutState::Waiting) {
            EnterState(d, TRolloutState::NotStarted, wall);
        } else if (d.State == TRolloutState::OfflineRetry) {
            d.Text = m_cancelled ? QStringLiteral("not tried again: the rollout was cancelled")
                                 : QStringLiteral("not tried again: the rollout stopped");
            EnterState(d, TRolloutState::Offline, wall);
        }
    }
    return {};
}

TRolloutScheduler::TDecision TRolloutScheduler::Next() {
    if (m_inFlight > 0)
        return {TDecision::WaitForDevices, {}, -1, false};
    if (m_cancelled || Stopped())
        return Finish();
    const qint64 now = m_clock.Now();

    if (m_phase == TPhase::Canaries) {
        // When the canary wave has ended, even one failed canary stops the rollout. Ended stops it
        // sooner only when failures pass CanaryMaxFailures.
        if (m_canaryFailures > 0) {
            Stop(m_canaryFailures == 1
                     ? QStringLiteral("Stopped: the canary %1.").arg(m_firstCanaryFailure)
                     : QStringLiteral("Stopped: %1 canaries failed, the first %2.")
                           .arg(m_canaryFailures)
                           .arg(m_firstCanaryFailure));
            return Finish();
        }
        int verified = 0;
        for (const TRolloutDevice& d : m_devices)
            if (d.Wave == TRolloutDevice::kCanaryWave && d.State == TRolloutState::Verified)
                ++verified;
        const int needed = m_settings.Canaries - verified;
        if (needed > 0) {
            if (m_paused)
                return {TDecision::WaitForDevices, {}, -1, false};
            // With Canaries 3, WaveSize 2 and 1 already verified, needed is 2, so up to 2 devices
            // are chosen.
            std::vector<int> wave = Eligible(std::min(needed, std::max(1, m_settings.WaveSize)));
            if (!wave.empty()) {
                // m_lastWaveEnd is -1 at the start of a pass, so the first wave has no pause.
                if (m_lastWaveEnd >= 0 && now < m_lastWaveEnd + m_settings.WavePauseMs)
                    return {TDecision::WaitUntil, {}, m_lastWaveEnd + m_settings.WavePauseMs, true};
                return StartWave(std::move(wave));
            }
            // No device answers for now: the canaries wait for the next retry. When nothing
            // is left to try, the waves find nothing either.
            if (const qint64 retry = NextRetry(); retry >= 0)
                return {TDecision::WaitUntil, {}, retry, false};
        }
        // This point is reached with enough verified canaries, or with nothing left to start or
        // retry.
        EnterWaves();
    }

    if (m_paused)
        return {TDecision::WaitForDevices, {}, -1, false};
    std::vector<int> wave = Eligible(std::max(1, m_settings.WaveSize));
    if (!wave.empty()) {
        if (m_lastWaveEnd >= 0 && now < m_lastWaveEnd + m_settings.WavePauseMs)
            return {TDecision::WaitUntil, {}, m_lastWaveEnd + m_settings.WavePauseMs, true};
        return StartWave(std::move(wave));
    }
    if (const qint64 retry = NextRetry(); retry >= 0)
        return {TDecision::WaitUntil, {}, retry, false};
    // With nothing eligible and no retry pending, the pass ends.
    return Finish();
}

void TRolloutScheduler::Ended(int index, TRolloutState outcome, const QString& text) {
    TRolloutDevice& d = Device(index);
    const qint64 now = m_clock.Now();
    const QDateTime wall = m_clock.WallTime(now);
    d.EndedAt = now;
    d.Ended = wall;
    d.Text = text;
    if (outcome == kNoAnswer) {
        // Retries counts further tries, so Retries 2 gives three tries. The third no-answer gives
        // Offline with "no answer in 3 tries". After Cancel, a no-answer is final at once.
        if (d.Tries <= m_settings.Retries && !m_cancelled) {
            d.RetryAt = now + m_settings.RetryIntervalMs;
            d.RetryTime = m_clock.WallTime(d.RetryAt);
            EnterState(d, TRolloutState::OfflineRetry, wall);
        } else {
            d.Text = d.Tries == 1 ? QStringLiteral("no answer")
                                  : QStringLiteral("no answer in %1 tries").arg(d.Tries);
            EnterState(d, TRolloutState::Offline, wall);
        }
    } else {
        EnterState(d, outcome, wall);
    }
    if (outcome == TRolloutState::Failed) {
        const QString what = QStringLiteral("%1 failed (%2)").arg(d.Host, text);
        if (d.Wave == TRolloutDevice::kCanaryWave) {
            if (++m_canaryFailures == 1)
                m_firstCanaryFailure = what;
            if (m_canaryFailures > m_settings.CanaryMaxFailures)
                Stop(QStringLiteral("Stopped: %1 canaries failed (more than %2), the first %3.")
                         .arg(m_canaryFailures)
                         .arg(m_settings.CanaryMaxFailures)
                         .arg(m_firstCanaryFailure));
        } else if (++m_failures > m_allowance) {
            Stop(QStringLiteral("Stopped: %1 failed after the canaries (more than %2), the last "
                                "%3.")
                     .arg(m_failures == 1 ? QStringLiteral("1 device")
                                          : QStringLiteral("%1 devices").arg(m_failures))
                     .arg(m_allowance)
                     .arg(what));
        }
    }
    // The guard keeps a stray Ended from driving the count below zero. The time of the last end
    // starts the pause before the next wave.
    if (m_inFlight > 0 && --m_inFlight == 0)
        m_lastWaveEnd = now;
}
