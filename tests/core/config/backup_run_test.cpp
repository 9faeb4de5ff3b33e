// Scheduled configuration backups against the simulator: a run stores each device once and a
// second run finds them identical, a silent device fails the run, the run is one event, and
// the scheduler starts a run when it is due.

#include "core/config/backup_history.h"
#include "core/config/backup_run.h"
#include "core/config/backup_scheduler.h"
#include "core/events/event_engine.h"
#include "core/events/event_model.h"
#include "core/snmp/oid_manager.h"
#include "support/devsim_process.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using TestSupport::DevsimProcess;

namespace {

// Returns the process's one QCoreApplication and creates it only if none exists yet. argc and argv
// are static because QCoreApplication keeps references to them for its whole lifetime, so stack
// locals would dangle.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "backup_run_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Devices: 0, 1 access points, 2 a Bridge, 3 a Router (no configuration pages).
class BackupRun : public ::testing::Test {
protected:
    // Runs once for the whole suite, before the first SetUp.
    static void SetUpTestSuite() { TOidManager::InitPseudoTypes(); }
    void SetUp() override {
        // Makes sure an application object exists before any QEventLoop or QTimer in Wait is used.
        App();
        // Starts the simulator with the fleet described above the class. On failure the
        // simulator's error text is printed and the test stops.
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2,5:1,2:1")}))
            << m_sim.ErrorText().toStdString();
        ASSERT_TRUE(m_dir.isValid());
    }
    // Returns a factory rather than a manager, so each call yields a fresh, opened TOidManager on
    // the simulator's port with a timeout of 1000. The port is captured by value, so the lambda
    // holds no pointer to the fixture.
    TOidManagerFactory Managers() const {
        return [port = m_sim.Port()] {
            auto manager = std::make_unique<TOidManager>();
            manager->AgentPort = port;
            manager->ReadCommunity = "public";
            manager->WriteCommunity = "public";
            manager->Open();
            manager->SetTimeout(1000);
            return manager;
        };
    }
    // Keeps the simulator's device order, so Results()[i] in the tests refers to Devices()[i].
    QStringList Addresses() const {
        QStringList list;
        for (const auto& device : m_sim.Devices())
            list.append(device.Address);
        return list;
    }
    // Polls `done` every 10 ms inside a local event loop, so work queued by the code under test
    // keeps being delivered. It returns when `done` is true or after 60000 ms, whichever comes
    // first. A timeout returns silently, which is why callers assert on the state again
    // afterwards.
    static void Wait(const std::function<bool()>& done) {
        QEventLoop loop;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        tick.start(10);
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
    }

    // Simulator process shared by every test; each test's SetUp starts it.
    DevsimProcess m_sim;
    // Folder the runs write backups into; it is removed with the fixture.
    QTemporaryDir m_dir;
};

} // namespace

// Runs twice over the same four devices and folder, so the second run compares against what the
// first one stored.
TEST_F(BackupRun, EachDeviceOnceThenIdenticalAndASilentOneFailsTheRun) {
    TEventModel model;
    TEventEngine engine(model);
    TBackupRun run(Managers());
    run.SetEventEngine(&engine);
    using O = TDeviceBackupResult::TOutcome;

    // Start returns at once while the run goes on in the background. That is why an immediate
    // second Start is refused and the test then waits on Busy().
    ASSERT_TRUE(run.Start(Addresses(), m_dir.path(), 30, 2));
    EXPECT_FALSE(run.Start(Addresses(), m_dir.path(), 30, 2)); // one run at a time
    Wait([&] { return !run.Busy(); });
    ASSERT_FALSE(run.Busy());
    // Expected outcomes in device order: the three devices with configuration pages are stored,
    // and the Router is skipped. A skipped device is counted as none of stored, unchanged or
    // failed, which gives "3 stored, 0 unchanged, 0 failed" out of 4.
    const O first[] = {O::Stored, O::Stored, O::Stored, O::Skipped};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(run.Results()[i].Outcome, first[i]) << i << run.Results()[i].Text.toStdString();
    EXPECT_EQ(run.Summary().Text(), "4 devices: 3 stored, 0 unchanged, 0 failed");
    // Reads the same folder the run wrote into, so it sees the backups of both runs.
    TBackupHistory history(m_dir.path());
    EXPECT_EQ(history.Backups(m_sim.Devices()[0].Address).size(), 1);

    // Makes device 1 stop answering before the second run.
    ASSERT_EQ(m_sim.Command("silent " + m_sim.Devices()[1].Address), "ok");
    ASSERT_TRUE(run.Start(Addresses(), m_dir.path(), 30, 2));
    Wait([&] { return !run.Busy(); });
    // Device 0 has not changed since the first run, so it is Identical. The history still holds
    // one backup for it, so an identical configuration is not stored again.
    EXPECT_EQ(run.Results()[0].Outcome, O::Identical);
    EXPECT_EQ(run.Results()[1].Outcome, O::Silent);
    // Devices 0 and 2 count as unchanged and device 1 as failed; the skipped Router again counts
    // nowhere.
    EXPECT_EQ(run.Summary().Text(), "4 devices: 0 stored, 2 unchanged, 1 failed");
    EXPECT_EQ(history.Backups(m_sim.Devices()[0].Address).size(), 1);

    // One event per run, in run order. The failing run's event names the silent device's address.
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.At(0).Kind, TEventKind::BackupDone);
    EXPECT_EQ(model.At(1).Kind, TEventKind::BackupFailed);
    EXPECT_TRUE(model.At(1).Text.contains(m_sim.Devices()[1].Address))
        << model.At(1).Text.toStdString();
}

TEST_F(BackupRun, TheSchedulerRunsWhenDueAndSaysSoForTheStatusBar) {
    TBackupScheduler scheduler(Managers());
    // The scheduler reads time only through Clock, so the test moves time by assigning `now`
    // instead of waiting.
    QDateTime now = QDateTime(QDate(2026, 12, 17), QTime(10, 0), Qt::UTC);
    scheduler.Clock = [&now] { return now; };
    // A short check interval makes the scheduler look at the clock many times during the short
    // waits below.
    scheduler.SetCheckInterval(10);
    bool marked = false;
    // Records which flag the scheduler asks for hosts with, and offers only device 0, so the
    // status reads "1 device".
    scheduler.SetHosts([&](bool markedOnly) {
        marked = markedOnly;
        return QStringList{m_sim.Devices()[0].Address};
    });
    int runs = 0;
    scheduler.OnRunFinished = [&runs](const TBackupRunSummary&) { ++runs; };
    TBackupSettings settings;
    settings.Folder = m_dir.path();
    settings.Interval = TBackupSettings::TInterval::Hourly;
    settings.MarkedOnly = true;
    // LastRun was 600 s ago with an hourly interval, so the next run is due 3600 − 600 = 3000 s
    // after `now`.
    settings.LastRun = now.addSecs(-600);
    scheduler.SetSettings(settings);
    // Nothing has run yet, so there is no status to show.
    EXPECT_TRUE(scheduler.StatusText().isEmpty());

    // Not due for 50 minutes.
    QEventLoop loop;
    // Lets the scheduler check for 100 ms with the clock unchanged; it is not due, so no run
    // starts.
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(runs, 0);
    // Brings the clock to LastRun plus one hour, and the next check starts a run.
    now = now.addSecs(3000);
    Wait([&] { return runs == 1; });
    EXPECT_EQ(runs, 1);
    // The MarkedOnly setting reached the hosts callback as its argument.
    EXPECT_TRUE(marked);
    EXPECT_TRUE(scheduler.StatusText().startsWith("Last backup "))
        << scheduler.StatusText().toStdString();
    EXPECT_TRUE(scheduler.StatusText().endsWith(": 1 device, 0 failed"));
    // After the run, NextRun counts from this run rather than from the earlier LastRun.
    EXPECT_GT(scheduler.NextRun(), now); // an hour after this run
}

// Every manager the factory would make throws. Start still succeeds, each device fails with the
// thrown message as its text, and the run ends instead of staying busy.
TEST_F(BackupRun, AManagerThatCannotOpenFailsItsDevicesAndTheRunEnds) {
    TBackupRun run([]() -> std::unique_ptr<TOidManager> { throw EError("no socket"); });
    ASSERT_TRUE(run.Start(Addresses(), m_dir.path(), 30, 2));
    Wait([&] { return !run.Busy(); });
    ASSERT_FALSE(run.Busy());
    // All four devices count as failed, including the one the first test shows as skipped.
    EXPECT_EQ(run.Summary().Failed, 4);
    EXPECT_EQ(run.Results()[0].Text, "no socket");
}
