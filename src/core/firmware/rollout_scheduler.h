#pragma once
// The decisions of a fleet rollout, without threads or a network: which devices go next, when
// the rollout waits, when it stops. The run object (TFleetRollout) asks Next() whenever a
// device ended or a wait is over, starts the waves it is given and reports each device's end;
// a test does the same with made-up outcomes.
//
// - Canaries first: a wave of canaries (at most WaveSize), then another until Canaries of them
//   are verified. A canary that did not answer is no verdict on the image: it waits for its
//   retry like any device, and the next device stands in for it. When a canary fails, the
//   canaries under way end and the rollout stops: no other device is started.
// - Then waves of WaveSize devices, one after the other: a wave starts when every device of
//   the one before has ended and WavePauseMs have passed. Devices whose retry is due go first.
// - A device that did not answer before anything was sent to it is tried again after
//   RetryIntervalMs, Retries times; then it is offline.
// - The stop rule: more than CanaryMaxFailures failed canaries, or more than
//   WaveFailureAllowance(devices after the canaries) failed devices after them, stop the
//   rollout: the devices under way end, no other starts.
// - The two ends of a bridge link are never under way together, and the far end goes first
//   (the order of RolloutOrder; a near end waits while its far end has not had its turn).
// - Pause: no wave starts until Resume. Cancel: no device starts any more.
// Devices that never had their turn in a stopped or cancelled rollout end NotStarted;
// those waiting for a retry end Offline.

#include "core/firmware/rollout_clock.h"
#include "core/firmware/rollout_device.h"
#include "core/firmware/rollout_settings.h"

#include <QString>
#include <vector>

class TRolloutScheduler {
public:
    struct TDecision {
        enum TKind {
            StartWave,      // start Devices (they are Canary or Starting already)
            WaitUntil,      // nothing to start before Until (a Now() value), or a command
            WaitForDevices, // devices are under way (or the rollout is paused): wait for them
            Done,           // the pass is over: every device has a final state
        };
        TKind Kind = Done;
        std::vector<int> Devices;
        qint64 Until = -1;
        bool BetweenWaves = false; // WaitUntil: the pause between waves (else a retry)
    };
    enum class TPhase { Canaries, Waves };

    TRolloutScheduler(std::vector<TRolloutDevice>& devices, const TRolloutSettings& settings,
                      const TRolloutClock& clock);

    // A pass over the devices that wait (the first, or the one after RetryFailed): their
    // order (Partner and FarEnd set), canaries while fewer than Canaries are verified, the
    // stop rule counted afresh.
    void BeginPass();
    TDecision Next();

    // The device did not answer before anything was sent (not a failure: it is retried).
    static constexpr TRolloutState kNoAnswer = TRolloutState::OfflineRetry;
    // A device of the wave under way ended: Verified, Failed, kNoAnswer, Skipped or Cancelled,
    // with the text that says why. Its other fields (versions, bytes) are the caller's.
    void Ended(int index, TRolloutState outcome, const QString& text);

    void SetPaused(bool paused) { m_paused = paused; }
    bool Paused() const { return m_paused; }
    // No device starts any more; those under way are the caller's to cancel.
    void Cancel() { m_cancelled = true; }
    bool Cancelled() const { return m_cancelled; }

    TPhase Phase() const { return m_phase; }
    int WaveNumber() const { return m_wave; } // of the last wave started; 0: the canaries
    bool Stopped() const { return !m_stopReason.isEmpty(); }
    // "Stopped: ..." once the stop rule or a canary stopped the rollout.
    const QString& StopReason() const { return m_stopReason; }
    int InFlight() const { return m_inFlight; }
    // How many failures after the canaries the stop rule allows in this pass (-1 before).
    int Allowance() const { return m_allowance; }

private:
    TRolloutDevice& Device(int index) { return m_devices[static_cast<size_t>(index)]; }
    // Up to `limit` devices that may start now, in order: due retries first.
    std::vector<int> Eligible(int limit);
    bool MayStart(int index, const std::vector<int>& chosen);
    // The earliest retry time still to come, -1 when none.
    qint64 NextRetry() const;
    TDecision StartWave(std::vector<int> devices);
    void Stop(const QString& reason);
    // Stopped or cancelled: the devices still to go get their final state.
    TDecision Finish();
    void EnterWaves();

    std::vector<TRolloutDevice>& m_devices;
    const TRolloutSettings& m_settings;
    const TRolloutClock& m_clock;
    std::vector<int> m_order;
    TPhase m_phase = TPhase::Canaries;
    int m_wave = -1;
    int m_inFlight = 0;
    qint64 m_lastWaveEnd = -1;
    int m_canaryFailures = 0;
    int m_failures = 0; // after the canaries
    int m_allowance = -1;
    QString m_firstCanaryFailure;
    QString m_stopReason;
    bool m_paused = false;
    bool m_cancelled = false;
};
