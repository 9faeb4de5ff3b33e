// The poll engine on its worker thread against scripted agents and the device simulator:
// callbacks on the owner's thread with a poll thread's contract, results handed over in
// batches, stopping one poll or all of them at once, and a thousand polls with a silent tenth.

#include "core/net/udp_socket.h"
#include "core/poll/poll_engine.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/traps_test_support.h"
#include "support/devsim_process.h"
#include "support/fake_agent.h"

#include <QThread>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sys/resource.h>
#include <unistd.h>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;
using TrapTests::App;
using TrapTests::Spin;
using TrapTests::WaitUntil;

namespace {

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
const QString kName = QStringLiteral("1.3.6.1.2.1.1.5.0");

TMibArray Mibs(const QString& oid) {
    return {TMib{QStringLiteral("v"), oid, mibOctetString, {}}};
}

void AimAt(quint16 port) {
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = port;
    SetSnmpOptions(options);
}

// Waits, without running the event loop, until the worker has ended `count` cycles that the
// owner has not taken yet.
bool WaitForHandOver(const TPollEngine& engine, int count, int timeoutMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (engine.Waiting() < count) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(PollEngine, CallbacksRunOnTheOwnerThreadWithThePollThreadsContract) {
    App();
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent.Port());
    TPollEngine engine;
    ASSERT_TRUE(engine.IsOpen());
    TMibPoll* poll = nullptr;
    int cycles = 0;
    bool offThread = false;
    QStringList seen;
    THostInfo info{hkHostRow, agent.Address(), nullptr};
    poll = engine.Start(
        info, Mibs(kUpTime),
        [&](THostInfo& hostInfo, TMibArray& mibs, bool& settled) {
            offThread |= QThread::currentThread() != App().thread();
            ++cycles;
            seen << hostInfo.Host + " " + mibs.value(0).Oid;
            if (cycles == 1)
                poll->ReplaceMibs(Mibs(kName));
            settled = cycles >= 3;
        },
        nullptr, 5000, 1000);
    EXPECT_EQ(poll->Interval(), 5000);
    EXPECT_EQ(poll->Timeout(), 1000);
    EXPECT_EQ(poll->HostInfo().Kind, hkHostRow);
    ASSERT_TRUE(WaitUntil([&] { return cycles >= 3; }, 5000));
    EXPECT_FALSE(offThread);
    EXPECT_TRUE(poll->Settled());
    // The replaced list is read from the next cycle on.
    EXPECT_EQ(seen, (QStringList{agent.Address() + " " + kUpTime, agent.Address() + " " + kName,
                                 agent.Address() + " " + kName}));
    // Settled with a long interval: nothing more for a while.
    Spin(300);
    EXPECT_EQ(cycles, 3);
    engine.Finish(poll);
    EXPECT_EQ(poll, nullptr);
    EXPECT_EQ(engine.Count(), 0);
}

TEST(PollEngine, FailuresReachTheErrorCallbackWithTheOperatorText) {
    App();
    // Answers with an error status first, then the right answer.
    auto failures = std::make_shared<std::atomic<int>>(1);
    FakeAgent agent([failures](const TSnmpMessage& request) {
        FakeReply reply;
        reply.Message = FakeAgent::ResponseTo(request);
        if (failures->fetch_sub(1) > 0) {
            reply.Message.ErrorStatus = errNoSuchName;
            reply.Message.ErrorIndex = 1;
        }
        return std::vector<FakeReply>{reply};
    });
    FakeAgent silent(FakeAgent::Silent(), QStringLiteral("127.0.0.2"), agent.Port());
    AimAt(agent.Port());
    TPollEngine engine;
    std::map<QString, QStringList> errors;
    std::map<QString, int> answers;
    const auto onAfter = [&](THostInfo& hostInfo, TMibArray&, bool&) {
        ++answers[hostInfo.Host];
        // A callback that throws fails its cycle: the error callback gets its message.
        if (answers[hostInfo.Host] == 1)
            throw EError(QStringLiteral("display failed"));
    };
    const auto onError = [&](THostInfo& hostInfo, const QString& text) {
        errors[hostInfo.Host] << text;
    };
    TMibPoll* answering = engine.Start(THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
                                       onAfter, onError, 100, 1000);
    // Its next cycle comes long after this test has looked.
    TMibPoll* quiet = engine.Start(THostInfo::ForWindow(silent.Address()), Mibs(kUpTime), onAfter,
                                   onError, 20000, 1000);
    ASSERT_TRUE(WaitUntil(
        [&] { return answers[agent.Address()] >= 2 && !errors[silent.Address()].isEmpty(); },
        8000));
    EXPECT_EQ(errors[agent.Address()],
              (QStringList{TOidManager::ErrorStatusText(errNoSuchName), "display failed"}));
    EXPECT_EQ(answering->ErrorText(), QStringLiteral("display failed"));
    EXPECT_EQ(errors[silent.Address()].first(), QString::fromLatin1(TOidManager::kTimeoutText));
    EXPECT_EQ(answers.count(silent.Address()), 0u);
    // The silent host was asked three times for its one cycle.
    EXPECT_EQ(silent.Received().size(), 3u);
    engine.Finish(answering);
    engine.Finish(quiet);
}

TEST(PollEngine, ResultsReachTheOwnerManyPollsPerHandOver) {
    App();
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent.Port());
    TPollEngine engine;
    constexpr int kPolls = 200;
    int calls = 0;
    std::vector<TMibPoll*> polls;
    for (int i = 0; i < kPolls; ++i)
        polls.push_back(engine.Start(
            THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
            [&](THostInfo&, TMibArray&, bool& settled) {
                ++calls;
                settled = true;
            },
            nullptr, 60000, 1000));
    // The event loop does not run meanwhile: everything waits for one hand-over.
    ASSERT_TRUE(WaitForHandOver(engine, kPolls));
    EXPECT_EQ(calls, 0);
    const quint64 before = engine.HandOvers();
    QCoreApplication::processEvents();
    EXPECT_EQ(engine.HandOvers(), before + 1);
    EXPECT_EQ(calls, kPolls);
    EXPECT_EQ(engine.Delivered(), static_cast<quint64>(kPolls));
    engine.FinishAll();
    EXPECT_EQ(engine.Count(), 0);
}

TEST(PollEngine, FinishingServesWhatWasHandedOverAndNothingRunsLater) {
    App();
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent.Port());
    TPollEngine engine;
    int calls = 0;
    TMibPoll* poll = engine.Start(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { ++calls; }, nullptr, 1000, 1000);
    ASSERT_TRUE(WaitForHandOver(engine, 1));
    engine.Finish(poll); // its ended cycle runs now, as a waiting poll thread's callback would
    EXPECT_EQ(calls, 1);
    const size_t asked = agent.Received().size();
    Spin(400);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(agent.Received().size(), asked);

    // From inside its own callback: freed once the callback has returned.
    TMibPoll* self = nullptr;
    self = engine.Start(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) {
            ++calls;
            engine.Finish(self);
        },
        nullptr, 100, 1000);
    ASSERT_TRUE(WaitUntil([&] { return calls >= 2; }, 5000));
    EXPECT_EQ(self, nullptr);
    Spin(300);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(engine.Count(), 0);
}

TEST(PollEngine, FinishAllEndsPollsWaitingForAnswersAtOnce) {
    App();
    FakeAgent silent(FakeAgent::Silent());
    AimAt(silent.Port());
    TPollEngine engine;
    int reports = 0;
    for (int i = 0; i < 50; ++i)
        engine.Start(
            THostInfo::ForWindow(silent.Address()), Mibs(kUpTime),
            [&](THostInfo&, TMibArray&, bool&) { ++reports; },
            [&](THostInfo&, const QString&) { ++reports; }, 1000, 6000);
    ASSERT_TRUE(silent.WaitForRequests(50, 5000));
    // Every poll waits for its answer; they all end here, none reports.
    engine.FinishAll();
    EXPECT_EQ(engine.Count(), 0);
    Spin(200);
    const size_t asked = silent.Received().size();
    Spin(2500); // past the first repeat at a third of the time-out
    EXPECT_EQ(silent.Received().size(), asked);
    EXPECT_EQ(reports, 0);
}

TEST(PollEngine, AThousandDevicesWithASilentTenth) {
    App();
    TestSupport::DevsimProcess sim;
    ASSERT_TRUE(sim.Start({"--fleet", "1:250,3:250,5:250,6:250"}, 30000))
        << sim.ErrorText().toStdString();
    AimAt(sim.Port());
    std::set<QString> silent;
    for (size_t i = 0; i < sim.Devices().size(); i += 10) {
        silent.insert(sim.Devices()[i].Address);
        ASSERT_EQ(sim.Command("silent " + sim.Devices()[i].Address), QStringLiteral("ok"));
    }
    TPollEngine engine;
    std::map<QString, int> answers, failures;
    for (const auto& device : sim.Devices())
        engine.Start(
            THostInfo::ForWindow(device.Address), Mibs(kUpTime),
            [&](THostInfo& hostInfo, TMibArray& mibs, bool& settled) {
                if (!mibs.value(0).Value.toString().isEmpty())
                    ++answers[hostInfo.Host];
                settled = true;
            },
            [&](THostInfo& hostInfo, const QString& text) {
                if (text == QString::fromLatin1(TOidManager::kTimeoutText))
                    ++failures[hostInfo.Host];
            },
            300, 1000);
    // Two cycles of every answering device, one time-out of every silent one.
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (failures.size() < silent.size() || answers.size() < 900)
                return false;
            for (const auto& [host, count] : answers)
                if (count < 2)
                    return false;
            return true;
        },
        30000))
        << answers.size() << " answering, " << failures.size() << " silent";
    for (const QString& host : silent)
        EXPECT_EQ(answers.count(host), 0u) << host.toStdString();
    for (const auto& [host, count] : failures)
        EXPECT_TRUE(silent.count(host)) << host.toStdString();
    engine.FinishAll();
}

namespace {

// Runs in a child process: it takes away the process's last file handles. Returns 0 when an
// engine whose endpoint cannot be opened takes polls that never call back and end at once.
int EngineCannotOpenScenario() {
    App();
    FakeAgent agent(FakeAgent::Echo());
    AimAt(agent.Port());
    // The sanitizers' type checks look at an object's memory through a pipe the first time
    // they meet its type; without file handles they cannot. An engine and a socket error made
    // beforehand let them know both types.
    std::make_unique<TPollEngine>().reset();
    (void)ESocketError(QStringLiteral("warm-up")).Number();
    rlimit saved{};
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return 10;
    const int lowest = ::dup(0);
    if (lowest < 0)
        return 11;
    ::close(lowest);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0)
        return 12;
    auto engine = std::make_unique<TPollEngine>();
    setrlimit(RLIMIT_NOFILE, &saved);
    if (engine->IsOpen())
        return 13;
    int calls = 0;
    TMibPoll* poll = engine->Start(
        THostInfo::ForWindow(agent.Address()), Mibs(kUpTime),
        [&](THostInfo&, TMibArray&, bool&) { ++calls; },
        [&](THostInfo&, const QString&) { ++calls; }, 100, 1000);
    Spin(400);
    if (calls != 0 || !agent.Received().empty())
        return 14;
    engine->Finish(poll);
    if (poll || engine->Count() != 0)
        return 15;
    engine.reset();
    return 0;
}

} // namespace

TEST(PollEngine, AnEngineWithoutEndpointTakesPollsThatNeverCallBack) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(EngineCannotOpenScenario()), ::testing::ExitedWithCode(0), "");
}
