// The probes' state machines against simulated devices in-process (the simulator's own
// device code answers each datagram), on a clock the test moves: how many requests a probe
// takes, what a device lacks, lost and late answers, a device that changed, the 64-bit
// counters, and the bounds of what the exporter remembers.

#include "exporter/probe_scheduler.h"

#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_codec.h"
#include "devsim/sim_device.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

// The simulated devices boot at this time on the test's millisecond clock; the fixture starts 60 s
// later, which the devices report as an up time of 6000.
constexpr int64_t kBoot = 5'000'000;
using TAgent = std::function<std::optional<QByteArray>(const QByteArray& request, int64_t now)>;

// Builds a simulated device whose MAC and name are derived from its type, address and number, with
// the communities "public" and "private", booted at kBoot.
TSimDevice Device(uint8_t type, quint32 address, int number = 1) {
    TDeviceIdentity id;
    id.Number = number;
    id.Address = address;
    id.ProductType = type;
    id.Features = DefaultFeatures(type);
    id.Mac = DeviceMac(address);
    id.Name = DeviceName(type, number);
    return TSimDevice(id, "public", "private", kBoot);
}

// Loopback in a test: datagrams go to the agent of their address, answers come back from it.
class TNetwork {
public:
    // Only a reference is kept: the scheduler must outlive the network.
    explicit TNetwork(TProbeScheduler& scheduler) : m_scheduler(scheduler) {}

    // The device is captured by reference and must outlive the network. Adding again at the same
    // address replaces the agent, which is how a device is swapped on site. The device's reset
    // flag is ignored.
    void Add(quint32 address, TSimDevice& device) {
        m_agents[address] = [&device](const QByteArray& request, int64_t now) {
            bool reset = false;
            return device.Handle(request.constData(), static_cast<size_t>(request.size()), now,
                                 reset);
        };
    }
    void Add(quint32 address, TAgent agent) { m_agents[address] = std::move(agent); }

    // Delivers what the scheduler sends (each datagram `drop` does not refuse) and hands the
    // answers back, until nothing more moves. Returns the datagrams sent.
    int Exchange(int64_t now, const std::function<bool(const TPollDatagram&)>& drop = {}) {
        // Loops until TakeOutgoing is empty, because each delivered answer may make the scheduler
        // queue its next request at once. Everything happens at the same `now`, so no wait runs
        // out inside one exchange.
        int sent = 0;
        for (;;) {
            const std::vector<TPollDatagram> outgoing = m_scheduler.TakeOutgoing();
            if (outgoing.empty())
                return sent;
            sent += static_cast<int>(outgoing.size());
            for (const TPollDatagram& datagram : outgoing) {
                // Dropped datagrams are still recorded here and still counted in `sent`.
                Requests.push_back(datagram);
                if (drop && drop(datagram))
                    continue;
                const auto agent = m_agents.find(datagram.To.Address);
                // A datagram to an address with no agent is lost silently, as is an answer that
                // does not decode.
                if (agent == m_agents.end())
                    continue;
                const std::optional<QByteArray> answer = agent->second(datagram.Datagram, now);
                TSnmpMessage message;
                // The answer is handed back as coming from the peer the request went to, which is
                // the address and port the scheduler matches answers against.
                if (answer && SnmpCodec::Decode(*answer, message))
                    m_scheduler.Receive(message, datagram.To, now);
            }
        }
    }

    // Requests holds every datagram taken since the last clear, dropped ones included; tests clear
    // it between probes.
    std::vector<TPollDatagram> Requests;

private:
    TProbeScheduler& m_scheduler;
    std::map<quint32, TAgent> m_agents;
};

// Dereferenced without a check; the module tests make sure this name exists.
const TProbeModule& Default() {
    return *FindProbeModule(QString::fromLatin1(kDefaultProbeModule));
}

// The default budget of 9500 ms is what ProbeBudgetMs gives without a time-out header. WaitMs of
// 1000 sets when a request is given up, and a resend comes halfway through it.
TProbeSpec Spec(quint32 address, int64_t now, int budgetMs = 9500) {
    TProbeSpec spec;
    spec.Address = address;
    spec.Port = 161;
    spec.Module = &Default();
    spec.Deadline = now + budgetMs;
    spec.WaitMs = 1000;
    return spec;
}

// Expects exactly one finished probe; if there is none, it returns an empty outcome so the test
// can go on and report the rest.
TProbeOutcome One(TProbeScheduler& scheduler) {
    std::vector<TFinishedProbe> finished = scheduler.TakeFinished();
    EXPECT_EQ(finished.size(), 1u);
    return finished.empty() ? TProbeOutcome{} : finished.front().Outcome;
}

// The codec is initialised before each test. The scheduler is declared before the network, so it
// is built first and the network's reference is valid.
class ProbeScheduler : public ::testing::Test {
protected:
    void SetUp() override { SnmpCodec::Initialize(); }
    TProbeScheduler scheduler{100};
    TNetwork network{scheduler};
    int64_t now = kBoot + 60'000;
};

// A first probe needs 3 datagrams: one to identify the device, then the values and the station
// count at the same time.
TEST_F(ProbeScheduler, ADeviceSeenBeforeTakesOneRoundTrip) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    network.Add(0x7F000101, ap);
    scheduler.Start(1, Spec(0x7F000101, now), now);
    // sysObjectID, then the values and the station count at the same time.
    EXPECT_EQ(network.Exchange(now), 3);
    TProbeOutcome first = One(scheduler);
    ASSERT_TRUE(first.Success) << first.Error.toStdString();
    EXPECT_EQ(first.Requests, 3);
    EXPECT_EQ(first.Missing, 0);
    EXPECT_EQ(first.Reading.ProductType, ptLX310);
    EXPECT_EQ(first.Reading.Name.toStdString(), ap.Identity().Name.toStdString());
    EXPECT_EQ(first.Reading.SoftwareVersion.toStdString(), "2.4.1");
    EXPECT_EQ(first.Reading.MacAddress.toStdString(), "02:56:54:00:01:01");
    // 60 s after boot reads as 6000, so the up time counts hundredths of a second.
    EXPECT_EQ(first.Reading.UpTime, 6000u);
    EXPECT_EQ(first.Reading.Stations, 3);
    EXPECT_TRUE(first.Reading.Channel.has_value());
    EXPECT_FALSE(first.Reading.Quality.has_value()); // an access point has no link of its own
    for (const std::optional<quint64>& counter : first.Counters)
        EXPECT_TRUE(counter.has_value());

    // 15 s later the device is known, so the identify step is skipped and the up time reads 75 s,
    // or 7500.
    now += 15'000;
    network.Requests.clear();
    scheduler.Start(2, Spec(0x7F000101, now), now);
    EXPECT_EQ(network.Exchange(now), 2);
    const TProbeOutcome second = One(scheduler);
    EXPECT_TRUE(second.Success);
    EXPECT_EQ(second.Requests, 2);
    EXPECT_EQ(second.Reading.UpTime, 7500u);
    ASSERT_EQ(network.Requests.size(), 2u);
    TSnmpMessage values;
    // Requests[0] is the values request, a GetRequest with 2 + 4 + 1 + 24 = 31 variables.
    ASSERT_TRUE(SnmpCodec::Decode(network.Requests[0].Datagram, values));
    EXPECT_EQ(values.PduType, pduGetRequest);
    EXPECT_EQ(values.Variables.size(), 2u + 4u + 1u + 24u); // ids, identity, channel, counters
}

// A client bridge reports link and signal quality, each no more than 15, and also its port state,
// its model and one station.
TEST_F(ProbeScheduler, ClientBridgeGivesItsLinkQualityAndSignalStrength) {
    TSimDevice web = Device(ptWEB, 0x7F000103, 3);
    network.Add(0x7F000103, web);
    scheduler.Start(1, Spec(0x7F000103, now), now);
    network.Exchange(now);
    const TProbeOutcome outcome = One(scheduler);
    ASSERT_TRUE(outcome.Success);
    ASSERT_TRUE(outcome.Reading.Quality.has_value());
    EXPECT_LE(outcome.Reading.Quality->Link, 15);
    EXPECT_LE(outcome.Reading.Quality->Signal, 15);
    EXPECT_EQ(outcome.Reading.PortState, 3);
    EXPECT_EQ(outcome.Reading.Model.toStdString(), "WEB");
    EXPECT_EQ(outcome.Reading.Stations, 1);
}

// Two variables are dropped from the device: one identity value and counter 9.
TEST_F(ProbeScheduler, AVariableTheDeviceLacksIsLeftOutCountedAndRemembered) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    ASSERT_TRUE(ap.Drop(QStringLiteral("1.3.6.1.4.1.6923.1.2.3.0"))); // H/W Version
    ASSERT_TRUE(ap.Drop(QStringLiteral("1.3.6.1.2.1.2.2.1.14.2")));   // a counter
    network.Add(0x7F000101, ap);
    scheduler.Start(1, Spec(0x7F000101, now), now);
    network.Exchange(now);
    const TProbeOutcome first = One(scheduler);
    ASSERT_TRUE(first.Success);
    EXPECT_EQ(first.Missing, 2);
    EXPECT_EQ(first.Requests, 5); // identify, values, values without one, without both, stations
    EXPECT_TRUE(first.Reading.HardwareVersion.isEmpty());
    EXPECT_FALSE(first.Reading.Name.isEmpty());
    // Only the dropped counter's slot is empty; its neighbour, counter 8, is still read.
    EXPECT_FALSE(first.Counters[9].has_value());
    EXPECT_TRUE(first.Counters[8].has_value());

    // Known now: one round trip, the lacking counted still.
    now += 15'000;
    // The missing variables are remembered: they are not asked for, yet they are still reported as
    // missing.
    scheduler.Start(2, Spec(0x7F000101, now), now);
    EXPECT_EQ(network.Exchange(now), 2);
    const TProbeOutcome second = One(scheduler);
    EXPECT_EQ(second.Missing, 2);
    EXPECT_EQ(second.Requests, 2);

    // After a while they are asked again (a device may have got them meanwhile).
    now += TProbeScheduler::kAskMissingAgainMs;
    scheduler.Start(3, Spec(0x7F000101, now), now);
    // No identify step this time: the values with both lacking ones, without one, without both,
    // and the stations make 4.
    EXPECT_EQ(network.Exchange(now), 4);
    EXPECT_EQ(One(scheduler).Missing, 2);
}

// The first probe only makes the device known, so that the second needs just the values and the
// station count.
TEST_F(ProbeScheduler, ALostDatagramIsSentAgainHalfwayThroughTheWait) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    network.Add(0x7F000101, ap);
    scheduler.Start(1, Spec(0x7F000101, now), now);
    network.Exchange(now);
    One(scheduler);

    now += 15'000;
    const int64_t start = now;
    scheduler.Start(2, Spec(0x7F000101, now), now);
    int dropped = 0;
    // Drops only the first GetRequest, the values; the station count still gets through, so the
    // probe waits on the values alone.
    network.Exchange(now, [&dropped](const TPollDatagram& d) {
        TSnmpMessage m;
        SnmpCodec::Decode(d.Datagram, m);
        return m.PduType == pduGetRequest && dropped++ == 0; // the values' first datagram
    });
    EXPECT_TRUE(scheduler.TakeFinished().empty());
    scheduler.RunDue(now);
    // The resend is due halfway through WaitMs: 1000 / 2 = 500 ms after the start.
    EXPECT_EQ(scheduler.NextDue(), start + 500);
    now = start + 499;
    scheduler.RunDue(now);
    // One millisecond early, nothing is sent again.
    EXPECT_EQ(network.Exchange(now), 0);
    now = start + 500;
    scheduler.RunDue(now);
    EXPECT_EQ(network.Exchange(now), 1);
    const TProbeOutcome outcome = One(scheduler);
    EXPECT_TRUE(outcome.Success);
    // The resend counts as a retry, not as another request, so Requests stays at 2.
    EXPECT_EQ(outcome.Retries, 1);
    EXPECT_EQ(outcome.Requests, 2);
    EXPECT_EQ(outcome.Ended - outcome.Started, 500);
}

// A silent device fails at whichever comes first, the end of the wait or the deadline. With a
// budget of 9500 it fails at WaitMs (1000 ms) and resends at 500; with a budget of 300 it fails at
// the deadline, 300 ms, and resends at 150.
TEST_F(ProbeScheduler, ASilentDeviceFailsWithTheTimeoutTextWithinTheDeadline) {
    const struct {
        int budgetMs;
        int64_t failsAfter;
    } cases[] = {{9500, 1000}, {300, 300}};
    for (const auto& c : cases) {
        // A fresh scheduler with no agents, so every datagram is lost.
        TProbeScheduler silent(1);
        TNetwork nowhere(silent);
        const int64_t start = now;
        silent.Start(7, Spec(0x7F0001FE, start, c.budgetMs), start);
        EXPECT_EQ(nowhere.Exchange(start), 1);
        silent.RunDue(start + c.failsAfter / 2);
        // Exchange is called at `start` only to collect the datagram; the loopback ignores the
        // time when no agent answers.
        EXPECT_EQ(nowhere.Exchange(start), 1) << "sent again once";
        silent.RunDue(start + c.failsAfter - 1);
        EXPECT_TRUE(silent.TakeFinished().empty());
        silent.RunDue(start + c.failsAfter);
        const TProbeOutcome outcome = One(silent);
        EXPECT_FALSE(outcome.Success);
        EXPECT_EQ(outcome.Error.toStdString(), TOidManager::kTimeoutText);
        EXPECT_EQ(outcome.Ended - outcome.Started, c.failsAfter);
        EXPECT_EQ(outcome.Retries, 1);
        // After failing, nothing is left running and no request is left waiting for an answer.
        EXPECT_EQ(silent.Running(), 0);
        EXPECT_EQ(silent.Outstanding(), 0);
    }
    // No time left at all: failed at once, nothing sent.
    scheduler.Start(8, Spec(0x7F000101, now, 0), now);
    EXPECT_EQ(network.Exchange(now), 0);
    EXPECT_FALSE(One(scheduler).Success);
}

TEST_F(ProbeScheduler, AnAnswerFromAnotherAddressIsNotTheAnswer) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    network.Add(0x7F000101, ap);
    scheduler.Start(1, Spec(0x7F000101, now), now);
    // Only the identify request goes out before any answer, so exactly one datagram is taken here.
    const std::vector<TPollDatagram> sent = scheduler.TakeOutgoing();
    ASSERT_EQ(sent.size(), 1u);
    bool reset = false;
    const std::optional<QByteArray> answer = ap.Handle(
        sent[0].Datagram.constData(), static_cast<size_t>(sent[0].Datagram.size()), now, reset);
    ASSERT_TRUE(answer.has_value());
    TSnmpMessage message;
    ASSERT_TRUE(SnmpCodec::Decode(*answer, message));
    // A correct answer is refused when its source differs in address or in port; once accepted,
    // the same answer delivered again is refused.
    EXPECT_FALSE(scheduler.Receive(message, TUdpPeer{0x7F000102, 161}, now));
    EXPECT_FALSE(scheduler.Receive(message, TUdpPeer{0x7F000101, 162}, now));
    EXPECT_TRUE(scheduler.Receive(message, TUdpPeer{0x7F000101, 161}, now));
    EXPECT_FALSE(scheduler.Receive(message, TUdpPeer{0x7F000101, 161}, now)) << "answered once";
}

TEST_F(ProbeScheduler, AnAnswerTooBigSplitsTheRequestAndTheSizeIsRemembered) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    // The device takes at most 10 variables per request.
    network.Add(
        0x7F000101, [&ap](const QByteArray& request, int64_t t) -> std::optional<QByteArray> {
            TSnmpMessage m;
            SnmpCodec::Decode(request, m);
            if (m.Variables.size() > 10) {
                TSnmpMessage tooBig = m;
                tooBig.PduType = pduGetResponse;
                tooBig.ErrorStatus = errTooBig;
                tooBig.Variables.clear();
                return SnmpCodec::Encode(tooBig);
            }
            bool reset = false;
            return ap.Handle(request.constData(), static_cast<size_t>(request.size()), t, reset);
        });
    scheduler.Start(1, Spec(0x7F000101, now), now);
    network.Exchange(now);
    const TProbeOutcome first = One(scheduler);
    ASSERT_TRUE(first.Success) << first.Error.toStdString();
    EXPECT_EQ(first.Missing, 0);
    EXPECT_EQ(first.Reading.Stations, 3);

    // The sizes learned on the first probe are kept: 31 values in requests of at most 7 is
    // 7+7+7+7+3, or 5 requests, plus 1 request of 8 points for the 3 stations, for 6 in all.
    now += 15'000;
    scheduler.Start(2, Spec(0x7F000101, now), now);
    // 31 values in requests of at most 7, and the station count in requests of 8 points:
    // no refusal any more.
    EXPECT_EQ(network.Exchange(now), 6);
    EXPECT_TRUE(One(scheduler).Success);
}

// The same address first answers as one product type and later as another.
TEST_F(ProbeScheduler, AnotherKindOfDeviceAtTheAddressIsReadAsWhatItIs) {
    TSimDevice ap = Device(ptLX310, 0x7F000101);
    TSimDevice bridge = Device(ptBridge, 0x7F000101);
    network.Add(0x7F000101, ap);
    scheduler.Start(1, Spec(0x7F000101, now), now);
    network.Exchange(now);
    EXPECT_EQ(One(scheduler).Reading.ProductType, ptLX310);

    // The agent at the address is replaced; what the scheduler knew of the address must not stop
    // it from reading the new device as a bridge.
    network.Add(0x7F000101, bridge); // replaced on site
    now += 15'000;
    scheduler.Start(2, Spec(0x7F000101, now), now);
    network.Exchange(now);
    const TProbeOutcome outcome = One(scheduler);
    ASSERT_TRUE(outcome.Success) << outcome.Error.toStdString();
    EXPECT_EQ(outcome.Reading.ProductType, ptBridge);
    EXPECT_TRUE(outcome.Reading.Quality.has_value());
    EXPECT_EQ(outcome.Reading.Model.toStdString(), "Bridge");
}

// Counter 0 starts at 4294000000, only 967296 short of 2^32. At 10 MB/s for 15 s it grows by
// 150000000, so the raw 32-bit value wraps around to 149032704.
TEST_F(ProbeScheduler, CountersAreExtendedAcrossTheirWrap) {
    TSimDevice web = Device(ptWEB, 0x7F000103, 3);
    network.Add(0x7F000103, web);
    const QString outOctets = QStringLiteral("1.3.6.1.2.1.2.2.1.16.2"); // counter 0
    ASSERT_EQ(web.SetVariable(outOctets, QStringLiteral("c"), QStringLiteral("4294000000"), now)
                  .toStdString(),
              "");
    web.SetTraffic(10'000'000, now);
    scheduler.Start(1, Spec(0x7F000103, now), now);
    network.Exchange(now);
    const TProbeOutcome before = One(scheduler);
    ASSERT_TRUE(before.Counters[0].has_value());
    now += 15'000;
    scheduler.Start(2, Spec(0x7F000103, now), now);
    network.Exchange(now);
    const TProbeOutcome after = One(scheduler);
    ASSERT_TRUE(after.Counters[0].has_value());
    EXPECT_LT(*after.Reading.Counters[0], 4294000000u) << "the raw counter wrapped";
    // The extended counters must differ by exactly the traffic, as if no wrap had happened.
    EXPECT_EQ(*after.Counters[0] - *before.Counters[0], 150'000'000u) << "10 MB/s for 15 s";
}

// kMaxTargets + 10 probes go to distinct addresses with a 1 ms budget, and their datagrams are
// thrown away. All of them end when the deadline passes, yet the scheduler keeps no more than
// kMaxTargets targets.
TEST_F(ProbeScheduler, WhatItRemembersIsBounded) {
    for (quint32 i = 0; i < static_cast<quint32>(TProbeScheduler::kMaxTargets) + 10; ++i) {
        scheduler.Start(i + 1, Spec(0x0A000000 + i, now, 1), now);
        scheduler.TakeOutgoing();
    }
    scheduler.RunDue(now + 1);
    EXPECT_EQ(static_cast<int>(scheduler.TakeFinished().size()), TProbeScheduler::kMaxTargets + 10);
    EXPECT_LE(scheduler.Targets(), TProbeScheduler::kMaxTargets);
    EXPECT_EQ(scheduler.Running(), 0);
    EXPECT_EQ(scheduler.Outstanding(), 0);
}

// Neither probe gets an answer before FailAll, so both end with its text as their error and
// nothing is left running or waiting.
TEST_F(ProbeScheduler, FailAllEndsEveryProbe) {
    scheduler.Start(1, Spec(0x7F000101, now), now);
    scheduler.Start(2, Spec(0x7F000102, now), now);
    scheduler.FailAll(QStringLiteral("stopping"), now);
    const std::vector<TFinishedProbe> finished = scheduler.TakeFinished();
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0].Outcome.Error.toStdString(), "stopping");
    EXPECT_EQ(scheduler.Running(), 0);
    EXPECT_EQ(scheduler.Outstanding(), 0);
}

} // namespace
