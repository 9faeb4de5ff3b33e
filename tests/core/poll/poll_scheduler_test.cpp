// The poll engine's state machine on a virtual clock and in-memory agents: the requests, the
// repeats and time-outs, the cadence of the cycles, the owner's decisions, stopping, pacing,
// and a thousand polls with a silent tenth. No socket and no real time: every figure checked
// is a virtual millisecond the rules give exactly.

#include "core/poll/poll_scheduler.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/poll_timing.h"
#include "core/snmp/snmp_codec.h"
#include "support/fake_agent.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
const QString kName = QStringLiteral("1.3.6.1.2.1.1.5.0");
const QString kTimeoutText = QString::fromLatin1(TOidManager::kTimeoutText);

TMibArray Mibs(std::initializer_list<QString> oids) {
    TMibArray mibs;
    for (const QString& oid : oids)
        mibs.append(TMib{QStringLiteral("v"), oid, mibOctetString, {}});
    return mibs;
}

// A host on loopback; `n` picks the address.
QString Host(int n) {
    return QStringLiteral("127.0.%1.%2").arg(10 + n / 250).arg(1 + n % 250);
}

TPollRequest Request(int n, int interval = 1000, int timeout = 1000,
                     const TMibArray& mibs = Mibs({kUpTime})) {
    TPollRequest request;
    request.Host = Host(n);
    request.AgentPort = 161;
    request.Community = "public";
    request.Mibs = mibs;
    request.Interval = interval;
    request.Timeout = timeout;
    return request;
}

// What an agent does with one request: answer after a delay, or not at all.
struct TAnswer {
    TAnswer(bool answers = true, int delayMs = 0, std::function<void(TSnmpMessage&)> edit = {})
        : Answers(answers), DelayMs(delayMs), Edit(std::move(edit)) {}
    bool Answers;
    int DelayMs;
    std::function<void(TSnmpMessage&)> Edit; // changes the answer
};

// The scheduler, a virtual clock, agents by address and an owner that continues each poll at
// once, settled when `settleAfter` answers were seen (never when negative).
class TBench {
public:
    TPollScheduler Scheduler{1000};
    int64_t Now = 0;
    std::function<TAnswer(const TUdpPeer& to, const TSnmpMessage& request)> Agent =
        [](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{}; };
    int SettleAfter = -1;
    // Per poll: when each cycle's first request went out, every send, every result.
    std::map<TPollId, std::vector<int64_t>> Starts;
    std::map<TPollId, std::vector<int64_t>> Sends;
    std::map<TPollId, std::vector<TPollResult>> Results;
    std::map<TPollId, std::vector<int64_t>> ResultTimes;
    std::map<TPollId, std::optional<TMibArray>> NextMibs; // handed over with the next Continue
    std::vector<TSnmpMessage> Requests;

    void Add(TPollId id, const TPollRequest& request) {
        m_polls[request.Host] = id;
        Scheduler.Add(id, request, Now);
        Pump();
    }

    // Runs the virtual clock to `until`, event by event.
    void RunUntil(int64_t until) {
        for (;;) {
            Pump();
            int64_t due = Scheduler.NextDue(Now);
            if (!m_inFlight.empty())
                due = due < 0 ? m_inFlight.begin()->first
                              : std::min<int64_t>(due, m_inFlight.begin()->first);
            if (due < 0 || due > until)
                break;
            Now = std::max(Now, due);
        }
        Now = until;
        Pump();
    }

private:
    void Pump() {
        for (bool busy = true; busy;) {
            busy = false;
            // Answers whose time has come.
            while (!m_inFlight.empty() && m_inFlight.begin()->first <= Now) {
                const auto [when, answer] = *m_inFlight.begin();
                m_inFlight.erase(m_inFlight.begin());
                Scheduler.Receive(answer.second.constData(),
                                  static_cast<size_t>(answer.second.size()), answer.first, Now);
                busy = true;
            }
            Scheduler.RunDue(Now);
            for (const TPollDatagram& out : Scheduler.TakeOutgoing()) {
                busy = true;
                TSnmpMessage request;
                EXPECT_TRUE(SnmpCodec::Decode(out.Datagram, request));
                Requests.push_back(request);
                const TPollId id = m_polls[out.To.AddressText()];
                if (m_lastRequest[id] != request.RequestId)
                    Starts[id].push_back(Now);
                m_lastRequest[id] = request.RequestId;
                Sends[id].push_back(Now);
                const TAnswer answer = Agent(out.To, request);
                if (!answer.Answers)
                    continue;
                TSnmpMessage reply = TestSupport::FakeAgent::ResponseTo(request);
                for (TSnmpVariable& v : reply.Variables)
                    v = TSnmpVariable::Text(v.Oid, snmpOctetString, QStringLiteral("up"));
                if (answer.Edit)
                    answer.Edit(reply);
                m_inFlight.emplace(Now + answer.DelayMs,
                                   std::make_pair(out.To, SnmpCodec::Encode(reply)));
            }
            for (TPollResult& result : Scheduler.TakeResults()) {
                busy = true;
                const TPollId id = result.Poll;
                const bool failed = result.Failed;
                const int answered =
                    static_cast<int>(std::count_if(Results[id].begin(), Results[id].end(),
                                                   [](const TPollResult& r) { return !r.Failed; }));
                Results[id].push_back(std::move(result));
                ResultTimes[id].push_back(Now);
                const bool settled = SettleAfter >= 0 && answered + (failed ? 0 : 1) > SettleAfter;
                Scheduler.Continue(id, settled, failed, std::exchange(NextMibs[id], std::nullopt),
                                   Now);
            }
        }
    }

    std::map<QString, TPollId> m_polls;
    std::map<TPollId, int32_t> m_lastRequest;
    std::multimap<int64_t, std::pair<TUdpPeer, QByteArray>> m_inFlight;
};

std::vector<int64_t> Gaps(const std::vector<int64_t>& times) {
    std::vector<int64_t> gaps;
    for (size_t i = 1; i < times.size(); ++i)
        gaps.push_back(times[i] - times[i - 1]);
    return gaps;
}

} // namespace

TEST(PollScheduler, ASilentHostIsAskedThreeTimesThenFailsWithTheTimeOutText) {
    struct Case {
        int timeout;   // handed to the poll
        int effective; // what the requests wait
    };
    for (const Case c : {Case{1500, 1500}, Case{200, 1000}, Case{90000, 30000}}) {
        SCOPED_TRACE(c.timeout);
        TBench bench;
        bench.Agent = [](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{false}; };
        bench.Add(1, Request(0, 5000, c.timeout));
        bench.RunUntil(c.effective);
        const int third = c.effective / 3;
        EXPECT_EQ(bench.Sends[1], (std::vector<int64_t>{0, third, 2 * third}));
        ASSERT_EQ(bench.Results[1].size(), 1u);
        EXPECT_TRUE(bench.Results[1][0].Failed);
        EXPECT_EQ(bench.Results[1][0].ErrorText, kTimeoutText);
        EXPECT_EQ(bench.ResultTimes[1][0], c.effective);
        // The repeats carry the same request; the next cycle a new one.
        ASSERT_EQ(bench.Requests.size(), 3u);
        EXPECT_EQ(bench.Requests[0].RequestId, bench.Requests[2].RequestId);
        bench.RunUntil(c.effective + PollPauseMs(5000, false, true));
        ASSERT_EQ(bench.Requests.size(), 4u);
        EXPECT_NE(bench.Requests[3].RequestId, bench.Requests[0].RequestId);
        EXPECT_EQ(bench.Scheduler.Outstanding(), 1);
    }
}

TEST(PollScheduler, ALostDatagramCostsOneRepeatNotTheCycle) {
    TBench bench;
    int asked = 0;
    bench.Agent = [&](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{++asked > 1, 5}; };
    bench.Add(1, Request(0, 1000, 3000));
    bench.RunUntil(1100);
    ASSERT_EQ(bench.Results[1].size(), 1u);
    EXPECT_FALSE(bench.Results[1][0].Failed);
    EXPECT_EQ(bench.ResultTimes[1][0], 1005); // the repeat at a third of 3000 ms, answered
    EXPECT_EQ(bench.Results[1][0].Mibs[0].Value.toString(), QStringLiteral("up"));
}

TEST(PollScheduler, CyclesFollowTheCadenceOfThePollThread) {
    struct Case {
        const char* name;
        int interval;
        int settleAfter; // answers before the owner settles the poll; -1 never
        bool answers;
        std::vector<int64_t> starts; // of the first cycles
    };
    const Case cases[] = {
        // Unsettled and answered: 100 ms after each answer (answers take 3 ms).
        {"unsettled", 5000, -1, true, {0, 103, 206, 309}},
        // Settled from the second answer on: then Interval div 100 + 1 pauses.
        {"settled", 1000, 1, true, {0, 103, 1206, 2309}},
        // An interval below 100 ms: one pause.
        {"short interval", 50, 0, true, {0, 103, 206}},
        // Failing while unsettled: the full interval after each time-out (1000 ms).
        {"failing", 700, -1, false, {0, 1800, 3600}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBench bench;
        const bool answers = c.answers;
        bench.Agent = [answers](const TUdpPeer&, const TSnmpMessage&) {
            return TAnswer{answers, 3};
        };
        bench.SettleAfter = c.settleAfter;
        bench.Add(7, Request(0, c.interval));
        bench.RunUntil(c.starts.back());
        const std::vector<int64_t> starts(bench.Starts[7].begin(),
                                          bench.Starts[7].begin() +
                                              std::min(bench.Starts[7].size(), c.starts.size()));
        EXPECT_EQ(starts, c.starts);
    }
}

TEST(PollScheduler, SettledCyclesDoNotDriftOverAnHour) {
    TBench bench;
    bench.Agent = [](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{true, 7}; };
    bench.SettleAfter = 0;
    bench.Add(1, Request(0, 1000));
    bench.RunUntil(3600 * 1000);
    const std::vector<int64_t> gaps = Gaps(bench.Starts[1]);
    ASSERT_GT(gaps.size(), 3000u);
    // Each gap is the answer's 7 ms and 11 pauses of 100 ms, never more: nothing accumulates.
    EXPECT_EQ(std::set<int64_t>(gaps.begin(), gaps.end()), std::set<int64_t>{1107});
    EXPECT_EQ(bench.Starts[1].back(), static_cast<int64_t>(gaps.size()) * 1107);
}

TEST(PollScheduler, AnswersAreTakenOnlyFromTheAgentAskedAndForTheRequestAsked) {
    struct Case {
        const char* name;
        std::function<void(TSnmpMessage&)> edit;
        std::optional<QString> failure; // nullopt: the answer is taken
    };
    const Case cases[] = {
        {"as asked", {}, std::nullopt},
        {"other request id", [](TSnmpMessage& m) { m.RequestId += 1; }, kTimeoutText},
        {"not a response", [](TSnmpMessage& m) { m.PduType = pduGetRequest; }, kTimeoutText},
        {"error status",
         [](TSnmpMessage& m) {
             m.ErrorStatus = errNoSuchName;
             m.ErrorIndex = 1;
         },
         TOidManager::ErrorStatusText(errNoSuchName)},
        {"variable missing", [](TSnmpMessage& m) { m.Variables.pop_back(); },
         QStringLiteral("The response lacks the variable 1.3.6.1.2.1.1.5.0")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBench bench;
        const auto edit = c.edit;
        bench.Agent = [edit](const TUdpPeer&, const TSnmpMessage&) {
            return TAnswer{true, 2, edit};
        };
        bench.SettleAfter = 0; // one cycle until the time-out
        bench.Add(1, Request(0, 5000, 1000, Mibs({kUpTime, kName})));
        bench.RunUntil(1000);
        ASSERT_EQ(bench.Results[1].size(), 1u);
        const TPollResult& result = bench.Results[1][0];
        EXPECT_EQ(result.Failed, c.failure.has_value());
        if (c.failure) {
            EXPECT_EQ(result.ErrorText, *c.failure);
            // A failed cycle changes no value.
            EXPECT_FALSE(result.Mibs[0].Value.isValid());
        } else {
            EXPECT_EQ(result.Mibs[1].Value.toString(), QStringLiteral("up"));
        }
    }

    // An answer from another address with the right request id is not the answer either.
    TBench bench;
    TPollScheduler& scheduler = bench.Scheduler;
    scheduler.Add(1, Request(0), 0);
    scheduler.RunDue(0);
    const std::vector<TPollDatagram> sent = scheduler.TakeOutgoing();
    ASSERT_EQ(sent.size(), 1u);
    TSnmpMessage request;
    ASSERT_TRUE(SnmpCodec::Decode(sent[0].Datagram, request));
    const QByteArray reply = SnmpCodec::Encode(TestSupport::FakeAgent::ResponseTo(request));
    scheduler.Receive(reply.constData(), static_cast<size_t>(reply.size()),
                      TUdpPeer{sent[0].To.Address + 1, sent[0].To.Port}, 1);
    scheduler.Receive(reply.constData(), static_cast<size_t>(reply.size()),
                      TUdpPeer{sent[0].To.Address, static_cast<quint16>(sent[0].To.Port + 1)}, 1);
    scheduler.Receive("\x30\x03garbage", 10, sent[0].To, 1);
    EXPECT_TRUE(scheduler.TakeResults().empty());
    scheduler.Receive(reply.constData(), static_cast<size_t>(reply.size()), sent[0].To, 2);
    EXPECT_EQ(scheduler.TakeResults().size(), 1u);
    // A second copy (the agent answered a repeat too) is dropped.
    scheduler.Receive(reply.constData(), static_cast<size_t>(reply.size()), sent[0].To, 3);
    EXPECT_TRUE(scheduler.TakeResults().empty());
}

TEST(PollScheduler, RequestsThatCannotGoFailAtOnce) {
    struct Case {
        const char* name;
        QString host;
        TMibArray mibs;
        QString failure;
    };
    const Case cases[] = {
        {"no dotted address", QStringLiteral("device.example"), Mibs({kUpTime}), kTimeoutText},
        {"bad OID", QStringLiteral("127.0.0.1"), Mibs({QStringLiteral("1.3.x")}),
         QStringLiteral("Invalid OID \"1.3.x\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPollScheduler scheduler;
        TPollRequest request = Request(0);
        request.Host = c.host;
        request.Mibs = c.mibs;
        scheduler.Add(1, request, 0);
        scheduler.RunDue(0);
        EXPECT_TRUE(scheduler.TakeOutgoing().empty());
        const std::vector<TPollResult> results = scheduler.TakeResults();
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].Failed);
        EXPECT_EQ(results[0].ErrorText, c.failure);
    }
    // The system refused the datagram: that cycle fails now.
    TPollScheduler scheduler;
    scheduler.Add(1, Request(0), 0);
    scheduler.RunDue(0);
    const std::vector<TPollDatagram> sent = scheduler.TakeOutgoing();
    ASSERT_EQ(sent.size(), 1u);
    scheduler.SendRefused(sent[0].RequestId, 0);
    const std::vector<TPollResult> results = scheduler.TakeResults();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].ErrorText, kTimeoutText);
    EXPECT_EQ(scheduler.Outstanding(), 0);
}

TEST(PollScheduler, TheOwnerDecidesWhatTheNextCycleReads) {
    TBench bench;
    bench.Agent = [](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{true, 1}; };
    bench.NextMibs[1] = Mibs({kName, kUpTime});
    bench.Add(1, Request(0, 1000, 1000, Mibs({kUpTime})));
    bench.RunUntil(250);
    ASSERT_GE(bench.Requests.size(), 3u);
    EXPECT_EQ(bench.Requests[0].Variables.size(), 1u);
    ASSERT_EQ(bench.Requests[1].Variables.size(), 2u);
    EXPECT_EQ(bench.Requests[1].Variables[0].Oid, kName);
    EXPECT_EQ(bench.Requests[2].Variables.size(), 2u); // kept from then on
    EXPECT_EQ(bench.Results[1][1].Mibs.size(), 2);
    EXPECT_EQ(bench.Requests[0].Community, QByteArray("public"));
}

TEST(PollScheduler, AStoppedPollSendsNothingMoreAndItsAnswerIsDropped) {
    TBench bench;
    bench.Agent = [](const TUdpPeer&, const TSnmpMessage&) { return TAnswer{true, 200}; };
    bench.Add(1, Request(0));
    bench.Add(2, Request(1));
    bench.RunUntil(100); // both wait for their answers
    EXPECT_EQ(bench.Scheduler.Outstanding(), 2);
    bench.Scheduler.Remove(1);
    EXPECT_EQ(bench.Scheduler.Outstanding(), 1);
    bench.RunUntil(5000);
    EXPECT_TRUE(bench.Results[1].empty());
    EXPECT_EQ(bench.Sends[1].size(), 1u);
    EXPECT_GT(bench.Results[2].size(), 3u);

    // Clear stops everything at once, in any phase.
    bench.Scheduler.Clear();
    const size_t requests = bench.Requests.size();
    bench.RunUntil(20000);
    EXPECT_EQ(bench.Requests.size(), requests);
    EXPECT_EQ(bench.Scheduler.Count(), 0);
    EXPECT_EQ(bench.Scheduler.NextDue(bench.Now), -1);
}

TEST(PollScheduler, AThousandPollsWithASilentTenthKeepTheirCadence) {
    TBench bench;
    bench.Agent = [](const TUdpPeer& to, const TSnmpMessage&) {
        // Every tenth host is silent; the others answer within a few milliseconds.
        const bool silent = (to.Address & 0xFF) % 10 == 1;
        return TAnswer{!silent, static_cast<int>(to.Address % 5) + 1};
    };
    bench.SettleAfter = 1;
    for (int n = 0; n < 1000; ++n)
        bench.Add(static_cast<TPollId>(n + 1), Request(n, 1000, 1000));
    bench.RunUntil(30000);
    int silent = 0;
    for (int n = 0; n < 1000; ++n) {
        const TPollId id = static_cast<TPollId>(n + 1);
        const bool isSilent = (1 + n % 250) % 10 == 1;
        const std::vector<TPollResult>& results = bench.Results[id];
        if (isSilent) {
            ++silent;
            // A time-out per cycle, the full interval after each: 1000 + 1100 ms apart.
            ASSERT_EQ(results.size(), 14u) << Host(n).toStdString();
            for (const TPollResult& r : results)
                ASSERT_EQ(r.ErrorText, kTimeoutText);
            for (int64_t gap : Gaps(bench.Starts[id]))
                ASSERT_EQ(gap, 2100);
            continue;
        }
        // Answered at once, settled on the second answer, then 1100 ms after each answer.
        ASSERT_GE(results.size(), 26u) << Host(n).toStdString();
        for (const TPollResult& r : results)
            ASSERT_FALSE(r.Failed) << Host(n).toStdString();
        quint32 address = 0;
        ASSERT_TRUE(TUdpSocket::ParseAddress(Host(n), address));
        const int64_t delay = address % 5 + 1;
        const std::vector<int64_t> gaps = Gaps(bench.Starts[id]);
        ASSERT_EQ(gaps[0], delay + 100) << Host(n).toStdString();
        for (size_t k = 1; k < gaps.size(); ++k)
            ASSERT_EQ(gaps[k], delay + 1100) << Host(n).toStdString();
    }
    EXPECT_EQ(silent, 100);
}

TEST(PollScheduler, AFleetDueAtOnceStartsInPacedGroups) {
    TPollScheduler scheduler;
    constexpr int kPolls = 5000;
    for (int n = 0; n < kPolls; ++n)
        scheduler.Add(static_cast<TPollId>(n + 1), Request(n), 0);
    scheduler.RunDue(0);
    EXPECT_EQ(scheduler.TakeOutgoing().size(), static_cast<size_t>(TPollScheduler::kStartBurst));
    EXPECT_EQ(scheduler.Waiting(), kPolls - static_cast<int>(TPollScheduler::kStartBurst));
    // The rest follow at the start rate, with the repeats of those already asked.
    int64_t now = 0;
    while (scheduler.Waiting() > 0) {
        now = scheduler.NextDue(now);
        ASSERT_GE(now, 0);
        scheduler.RunDue(now);
        scheduler.TakeOutgoing();
    }
    EXPECT_EQ(scheduler.Outstanding(), kPolls);
    const int64_t expected = static_cast<int64_t>((kPolls - TPollScheduler::kStartBurst) * 1000 /
                                                  TPollScheduler::kStartsPerSecond);
    EXPECT_GE(now, expected - 1);
    EXPECT_LE(now, expected + 1);
}
