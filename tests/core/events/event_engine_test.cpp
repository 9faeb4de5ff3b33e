// The event engine: rules, the collapse window, the rate cap and its "N events suppressed" row,
// mutes, acknowledgements, and what reaches the log.

#include "events_test_support.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace EventsTest;

namespace {

// Each test gets its own fake clock, model, engine bound to that model, and recorder. SetUp hands
// the engine the fake clock before any Raise, so times and ids follow clock.Now. It attaches the
// recorder so every Opened, Closed and Notified record can be checked.
struct TEngineFixture : ::testing::Test {
    TFakeClock clock;
    TEventModel model;
    TEventEngine engine{model};
    TRecorder recorder;

    void SetUp() override {
        App();
        engine.Clock = clock.Function();
        recorder.Attach(engine);
    }
    // SetRules starts from a default TEventRules, lets the test change only the fields it needs,
    // and then gives the whole set to the engine at once.
    void SetRules(const std::function<void(TEventRules&)>& change) {
        TEventRules rules;
        change(rules);
        engine.SetRules(rules);
    }
};

} // namespace

TEST_F(TEngineFixture, RulesGiveSeverityAndNotification) {
    SetRules([](TEventRules& r) {
        r.Rule(TEventKind::TrapLinkUp) = {TEventSeverity::Critical, true};
        r.Rule(TEventKind::Offline) = {TEventSeverity::Warning, false};
    });
    engine.Raise(Input(TEventKind::TrapLinkUp, "10.0.0.1"));
    engine.Raise(Input(TEventKind::Offline, "10.0.0.2"));
    TEventInput expected = Input(TEventKind::Restarted, "10.0.0.3");
    expected.Expected = true;
    expected.Severity = TEventSeverity::Information;
    // This input carries its own Severity and Expected flag. The record keeps Information, and no
    // notice goes out.
    engine.Raise(expected);
    ASSERT_EQ(recorder.Opened.size(), 3u);
    EXPECT_EQ(recorder.Opened[0].Severity, TEventSeverity::Critical);
    EXPECT_TRUE(recorder.Opened[0].Notify);
    EXPECT_EQ(recorder.Opened[1].Severity, TEventSeverity::Warning);
    EXPECT_FALSE(recorder.Opened[1].Notify);
    EXPECT_EQ(recorder.Opened[2].Severity, TEventSeverity::Information);
    EXPECT_FALSE(recorder.Opened[2].Notify); // restarted notifies, but not an expected one
    ASSERT_EQ(recorder.Notified.size(), 1u);
    EXPECT_EQ(recorder.Notified[0].Host, "10.0.0.1");
}

// Rows collapse by kind, host and the remaining arguments. Raises at 0 s, 10 s and 20 s all return
// the first id. Changing the interface "3" to "4", the host, or the kind gives a new id.
TEST_F(TEngineFixture, IdenticalEventsWithinTheWindowAreOneRowWhoseCountGrows) {
    SetRules([](TEventRules& r) { r.CollapseSeconds = 60; });
    const quint64 first = engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "3"));
    clock.Advance(10000);
    EXPECT_EQ(engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "3")), first);
    clock.Advance(10000);
    EXPECT_EQ(engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "3")), first);
    // Another interface, another host, another kind: rows of their own.
    EXPECT_NE(engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "4")), first);
    EXPECT_NE(engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.2", "down", "3")), first);
    EXPECT_NE(engine.Raise(Input(TEventKind::TrapLinkUp, "10.0.0.1", "up", "3")), first);
    model.FlushChanges();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(model.Find(first)->Count, 3);
    // LastTime follows the latest occurrence, 20000 ms after the first, while the window is
    // counted from the first.
    EXPECT_EQ(model.Find(first)->LastTime, clock.Now);
    EXPECT_EQ(recorder.Opened.size(), 4u);
    EXPECT_TRUE(recorder.Closed.empty());

    // The window ends 60 s after the first occurrence: closed with its count, and the next
    // identical event opens a new row.
    clock.Advance(40000);
    engine.Tick();
    ASSERT_FALSE(recorder.Closed.empty());
    EXPECT_EQ(recorder.Closed[0].Id, first);
    EXPECT_EQ(recorder.Closed[0].Count, 3);
    EXPECT_NE(engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "3")), first);
}

TEST_F(TEngineFixture, PastTheRateLimitEventsAreCountedInOneSuppressedRow) {
    SetRules([](TEventRules& r) { r.RateLimit = 10; });
    // 100 different events at once: ten rows (the burst), the rest in one counted row.
    for (int i = 0; i < 100; ++i)
        engine.Raise(Input(TEventKind::TrapWarmStart,
                           QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250 + 1)));
    model.FlushChanges();
    EXPECT_EQ(model.rowCount(), 11);
    EXPECT_EQ(engine.SuppressedCount(), 90u);
    const TEventRecord* suppressed = recorder.Last(TEventKind::Suppressed);
    ASSERT_NE(suppressed, nullptr);
    // Held by id: the recorder's and the model's rows move as rows are added.
    const quint64 suppressedId = suppressed->Id;
    const TEventRecord* row = model.Find(suppressedId);
    EXPECT_EQ(row->Count, 90);
    EXPECT_EQ(row->Text, "90 events suppressed");
    EXPECT_EQ(row->Host, "");
    // A second later the bucket has ten more tokens; identical events still collapse freely.
    clock.Advance(1000);
    for (int i = 0; i < 15; ++i)
        engine.Raise(Input(TEventKind::TrapColdStart, QStringLiteral("10.1.0.%1").arg(i + 1)));
    for (int i = 0; i < 1000; ++i)
        engine.Raise(Input(TEventKind::TrapColdStart, "10.1.0.1"));
    model.FlushChanges();
    EXPECT_EQ(model.rowCount(), 21);
    ASSERT_NE(model.Find(suppressedId), nullptr);
    EXPECT_EQ(model.Find(suppressedId)->Count, 95);
    EXPECT_EQ(engine.SuppressedCount(), 95u);
}

// With a limit of 1, the first warm start takes the only token. The second warm start and the
// NewDevice are the two suppressed. All 20 of each kind in the loop still open rows, including the
// trap that the rules raise to Critical.
TEST_F(TEngineFixture, CriticalAndPollDrivenEventsAreNeverSuppressed) {
    SetRules([](TEventRules& r) {
        r.RateLimit = 1;
        r.Rule(TEventKind::TrapAuthenticationFailure).Severity = TEventSeverity::Critical;
    });
    engine.Raise(Input(TEventKind::TrapWarmStart, "10.0.0.1"));
    engine.Raise(Input(TEventKind::TrapWarmStart, "10.0.0.2")); // suppressed
    engine.Raise(Input(TEventKind::NewDevice, "10.0.0.3"));     // suppressed
    for (int i = 0; i < 20; ++i) {
        const QString host = QStringLiteral("10.0.1.%1").arg(i + 1);
        engine.Raise(Input(TEventKind::Offline, host));
        engine.Raise(Input(TEventKind::BackOnline, host));
        engine.Raise(Input(TEventKind::Restarted, host));
        engine.Raise(Input(TEventKind::LinkDegraded, host));
        engine.Raise(Input(TEventKind::ConfigStored, host));
        engine.Raise(Input(TEventKind::TrapAuthenticationFailure, host));
    }
    for (TEventKind kind : {TEventKind::Offline, TEventKind::BackOnline, TEventKind::Restarted,
                            TEventKind::LinkDegraded, TEventKind::ConfigStored,
                            TEventKind::TrapAuthenticationFailure})
        EXPECT_EQ(recorder.Count(kind), 20) << EventKindKey(kind).toStdString();
    EXPECT_EQ(engine.SuppressedCount(), 2u);
}

TEST_F(TEngineFixture, MutedHostsKeepTheirEventsWithoutNotifying) {
    engine.MuteHost("10.0.0.1", clock.Now + 60000);
    const quint64 token = engine.Mutes().NewToken();
    engine.Mutes().Mute("10.0.0.2", clock.Now + 1000, token);
    engine.Raise(Input(TEventKind::Offline, "10.0.0.1"));
    engine.Raise(Input(TEventKind::Offline, "10.0.0.2"));
    engine.Raise(Input(TEventKind::Offline, "10.0.0.3"));
    ASSERT_EQ(recorder.Opened.size(), 3u);
    EXPECT_TRUE(recorder.Opened[0].Muted);
    EXPECT_FALSE(recorder.Opened[0].Notify);
    EXPECT_TRUE(recorder.Opened[1].Muted);
    EXPECT_FALSE(recorder.Opened[2].Muted);
    ASSERT_EQ(recorder.Notified.size(), 1u);
    EXPECT_EQ(recorder.Notified[0].Host, "10.0.0.3");

    // The operation's mute ends; the operator's runs on until lifted.
    engine.Mutes().Release(token);
    clock.Advance(61000);
    engine.Raise(Input(TEventKind::Restarted, "10.0.0.2"));
    EXPECT_FALSE(recorder.Opened.back().Muted);
    // A fresh 60 s mute is lifted at once by UnmuteHost, well before it would expire, so the next
    // event on that host is unmuted.
    engine.MuteHost("10.0.0.1", clock.Now + 60000);
    engine.UnmuteHost("10.0.0.1");
    engine.Raise(Input(TEventKind::Restarted, "10.0.0.1"));
    EXPECT_FALSE(recorder.Opened.back().Muted);
}

TEST_F(TEngineFixture, AcknowledgementsChangeTheCounts) {
    // The trailing notes give the default severities. UnacknowledgedAlerts counts 3, so the
    // Information row is not counted.
    const quint64 a = engine.Raise(Input(TEventKind::Offline, "10.0.0.1"));   // critical
    const quint64 b = engine.Raise(Input(TEventKind::Restarted, "10.0.0.2")); // warning
    engine.Raise(Input(TEventKind::NewDevice, "10.0.0.3"));                   // information
    engine.Raise(Input(TEventKind::TrapLinkDownBridge, "10.0.0.4"));          // warning
    model.FlushChanges();
    EXPECT_EQ(model.UnacknowledgedAlerts(), 3);
    EXPECT_EQ(model.UnacknowledgedCriticals(), 1);
    engine.Acknowledge({a});
    model.FlushChanges();
    EXPECT_EQ(model.UnacknowledgedAlerts(), 2);
    EXPECT_EQ(model.UnacknowledgedCriticals(), 0);
    // a is already acknowledged, so acknowledging it again changes nothing, and only b lowers the
    // count from 2 to 1.
    engine.Acknowledge({a, b});
    EXPECT_EQ(model.UnacknowledgedAlerts(), 1);
    engine.AcknowledgeAll();
    EXPECT_EQ(model.UnacknowledgedAlerts(), 0);
    EXPECT_TRUE(model.Find(b)->Acknowledged);
}

TEST_F(TEngineFixture, TheLogGetsRowsCountsAcknowledgementsAndMutes) {
    QTemporaryDir dir;
    TEventLog log(dir.filePath("events.jsonl"));
    engine.SetLog(&log);
    const quint64 id = engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "1"));
    engine.Raise(Input(TEventKind::TrapLinkDown, "10.0.0.1", "down", "1"));
    engine.Acknowledge({id});
    engine.MuteHost("10.0.0.9", clock.Now + 60000);
    clock.Advance(61000);
    engine.Tick();
    // Loading with a cutoff 30 s before now still returns the event and the mute. The repeat and
    // the acknowledgement arrive as their own lines, yet the loaded event shows Count 2 and
    // Acknowledged, so Load folds them into the row with the same id.
    const TEventLogContents contents = log.Load(100, clock.Now - 30000);
    EXPECT_TRUE(contents.Problems.isEmpty()) << contents.Problems.join('\n').toStdString();
    ASSERT_EQ(contents.Events.size(), 1u);
    EXPECT_EQ(contents.Events[0].Id, id);
    EXPECT_EQ(contents.Events[0].Count, 2);
    EXPECT_TRUE(contents.Events[0].Acknowledged);
    ASSERT_EQ(contents.Mutes.size(), 1u);
    EXPECT_EQ(contents.Mutes[0].Host, "10.0.0.9");
    EXPECT_EQ(contents.Lines, 4); // event, ack, mute, count
}

TEST_F(TEngineFixture, IdsGrowAcrossRunsAndStayUnique) {
    const quint64 a = engine.Raise(Input(TEventKind::Offline, "10.0.0.1"));
    const quint64 b = engine.Raise(Input(TEventKind::Offline, "10.0.0.2"));
    EXPECT_GT(b, a);
    // The first id equals the clock's milliseconds times 1000.
    EXPECT_EQ(a, quint64(clock.Now) * 1000);
    TEventModel otherModel;
    TEventEngine next(otherModel);
    // The second engine's clock is an hour behind, so ids built from it alone would fall below b.
    // TakeLoaded with LastId set to b must push the next id above b.
    TFakeClock earlier; // a clock set back between two runs
    earlier.Now = clock.Now - 3600000;
    next.Clock = earlier.Function();
    TEventLogContents contents;
    contents.LastId = b;
    next.TakeLoaded(contents);
    EXPECT_GT(next.Raise(Input(TEventKind::Offline, "10.0.0.3")), b);
}
