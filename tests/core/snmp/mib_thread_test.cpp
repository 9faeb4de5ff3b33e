// The background poll against scripted agents: cycle timing, the callbacks on the owner
// thread, ReplaceMibs, and FinishThread in its hard cases. Time bounds are generous and
// only check the cadence (100 ms pauses vs. the full interval), never speed.

#include "core/hosts/device_info.h"
#include "core/snmp/manager.h"
#include "core/snmp/mib_thread.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/traps_test_support.h"
#include "support/fake_agent.h"

#include <QElapsedTimer>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;
using TrapTests::App;
using TrapTests::WaitUntil;

namespace {

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
const QString kName = QStringLiteral("1.3.6.1.2.1.1.5.0");

TMibArray Mibs(const QString& oid) {
    return {TMib{QStringLiteral("v"), oid, mibTimeTicks, {}}};
}

void AimAt(const FakeAgent& agent) {
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = agent.Port();
    SetSnmpOptions(options);
}

// What the callbacks of one poll saw, in owner-thread time.
struct TRecord {
    QElapsedTimer clock;
    std::vector<qint64> before, after, errors;
    QStringList errorTexts;
    bool offThread = false;
    TRecord() {
        App();
        clock.start();
    }
    void Note(std::vector<qint64>& list) {
        offThread |= QThread::currentThread() != App().thread();
        list.push_back(clock.elapsed());
    }
};

// An agent that answers each request with an error status while `failing` holds.
FakeAgent::Handler FailingWhile(std::shared_ptr<std::atomic<int>> failuresLeft) {
    return [failuresLeft](const TSnmpMessage& request) {
        FakeReply reply;
        reply.Message = FakeAgent::ResponseTo(request);
        if (failuresLeft->fetch_sub(1) > 0) {
            reply.Message.ErrorStatus = errGenErr;
            reply.Message.ErrorIndex = 1;
        }
        return std::vector<FakeReply>{reply};
    };
}

// Finishes a poll that a failed assertion left running (its callbacks use the test's locals).
struct TFinisher {
    TMibThread*& thread;
    ~TFinisher() { FinishThread(thread); }
};

std::vector<qint64> Gaps(const std::vector<qint64>& times) {
    std::vector<qint64> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    return gaps;
}

} // namespace

TEST(MibThread, UnsettledPollsEvery100MsAndSettledOnesEveryInterval) {
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    struct Case {
        bool settle;
        int interval;
        int cycles;
        qint64 minGap, maxGap;
    };
    // Unsettled: one 100 ms pause between cycles although the interval is long.
    // Settled: Interval / 100 pauses of 100 ms.
    for (const Case& c : {Case{false, 3000, 5, 95, 1000}, Case{true, 500, 3, 495, 2000}}) {
        TRecord record;
        const bool settle = c.settle;
        TMibThread* thread = new TMibThread(
            THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
            [&record, settle](THostInfo&, TMibArray&, bool& settled) {
                record.Note(record.after);
                settled = settle;
            },
            [&record](THostInfo&, TMibArray&, bool&) { record.Note(record.before); },
            [&record](THostInfo&, const QString& text) {
                record.Note(record.errors);
                record.errorTexts << text;
            },
            c.interval, 1000);
        TFinisher guard{thread};
        ASSERT_TRUE(
            WaitUntil([&] { return static_cast<int>(record.after.size()) >= c.cycles; }, 6000));
        FinishThread(thread);
        EXPECT_EQ(thread, nullptr);
        EXPECT_TRUE(record.errors.empty()) << record.errorTexts.join(';').toStdString();
        EXPECT_LT(record.before.front(), 1000) << "the first cycle starts at once";
        for (qint64 gap : Gaps(record.before)) {
            EXPECT_GE(gap, c.minGap) << "interval " << c.interval;
            EXPECT_LE(gap, c.maxGap) << "interval " << c.interval;
        }
        EXPECT_FALSE(record.offThread);
    }
}

TEST(MibThread, FailedCycleWaitsTheFullIntervalEvenUnsettled) {
    auto failures = std::make_shared<std::atomic<int>>(2);
    FakeAgent agent(FailingWhile(failures));
    AimAt(agent);
    TRecord record;
    constexpr int kInterval = 700;
    TMibThread* thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.after); },
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.before); },
        [&](THostInfo&, const QString& text) {
            record.Note(record.errors);
            record.errorTexts << text;
        },
        kInterval, 1000);
    TFinisher guard{thread};
    // Two failed cycles, then answers: unsettled, so 100 ms apart again.
    ASSERT_TRUE(WaitUntil([&] { return record.after.size() >= 3; }, 8000));
    FinishThread(thread);
    ASSERT_EQ(record.errors.size(), 2u);
    EXPECT_EQ(record.errorTexts[0], record.errorTexts[1]);
    EXPECT_FALSE(record.errorTexts[0].isEmpty());
    ASSERT_GE(record.before.size(), 5u);
    const std::vector<qint64> gaps = Gaps(record.before);
    EXPECT_GE(gaps[0], kInterval - 5) << "after a failure the full interval passes";
    EXPECT_GE(gaps[1], kInterval - 5);
    EXPECT_LT(gaps[2], kInterval - 5) << "after an answer the unsettled poll goes on at once";
    EXPECT_LT(gaps[3], kInterval - 5);
}

TEST(MibThread, RowCallbacksGetTheHostInfoAndReplaceMibsActsFromTheNextCycle) {
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    TDeviceInfo device;
    device.Address = agent.Address();
    THostInfo info{hkHostRow, agent.Address(), &device};
    TMibThread* thread = nullptr;
    int cycles = 0;
    QStringList seenOids;
    thread = new TMibThread(
        info, Mibs(kUpTime),
        [&](THostInfo& hostInfo, TMibArray& mibs, bool& settled) {
            ++cycles;
            seenOids << mibs.value(0).Oid;
            hostInfo.Device->DeviceName = QStringLiteral("cycle %1").arg(cycles);
            if (cycles == 1)
                thread->ReplaceMibs(Mibs(kName));
            settled = cycles >= 3;
        },
        nullptr, nullptr, 5000, 1000);
    TFinisher guard{thread};
    ASSERT_TRUE(WaitUntil([&] { return cycles >= 3; }, 5000));
    FinishThread(thread);
    const std::vector<TSnmpMessage> requests = agent.Received();
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests[0].Variables.at(0).Oid, kUpTime);
    EXPECT_EQ(requests[1].Variables.at(0).Oid, kName);
    EXPECT_EQ(requests[2].Variables.at(0).Oid, kName);
    EXPECT_EQ(seenOids.mid(0, 3), (QStringList{kUpTime, kName, kName}));
    EXPECT_EQ(device.DeviceName, "cycle 3");
}

TEST(MibThread, WindowClientsGetTheirHostThroughTheSameCallbacks) {
    auto failures = std::make_shared<std::atomic<int>>(1);
    FakeAgent agent(FailingWhile(failures));
    AimAt(agent);
    App();
    std::vector<THostInfo> seen; // error, then after
    TMibThread* thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo& hostInfo, TMibArray&, bool& settled) {
            seen.push_back(hostInfo);
            settled = true;
        },
        nullptr, [&](THostInfo& hostInfo, const QString&) { seen.push_back(hostInfo); }, 100, 1000);
    TFinisher guard{thread};
    ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 2; }, 5000));
    FinishThread(thread);
    for (const THostInfo& info : seen) {
        EXPECT_EQ(info.Kind, hkWindow);
        EXPECT_EQ(info.Host, agent.Address());
        EXPECT_EQ(info.Device, nullptr);
    }
}

TEST(MibThread, FinishThreadDuringARequestReturnsAfterItsTimeOutAndNothingRunsLater) {
    FakeAgent agent(FakeAgent::Silent());
    AimAt(agent);
    TRecord record;
    constexpr int kTimeout = 2500; // not the manager's default: the given time-out is used
    TMibThread* thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.after); },
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.before); },
        [&](THostInfo&, const QString&) { record.Note(record.errors); }, 1000, kTimeout);
    TFinisher guard{thread};
    ASSERT_TRUE(WaitUntil([&] { return !agent.Received().empty(); }, 3000));
    ASSERT_EQ(record.before.size(), 1u);
    FinishThread(thread);
    const qint64 returned = record.clock.elapsed();
    EXPECT_EQ(thread, nullptr);
    EXPECT_GE(returned - record.before.front(), kTimeout - 100) << "it waited for the request";
    EXPECT_LE(returned - record.before.front(), kTimeout + 3000);
    TrapTests::Spin(300);
    EXPECT_EQ(record.before.size(), 1u);
    EXPECT_TRUE(record.after.empty());
    EXPECT_TRUE(record.errors.empty()) << "a closing owner gets no report";
}

TEST(MibThread, FinishThreadServesACallbackThatWaitsWhileTheEventLoopIsIdle) {
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    TRecord record;
    TMibThread* thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.after); },
        [&](THostInfo&, TMibArray&, bool&) { record.Note(record.before); }, nullptr, 1000, 1000);
    // The event loop does not run: the thread now waits for its OnBeforePoll.
    QThread::msleep(300);
    EXPECT_TRUE(record.before.empty());
    FinishThread(thread); // must serve it, or it would wait forever
    EXPECT_EQ(record.before.size(), 1u);
    EXPECT_TRUE(record.after.empty()); // termination was seen before the read
    TrapTests::Spin(200);
    EXPECT_EQ(record.before.size(), 1u);
    EXPECT_TRUE(agent.Received().empty());
}

// FinishThread that starts waiting just before the thread asks for a callback must still be
// woken to serve it. The window is narrow, so the race is run many times (without the
// wake-up about one run in three hung); the watchdog turns a hang into a failure.
TEST(MibThread, FinishThreadRacingACallbackRequestNeverHangs) {
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    App();
    std::atomic<bool> done{false};
    std::thread watchdog([&done] {
        for (int i = 0; i < 300 && !done.load(); ++i)
            QThread::msleep(100);
        if (!done.load()) {
            std::fprintf(stderr, "FinishThread hung while the thread asked for a callback\n");
            std::_Exit(1);
        }
    });
    for (int i = 0; i < 3000; ++i) {
        TMibThread* thread = new TMibThread(
            THostInfo::ForWindow(agent.Address()), Mibs(kUpTime), nullptr,
            [](THostInfo&, TMibArray&, bool&) {}, nullptr, 1000, 1000);
        // Vary the moment so that some rounds meet the thread right at its request.
        if (i % 3)
            QThread::usleep(static_cast<unsigned>((i * 37) % 200));
        FinishThread(thread);
        EXPECT_EQ(thread, nullptr);
    }
    done = true;
    watchdog.join();
}

TEST(MibThread, FinishThreadFromInsideItsOwnCallbackDoesNotDeadlock) {
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    TMibThread* thread = nullptr;
    int calls = 0;
    thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) {
            ++calls;
            FinishThread(thread);
        },
        nullptr, nullptr, 1000, 1000);
    QPointer<TMibThread> watch(thread);
    ASSERT_TRUE(WaitUntil([&] { return calls >= 1; }, 3000));
    EXPECT_EQ(thread, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return watch.isNull(); }, 3000)) << "it frees itself once ended";
    EXPECT_EQ(calls, 1);
}

// Runs in a child process: it takes away the process's last file handles. Returns 0 when a
// poll whose socket cannot be created reported it once through OnPollError (in the owner
// thread, with the reason), ran no other callback, sent nothing and ended at once.
int ManagerCannotOpenScenario() {
    App();
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent);
    { TManager warmUp; } // the codec's one-time start-up is done before handles run out
    int polls = 0;
    QStringList errors;
    bool offThread = false;
    rlimit saved{};
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return 10;
    const int lowest = ::dup(0);
    if (lowest < 0)
        return 11;
    ::close(lowest);
    // One handle is left for the new thread's event dispatcher; none for the poll's socket.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest + 1);
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0)
        return 12;
    TMibThread* thread = new TMibThread(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { ++polls; },
        [&](THostInfo&, TMibArray&, bool&) { ++polls; },
        [&](THostInfo& host, const QString& text) {
            offThread |= QThread::currentThread() != App().thread();
            errors << host.Host + QStringLiteral(": ") + text;
        },
        1000, 1000);
    // The report runs in this thread: the loop must turn while the poll ends.
    const bool ended = WaitUntil([&] { return thread->Ended(); }, 3000);
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!ended)
        return 13;
    QElapsedTimer clock;
    clock.start();
    FinishThread(thread);
    if (clock.elapsed() >= 900) // nothing to wait for, not even a request time-out
        return 14;
    TrapTests::Spin(200);
    if (polls != 0 || errors.size() != 1 || offThread)
        return 15;
    if (!errors[0].startsWith(agent.Address() + QStringLiteral(": ")) ||
        errors[0].size() <= agent.Address().size() + 2)
        return 17;
    if (!agent.Received().empty())
        return 16;
    return 0;
}

TEST(MibThread, ThreadWhoseManagerCannotOpenReportsItAndEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(ManagerCannotOpenScenario()), ::testing::ExitedWithCode(0), "");
}
