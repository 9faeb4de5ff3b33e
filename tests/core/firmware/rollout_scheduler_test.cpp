// The decisions of a fleet rollout without a network: canaries, waves, the stop rule,
// retries, the two ends of a bridge link, pause and cancel.

#include "core/firmware/rollout_order.h"
#include "core/firmware/rollout_scheduler.h"
#include "core/snmp/mib.h"
#include "support/stepping_clock.h"

#include <gtest/gtest.h>

using TDecision = TRolloutScheduler::TDecision;

namespace {

// The scheduler is built over this fixture's device list, settings and clock. The tests read
// states back from m_devices after each call, so the scheduler changes that vector in place.
class RolloutScheduler : public ::testing::Test {
protected:
    // Clears any earlier list so one test can build several fleets. Device i gets host 10.0.0.(i +
    // 1).
    void Devices(int count, uint8_t type = ptLX310) {
        m_devices.clear();
        for (int i = 0; i < count; ++i) {
            TRolloutDevice d;
            d.Host = QStringLiteral("10.0.0.%1").arg(i + 1);
            d.ProductType = type;
            m_devices.push_back(d);
        }
    }

    // Replaces any earlier scheduler. Bridge partners are set after the scheduler is made but
    // before BeginPass, so the pass already sees which ends are linked and which is the far end.
    TRolloutScheduler& Begin() {
        m_scheduler = std::make_unique<TRolloutScheduler>(m_devices, m_settings, m_clock);
        PairBridges(m_devices);
        m_scheduler->BeginPass();
        return *m_scheduler;
    }

    // Starts the next wave and expects these devices in it.
    void ExpectWave(const std::vector<int>& devices) {
        // The ASSERT leaves only this helper; the test goes on and reports the mismatch.
        const TDecision d = m_scheduler->Next();
        ASSERT_EQ(d.Kind, TDecision::StartWave);
        EXPECT_EQ(d.Devices, devices);
    }

    // Reports each listed device as ended with the same outcome and text, in the order given.
    void EndAll(const std::vector<int>& devices, TRolloutState outcome = TRolloutState::Verified,
                const QString& text = {}) {
        for (int i : devices)
            m_scheduler->Ended(i, outcome, text);
    }

    TRolloutState State(int i) const { return m_devices[static_cast<size_t>(i)].State; }

    TRolloutSettings m_settings;
    TestSupport::SteppingClock m_clock;
    std::vector<TRolloutDevice> m_devices;
    std::unique_ptr<TRolloutScheduler> m_scheduler;
};

} // namespace

// With default settings device 0 is the only canary. While it is under way Next waits. Its failure
// ends the rollout at once, and the stop reason quotes its host and text. No other device is
// started or tried.
TEST_F(RolloutScheduler, AFailedCanaryStopsTheRolloutAndNothingElseStarts) {
    Devices(10);
    Begin();
    ExpectWave({0});
    EXPECT_EQ(State(0), TRolloutState::Canary);
    EXPECT_EQ(RolloutWaveText(m_devices[0]), "canary");
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::WaitForDevices);
    m_scheduler->Ended(0, TRolloutState::Failed, QStringLiteral("not verified: no answer"));
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
    EXPECT_TRUE(m_scheduler->Stopped());
    EXPECT_EQ(m_scheduler->StopReason(),
              "Stopped: the canary 10.0.0.1 failed (not verified: no answer).");
    for (int i = 1; i < 10; ++i) {
        EXPECT_EQ(State(i), TRolloutState::NotStarted) << i;
        EXPECT_EQ(m_devices[static_cast<size_t>(i)].Tries, 0);
    }
}

// Two canaries, waves of four and a 30 s pause. Waves open only when both canaries are verified.
// The pause ends at the last canary's end plus WavePauseMs, 1000 + 30000 = 31000. Wave numbers
// count from 1 after the canaries, and the 10 devices left split into waves of 4, 4 and 2.
TEST_F(RolloutScheduler, WavesStartOnlyAfterEveryCanaryIsVerifiedAndPauseBetween) {
    Devices(12);
    m_settings.Canaries = 2;
    m_settings.WaveSize = 4;
    m_settings.WavePauseMs = 30000;
    Begin();
    ExpectWave({0, 1});
    m_scheduler->Ended(0, TRolloutState::Verified, {});
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::WaitForDevices); // the other canary
    m_clock.Advance(1000);
    m_scheduler->Ended(1, TRolloutState::Verified, {});
    TDecision pause = m_scheduler->Next();
    ASSERT_EQ(pause.Kind, TDecision::WaitUntil);
    EXPECT_TRUE(pause.BetweenWaves);
    EXPECT_EQ(pause.Until, 31000);
    m_clock.Advance(31000);
    ExpectWave({2, 3, 4, 5});
    EXPECT_EQ(m_devices[2].Wave, 1);
    EXPECT_EQ(State(2), TRolloutState::Starting);
    EndAll({2, 3, 4, 5});
    m_clock.Advance(61000);
    ExpectWave({6, 7, 8, 9});
    EndAll({6, 7, 8, 9});
    m_clock.Advance(91000);
    ExpectWave({10, 11});
    EXPECT_EQ(m_devices[10].Wave, 3);
    EndAll({10, 11});
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
    EXPECT_FALSE(m_scheduler->Stopped());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(State(i), TRolloutState::Verified);
}

// More failures after the canaries than the rule allows stop the rollout once the wave
// under way has ended; exactly as many go on.
TEST_F(RolloutScheduler, TheStopRuleCountsFailuresAfterTheCanaries) {
    // MaxFailures unset means 10 % of the devices after the canary, rounded down. With 20 after
    // it, 2 failures are allowed and 3 stop the rollout. With 10, 1 is allowed. With 9, 0.9 gives
    // 0, so 1 failure stops it. A set MaxFailures is used as it stands.
    struct TCase {
        int Devices;
        std::optional<int> MaxFailures;
        int Failures; // in the first wave
        bool Stops;
    };
    const TCase cases[] = {
        {21, std::nullopt, 2, false}, // 10 % of the 20 after the canary: 2
        {21, std::nullopt, 3, true},
        {11, std::nullopt, 1, false},
        {10, std::nullopt, 1, true},
        {21, 0, 1, true},
        {21, 5, 5, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Devices << " devices, " << c.Failures << " failures");
        Devices(c.Devices);
        // A wave of 30 holds every device left, so all the failures fall in the one wave after the
        // canary.
        m_settings.WaveSize = 30;
        m_settings.MaxFailures = c.MaxFailures;
        Begin();
        ExpectWave({0});
        m_scheduler->Ended(0, TRolloutState::Verified, {});
        TDecision wave = m_scheduler->Next();
        ASSERT_EQ(wave.Kind, TDecision::StartWave);
        for (size_t i = 0; i < wave.Devices.size(); ++i)
            m_scheduler->Ended(wave.Devices[i],
                               static_cast<int>(i) < c.Failures ? TRolloutState::Failed
                                                                : TRolloutState::Verified,
                               QStringLiteral("transfer: Timeout"));
        EXPECT_EQ(m_scheduler->Stopped(), c.Stops);
        // Next says Done either way: a stopped rollout starts nothing more, and otherwise every
        // device has ended.
        EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
    }
}

// With no canaries, failures count from the first wave. With MaxFailures 0 the first failure stops
// the rollout at once, yet device 1, already under way, is waited for and keeps its own outcome.
TEST_F(RolloutScheduler, TheStopRuleLetsTheWaveUnderWayEndAndStartsNoOther) {
    Devices(6);
    m_settings.Canaries = 0;
    m_settings.WaveSize = 2;
    m_settings.MaxFailures = 0;
    Begin();
    ExpectWave({0, 1});
    m_scheduler->Ended(0, TRolloutState::Failed, QStringLiteral("transfer: Timeout"));
    EXPECT_TRUE(m_scheduler->Stopped());
    EXPECT_EQ(m_scheduler->StopReason(),
              "Stopped: 1 device failed after the canaries (more than 0), the last 10.0.0.1 "
              "failed (transfer: Timeout).");
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::WaitForDevices); // device 1 ends first
    m_scheduler->Ended(1, TRolloutState::Verified, {});
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
    EXPECT_EQ(State(1), TRolloutState::Verified);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(State(i), TRolloutState::NotStarted);
}

// A device that did not answer is tried again after the interval, Retries times; a canary
// that did not answer is replaced by the next device.
TEST_F(RolloutScheduler, OfflineDevicesAreTriedAgainAndThenGivenUp) {
    // Retries 2 gives three tries in all. kNoAnswer puts a device in OfflineRetry with RetryAt at
    // now plus RetryIntervalMs: 0 + 300000. A no-answer canary is replaced by the next device.
    // Next waits until RetryAt only once nothing else is left to start.
    Devices(3);
    m_settings.Retries = 2;
    m_settings.RetryIntervalMs = 300000;
    m_settings.WaveSize = 8;
    Begin();
    ExpectWave({0});
    m_scheduler->Ended(0, TRolloutScheduler::kNoAnswer, QStringLiteral("no answer"));
    EXPECT_EQ(State(0), TRolloutState::OfflineRetry);
    EXPECT_EQ(m_devices[0].RetryAt, 300000);
    // 300000 ms is five minutes after the clock's start, shown as 10:05.
    EXPECT_EQ(RolloutStateText(m_devices[0]), "offline: will retry at 10:05");
    ExpectWave({1}); // stands in as the canary
    EXPECT_EQ(State(1), TRolloutState::Canary);
    m_scheduler->Ended(1, TRolloutState::Verified, {});
    ExpectWave({2}); // device 0 is not due yet
    m_scheduler->Ended(2, TRolloutState::Verified, {});
    TDecision wait = m_scheduler->Next();
    ASSERT_EQ(wait.Kind, TDecision::WaitUntil);
    // BetweenWaves false marks a wait for a retry, not the pause between waves.
    EXPECT_FALSE(wait.BetweenWaves);
    EXPECT_EQ(wait.Until, 300000);
    m_clock.Advance(300000);
    ExpectWave({0});
    EXPECT_EQ(m_devices[0].Tries, 2);
    m_scheduler->Ended(0, TRolloutScheduler::kNoAnswer, QStringLiteral("no answer"));
    m_clock.Advance(600000);
    ExpectWave({0});
    m_scheduler->Ended(0, TRolloutScheduler::kNoAnswer, QStringLiteral("no answer"));
    EXPECT_EQ(State(0), TRolloutState::Offline);
    EXPECT_EQ(RolloutStateText(m_devices[0]), "offline: no answer in 3 tries");
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
}

// Devices 0 and 2 name each other's MAC. Device 2's answer time of 25000 µs against 300 µs makes
// it the far end, so it comes first in the order. A wave of 8 could hold all four, but the near
// end still waits for a wave of its own.
TEST_F(RolloutScheduler, TheFarEndOfABridgeLinkGoesFirstAndNeverBesideTheNearEnd) {
    Devices(4, ptBridge);
    // 0 and 2 are the two ends of a link; 2 answers later: it is the far end.
    m_devices[0].Mac = QStringLiteral("0000000000a0");
    m_devices[0].PeerMac = QStringLiteral("0000000000a2");
    m_devices[0].RoundTripUs = 300;
    m_devices[2].Mac = QStringLiteral("0000000000a2");
    m_devices[2].PeerMac = QStringLiteral("0000000000a0");
    m_devices[2].RoundTripUs = 25000;
    m_settings.Canaries = 0;
    m_settings.WaveSize = 8;
    Begin();
    EXPECT_EQ(m_devices[0].Partner, 2);
    EXPECT_TRUE(m_devices[2].FarEnd);
    EXPECT_FALSE(m_devices[0].FarEnd);
    EXPECT_EQ(RolloutOrder(m_devices), (std::vector<int>{2, 0, 1, 3}));
    ExpectWave({2, 1, 3}); // the near end waits for a wave of its own
    EndAll({2, 1, 3});
    ExpectWave({0});
    EndAll({0});
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
}

// A pause set while the canary is under way holds the next wave even after the canary is verified.
// Cancel turns the device waiting to retry into Offline with a text, and waits for device 2, which
// is under way. The devices not yet started stay NotStarted.
TEST_F(RolloutScheduler, PauseHoldsTheNextWaveAndCancelEndsEverythingNotUnderWay) {
    Devices(5);
    m_settings.Canaries = 1;
    m_settings.WaveSize = 2;
    m_settings.RetryIntervalMs = 1000;
    Begin();
    ExpectWave({0});
    m_scheduler->SetPaused(true);
    m_scheduler->Ended(0, TRolloutState::Verified, {});
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::WaitForDevices);
    m_scheduler->SetPaused(false);
    ExpectWave({1, 2});
    m_scheduler->Ended(1, TRolloutScheduler::kNoAnswer, QStringLiteral("no answer"));
    m_scheduler->Cancel();
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::WaitForDevices); // device 2 is under way
    m_scheduler->Ended(2, TRolloutState::Cancelled, QStringLiteral("during its transfer"));
    EXPECT_EQ(m_scheduler->Next().Kind, TDecision::Done);
    EXPECT_EQ(State(1), TRolloutState::Offline);
    EXPECT_EQ(m_devices[1].Text, "not tried again: the rollout was cancelled");
    EXPECT_EQ(RolloutStateText(m_devices[2]), "cancelled: during its transfer");
    EXPECT_EQ(State(3), TRolloutState::NotStarted);
    EXPECT_EQ(State(4), TRolloutState::NotStarted);
}

// A canary verified in an earlier pass lets this pass go straight to waves. Device 1, still
// Waiting from wave 1, is started again with device 2, and the new wave takes the number after the
// highest earlier one: 2.
TEST_F(RolloutScheduler, NoCanaryWhenOneWasVerifiedInAnEarlierPass) {
    Devices(3);
    m_devices[0].State = TRolloutState::Verified;
    m_devices[0].Wave = TRolloutDevice::kCanaryWave;
    m_devices[1].State = TRolloutState::Waiting;
    m_devices[1].Wave = 1;
    Begin();
    EXPECT_EQ(m_scheduler->Phase(), TRolloutScheduler::TPhase::Waves);
    ExpectWave({1, 2});
    EXPECT_EQ(m_devices[1].Wave, 2); // numbering goes on
}

TEST(RolloutOrder, BridgesArePairedByTheirPeerMacs) {
    std::vector<TRolloutDevice> devices(5);
    // Upper- and lower-case MACs must match after NormalizeMac. Device 2 names device 1, which is
    // already paired with 4, and is left with -1.
    const char* macs[][2] = {
        {"00:0a:00:00:00:01", "00:0A:00:00:00:04"}, // names 3, which names it: a link
        {"00:0a:00:00:00:02", "00:0a:00:00:00:05"}, // names 4, which names 2: one way
        {"00:0a:00:00:00:03", "00:0a:00:00:00:02"}, //   names 1: mutual with nobody
        {"00:0a:00:00:00:04", "00:0a:00:00:00:01"}, {"00:0a:00:00:00:05", "00:0a:00:00:00:03"},
    };
    for (size_t i = 0; i < devices.size(); ++i) {
        devices[i].ProductType = ptBridge;
        devices[i].Mac = NormalizeMac(QString::fromLatin1(macs[i][0]));
        devices[i].PeerMac = NormalizeMac(QString::fromLatin1(macs[i][1]));
    }
    PairBridges(devices);
    EXPECT_EQ(devices[0].Partner, 3);
    EXPECT_EQ(devices[3].Partner, 0);
    EXPECT_EQ(devices[1].Partner, 4); // one way: 1 names 4
    EXPECT_EQ(devices[4].Partner, 1);
    EXPECT_EQ(devices[2].Partner, -1);
    // Without answer times the end listed first goes first.
    EXPECT_TRUE(devices[0].FarEnd);
    EXPECT_FALSE(devices[3].FarEnd);
    EXPECT_EQ(RolloutOrder(devices), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(RolloutOrder, MacTextsAndMixedTypes) {
    // Colons and dashes both give twelve lower-case hex digits. An all-zero MAC, one with only
    // five groups, or one with a non-hex digit gives an empty string.
    EXPECT_EQ(NormalizeMac(QStringLiteral("00:0A:FF:01:02:03")), "000aff010203");
    EXPECT_EQ(NormalizeMac(QStringLiteral("00-0a-ff-01-02-03")), "000aff010203");
    EXPECT_EQ(NormalizeMac(QStringLiteral("00:00:00:00:00:00")), "");
    EXPECT_EQ(NormalizeMac(QStringLiteral("00:0A:FF:01:02")), "");
    EXPECT_EQ(NormalizeMac(QStringLiteral("00:0A:FF:01:02:0G")), "");
    // ptUnknown does not count as a second type. Each type lists at most three names, then "and N
    // more", in the order they are given.
    EXPECT_EQ(MixedTypesText({{ptLX310, "a"}, {ptUnknown, "b"}, {ptLX310, "c"}}), "");
    EXPECT_EQ(
        MixedTypesText(
            {{ptLX310, "a"}, {ptBridge, "b"}, {ptLX310, "c"}, {ptLX310, "d"}, {ptLX310, "e"}}),
        "The devices are of more than one product type: LX310/320 (a, c, d and 1 more); "
        "Bridge (b). A rollout takes devices of one type.");
}
