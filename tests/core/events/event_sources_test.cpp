// The sources without a network: reachability (offline after N missed polls, back online with
// the time away, new devices), restarts (up-time back, jitter, the 32-bit wrap), link quality
// (threshold and hold time), traps (kinds, severity by product, unknown senders), operations
// (their mutes, firmware outcomes) and one notification per storm.

#include "events_test_support.h"

#include "core/events/notify_gate.h"
#include "core/firmware/firmware_upgrade.h"
#include "core/snmp/mib_tables.h"

#include <gtest/gtest.h>

using namespace EventsTest;

namespace {

// Members are built in declaration order, which the references need: the engine wraps the model,
// the restart watch feeds the engine, and reachability takes both. Two hosts of different product
// types are used throughout.
struct TSourcesFixture : ::testing::Test {
    TFakeClock clock;
    TEventModel model;
    TEventEngine engine{model};
    TRecorder recorder;
    TRestartWatch restarts{engine};
    TReachabilityWatch reachability{engine, restarts};
    TLinkQualityWatch links{engine};
    TTrapEvents traps{engine};
    TOperationEvents operations{engine};
    const THostRef ap{"10.0.0.1", "AP-0001", ptLX310};
    const THostRef web{"10.0.0.3", "WEB-0003", ptWEB};

    // The fake clock goes into the engine and the recorder attaches before any step, so each event
    // is stamped with the test's time and captured.
    void SetUp() override {
        App();
        engine.Clock = clock.Function();
        recorder.Attach(engine);
    }
    // Copies the up-time table and puts the tick count as decimal text into its first value, the
    // form a poll answer takes.
    static TMibArray UpTime(quint32 ticks) {
        TMibArray mibs = CopyMibs(UpTimeMibs, High(UpTimeMibs));
        mibs[0].Value = QString::number(ticks);
        return mibs;
    }
};

// Link in the low 16 bits, signal from bit 16 up; the percentages in the comments below match link
// out of 15, so 12 gives 80 %.
uint32_t Quality(int link, int signal = 15) {
    return uint32_t(link) | uint32_t(signal) << 16;
}

} // namespace

TEST_F(TSourcesFixture, OfflineAfterNMissedPollsAndBackOnlineWithTheTimeAway) {
    TEventRules rules;
    rules.OfflinePolls = 3;
    engine.SetRules(rules);
    // Up time is counted in hundredths of a second: 2000 ticks later becomes 22000, which the
    // comment below calls 200 s.
    reachability.Answered(ap, UpTime(1000));
    reachability.Missed(ap);
    clock.Advance(5000);
    // Two misses so far against a limit of three, so no Offline yet.
    reachability.Missed(ap);
    EXPECT_EQ(recorder.Count(TEventKind::Offline), 0);
    reachability.Answered(ap, UpTime(2000)); // a miss in between starts the count again
    reachability.Missed(ap);
    clock.Advance(5000);
    reachability.Missed(ap);
    clock.Advance(5000);
    // The third miss in a row raises one critical Offline event naming the device.
    reachability.Missed(ap);
    ASSERT_EQ(recorder.Count(TEventKind::Offline), 1);
    EXPECT_EQ(recorder.Last(TEventKind::Offline)->Text, "No answer to 3 polls in a row");
    EXPECT_EQ(recorder.Last(TEventKind::Offline)->Name, "AP-0001");
    EXPECT_EQ(recorder.Last(TEventKind::Offline)->Severity, TEventSeverity::Critical);
    for (int i = 0; i < 10; ++i)
        reachability.Missed(ap);
    EXPECT_EQ(recorder.Count(TEventKind::Offline), 1); // once per absence
    // The last answer came at clock 5000 and this one at 205000, 200 s away, shown as "3 min 20
    // s"; up time grew by 20000 ticks, the same 200 s, so no restart.
    clock.Advance(190000);
    reachability.Answered(ap, UpTime(22000)); // up all along, 200 s after 2000

    ASSERT_EQ(recorder.Count(TEventKind::BackOnline), 1);
    EXPECT_EQ(recorder.Last(TEventKind::BackOnline)->Text, "Answering again after 3 min 20 s away");
    EXPECT_EQ(recorder.Count(TEventKind::Restarted), 0);
}

TEST_F(TSourcesFixture, ARowOnResetIsNotOfflineAndItsRestartIsExpected) {
    // 500000 ticks is 5000 s, shown as "1 h 23 min"; misses flagged as during a reset never count
    // toward Offline.
    reachability.Answered(ap, UpTime(500000));
    for (int i = 0; i < 5; ++i)
        reachability.Missed(ap, true);
    EXPECT_EQ(recorder.Count(TEventKind::Offline), 0);
    // 300 ticks is 3 s; a restart flagged as expected is information, is not notified and says
    // "after Reset".
    reachability.Answered(ap, UpTime(300), true);
    ASSERT_EQ(recorder.Count(TEventKind::Restarted), 1);
    const TEventRecord& restarted = *recorder.Last(TEventKind::Restarted);
    EXPECT_EQ(restarted.Severity, TEventSeverity::Information);
    EXPECT_FALSE(restarted.Notify);
    EXPECT_EQ(restarted.Text, "Restarted: up for 3 s, was up 1 h 23 min (after Reset)");
}

TEST_F(TSourcesFixture, UpTimeThatWentBackIsARestartButNotJitterOrTheWrap) {
    struct Case {
        const char* name;
        quint32 before;
        qint64 elapsedMs;
        quint32 after;
        bool restarted;
    };
    // Crossed answers go back 100 ticks (1 s) and pass, while 1000 ticks back is a restart; 60 s
    // after 500 ticks about 6500 is due, so 5800 passes and 3000 does not. 0xFFFFFF00 is 256 below
    // 2^32, and 500 more ticks wrap to 244, so that is growth.
    const Case cases[] = {
        {"grew", 1000, 5000, 1500, false},
        {"went back", 900000, 5000, 12, true},
        {"answers crossed", 900000, 10, 899900, false},
        {"back by more than the jitter", 900000, 10, 899000, true},
        {"up longer than before, but restarted in between", 500, 60000, 3000, true},
        {"a device clock a little slow", 500, 60000, 5800, false},
        {"wrapped past 2^32", 0xFFFFFF00u, 5000, 244, false},
        {"restarted near the wrap", 0xFFFFFF00u, 5000, 0x7FFFFFFFu, true},
    };
    for (const Case& c : cases) {
        // The case's index makes each host address distinct, so no case inherits another's last up
        // time.
        const THostRef host{QString("10.9.0.%1").arg(&c - cases + 1), {}, ptBridge};
        const int before = recorder.Count(TEventKind::Restarted);
        restarts.SeeUpTime(host, c.before);
        clock.Advance(c.elapsedMs);
        restarts.SeeUpTime(host, c.after);
        EXPECT_EQ(recorder.Count(TEventKind::Restarted) - before, c.restarted ? 1 : 0) << c.name;
    }
}

TEST_F(TSourcesFixture, LinkDegradesAfterTheHoldTimeAndRecovers) {
    TEventRules rules;
    rules.LinkThreshold = 40;
    rules.LinkHoldSeconds = 30;
    engine.SetRules(rules);
    links.Seen(web, Quality(12)); // 80 %
    links.Seen(web, Quality(3));  // 20 %: below since now
    clock.Advance(20000);
    links.Seen(web, Quality(4));
    EXPECT_EQ(recorder.Count(TEventKind::LinkDegraded), 0);
    clock.Advance(10000);
    links.Seen(web, Quality(5)); // 33 %, 30 s below
    // 30 s below the threshold raises one warning, quoting the current 33 % and the lowest 20 %
    // seen.
    ASSERT_EQ(recorder.Count(TEventKind::LinkDegraded), 1);
    EXPECT_EQ(recorder.Last(TEventKind::LinkDegraded)->Text,
              "Link quality 33% (lowest 20%), below 40% for 30 s");
    EXPECT_EQ(recorder.Last(TEventKind::LinkDegraded)->Severity, TEventSeverity::Warning);
    clock.Advance(60000);
    // Staying below after the event raises nothing more.
    links.Seen(web, Quality(2));
    EXPECT_EQ(recorder.Count(TEventKind::LinkDegraded), 1);
    links.Seen(web, Quality(9)); // 60 %: above since now
    clock.Advance(10000);
    links.Seen(web, Quality(2)); // a dip: the hold starts again
    links.Seen(web, Quality(9));
    clock.Advance(30000);
    // 30 s after the return above 40 % the hold is met and recovery is reported once; the earlier
    // rise lasted only 10 s before the dip.
    links.Seen(web, Quality(10));
    ASSERT_EQ(recorder.Count(TEventKind::LinkRecovered), 1);
    EXPECT_EQ(recorder.Last(TEventKind::LinkRecovered)->Text,
              "Link quality 67%, back above 40% after 1 min 40 s");
}

TEST_F(TSourcesFixture, TrapsBecomeEventsOfTheirKind) {
    struct Case {
        TTrapKind trap;
        uint8_t product;
        TEventKind kind;
        TEventSeverity severity;
    };
    // Link down from a bridge or WEB product is its own kind and a warning; from an LX310 it is
    // information.
    const Case cases[] = {
        {TTrapKind::ColdStart, ptLX310, TEventKind::TrapColdStart, TEventSeverity::Information},
        {TTrapKind::LinkDown, ptLX310, TEventKind::TrapLinkDown, TEventSeverity::Information},
        {TTrapKind::LinkDown, ptBridge, TEventKind::TrapLinkDownBridge, TEventSeverity::Warning},
        {TTrapKind::LinkDown, ptWEB, TEventKind::TrapLinkDownBridge, TEventSeverity::Warning},
        {TTrapKind::LinkUp, ptWEB, TEventKind::TrapLinkUp, TEventSeverity::Information},
        {TTrapKind::EnterpriseSpecific, ptWEB, TEventKind::TrapEnterpriseSpecific,
         TEventSeverity::Information},
    };
    for (const Case& c : cases) {
        const THostRef sender{QString("10.1.0.%1").arg(&c - cases + 1), "dev", c.product};
        TTrapClass trap;
        trap.Kind = c.trap;
        trap.Interface = "2";
        trap.Specific = 12;
        traps.Received(sender.Address, trap, "description", sender);
        ASSERT_EQ(recorder.Opened.back().Kind, c.kind) << int(&c - cases);
        EXPECT_EQ(recorder.Opened.back().Severity, c.severity) << int(&c - cases);
        EXPECT_EQ(recorder.Opened.back().Text, "description");
        EXPECT_EQ(recorder.Opened.back().Name, "dev");
    }
    // Unknown kinds are the trap log's alone.
    const size_t before = recorder.Opened.size();
    // A default trap maps to no event kind, so Opened keeps its size.
    traps.Received("10.1.1.1", TTrapClass{}, "x", ap);
    EXPECT_EQ(recorder.Opened.size(), before);
}

TEST_F(TSourcesFixture, AuthenticationFailureNamesTheSenderAndStrangersAreMarked) {
    TTrapClass auth;
    auth.Kind = TTrapKind::AuthenticationFailure;
    // The sender's address is appended to the text, and the event is notified.
    traps.Received("10.0.0.1", auth, "Invalid community", ap);
    EXPECT_EQ(recorder.Opened.back().Text, "Invalid community (reported by 10.0.0.1)");
    EXPECT_TRUE(recorder.Opened.back().Notify);
    // With no hosts-table entry, the sender's address becomes the host and the text is marked as
    // from an unknown sender.
    traps.Received("192.0.2.7", auth, "Invalid community", std::nullopt);
    EXPECT_EQ(recorder.Opened.back().Host, "192.0.2.7");
    EXPECT_EQ(recorder.Opened.back().Text,
              "Invalid community (reported by 192.0.2.7) (unknown sender: not in the hosts table)");
    TTrapClass cold;
    cold.Kind = TTrapKind::ColdStart;
    // The final false says there is no table to ask, so an unknown sender gets no mark.
    traps.Received("192.0.2.8", cold, "cold", std::nullopt, false); // no table to ask
    EXPECT_EQ(recorder.Opened.back().Text, "cold");
}

TEST_F(TSourcesFixture, OperationsMuteTheirHostsAndRecordWhatWasDone) {
    // Begin mutes the listed hosts and returns the token that End takes.
    const quint64 token = operations.Begin({ap.Address});
    reachability.Answered(ap, UpTime(900000));
    operations.ConfigStored(ap, {"IP", "Wireless"});
    // Ending with the grace keeps the mute that long, covering the restart that follows a stored
    // configuration.
    operations.End(token, TOperationEvents::kRestartGraceMs);
    clock.Advance(60000); // the device restarts, within the grace
    // Up time fell from 900000 to 50000 ticks, a restart, within the grace, so it is muted and,
    // like ConfigStored, notifies nothing.
    reachability.Answered(ap, UpTime(50000));
    ASSERT_EQ(recorder.Count(TEventKind::Restarted), 1);
    EXPECT_TRUE(recorder.Last(TEventKind::Restarted)->Muted);
    EXPECT_EQ(recorder.Last(TEventKind::ConfigStored)->Text, "Configuration stored: IP, Wireless");
    EXPECT_TRUE(recorder.Notified.empty());
    // Now 60 s plus the whole grace have passed since End, so the mute has run out and this
    // restart is not muted.
    clock.Advance(TOperationEvents::kRestartGraceMs);
    reachability.Answered(ap, UpTime(5));
    EXPECT_FALSE(recorder.Last(TEventKind::Restarted)->Muted);

    // An operation that ends without a restart releases its mute at once.
    const quint64 other = operations.Begin({web.Address});
    operations.ConfigFailed(web, "Wireless failed: Time Out! No Response from Agent...");
    // End without a grace lifts the mute at once, while the failure recorded during the operation
    // stays muted.
    operations.End(other);
    EXPECT_TRUE(recorder.Last(TEventKind::ConfigFailed)->Muted);
    EXPECT_FALSE(engine.Mutes().IsMuted(web.Address, clock.Now));
}

TEST_F(TSourcesFixture, FirmwareOutcomesAreUpgradedNotVerifiedOrFailed) {
    struct Case {
        THostUpgradeState state;
        qint64 bytes;
        QString after;
        QString message;
        TEventKind kind;
    };
    // An Upgraded result with no version after counts as not verified, and a cancel counts as
    // failed.
    const Case cases[] = {
        {THostUpgradeState::Upgraded, 1000, "1.3", "", TEventKind::FirmwareUpgraded},
        {THostUpgradeState::Upgraded, 1000, "", "", TEventKind::FirmwareNotVerified},
        {THostUpgradeState::NotVerified, 1000, "", "no answer within 60 s",
         TEventKind::FirmwareNotVerified},
        {THostUpgradeState::Cancelled, 500, "", "cancelled during the transfer",
         TEventKind::FirmwareFailed},
        {THostUpgradeState::Failed, 0, "", "Time Out! No Response from Agent...",
         TEventKind::FirmwareFailed},
    };
    for (const Case& c : cases) {
        THostUpgradeResult result;
        result.Host = ap.Address;
        result.State = c.state;
        result.Bytes = c.bytes;
        result.VersionBefore = "1.2";
        result.VersionAfter = c.after;
        result.Message = c.message;
        operations.FirmwareDone(ap, result);
        EXPECT_EQ(recorder.Opened.back().Kind, c.kind) << int(&c - cases);
    }
    // The text carries the versions before and after.
    EXPECT_EQ(recorder.Last(TEventKind::FirmwareUpgraded)->Text,
              "Firmware upgraded and verified (1.2 -> 1.3)");
    EXPECT_EQ(recorder.Last(TEventKind::FirmwareFailed)->Severity, TEventSeverity::Critical);
}

TEST(NotifyGate, OneNotificationPerStormUpdatedNotRepeated) {
    TNotifyGate gate;
    TEventRecord offline;
    offline.Kind = TEventKind::Offline;
    offline.Severity = TEventSeverity::Critical;
    offline.Host = "10.0.0.1";
    offline.Name = "AP-0001";
    offline.Text = "No answer to 3 polls in a row";
    TEventRecord restarted = offline;
    restarted.Kind = TEventKind::Restarted;
    restarted.Severity = TEventSeverity::Warning;
    qint64 now = 1000;
    // The first offer of a storm is shown at once, summarised as kind, name and host.
    std::optional<TNotification> first = gate.Offer(restarted, now);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Summary, "restarted: AP-0001 (10.0.0.1)");
    EXPECT_EQ(first->Body, "No answer to 3 polls in a row");
    // Nine more within the storm: nothing at once, one update when it is due.
    for (int i = 0; i < 9; ++i)
        EXPECT_FALSE(gate.Offer(offline, now += 10));
    // At 1090 the update is not yet due.
    EXPECT_FALSE(gate.Due(now));
    EXPECT_EQ(gate.NextDue(), 1000 + TNotifyGate::kUpdateMs);
    // The update counts all ten offers by kind, takes the highest severity seen (critical, though
    // the first was a warning) and keeps the storm's id.
    const std::optional<TNotification> update = gate.Due(1000 + TNotifyGate::kUpdateMs);
    ASSERT_TRUE(update);
    EXPECT_EQ(update->Storm, first->Storm);
    EXPECT_EQ(update->Summary, "10 alerts");
    EXPECT_EQ(update->Severity, TEventSeverity::Critical);
    EXPECT_TRUE(update->Body.startsWith("9 offline, 1 restarted")) << update->Body.toStdString();
    // Nothing was offered after the update, so no later Due returns anything.
    EXPECT_FALSE(gate.Due(1000 + 10 * TNotifyGate::kUpdateMs));
    // A quiet minute later a new storm begins.
    const std::optional<TNotification> next = gate.Offer(offline, now + TNotifyGate::kStormGapMs);
    ASSERT_TRUE(next);
    EXPECT_NE(next->Storm, first->Storm);
    EXPECT_EQ(gate.Storms(), 2);
}
