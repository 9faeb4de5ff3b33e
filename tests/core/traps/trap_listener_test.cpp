// The listener on a real socket: traps from Net-SNMP's snmptrap and from raw senders,
// discovery against scripted agents on a loopback range, bursts, bad datagrams.

#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "support/fake_agent.h"
#include "support/free_port.h"
#include "traps_test_support.h"

#include <QDate>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <set>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;
using TrapTests::App;
using TrapTests::Trap;
using TrapTests::TRawSender;
using TrapTests::WaitUntil;

namespace {

// A listener on a free loopback trap port that records what its events report.
struct TListener {
    TOrvManager manager;
    // Trap port the manager is asked to bind; Open replaces it when the first choice turns out to
    // be taken.
    quint16 port = 0;
    // Trap lines in the order OnTrapLine delivered them; tests compare their third tab field with
    // the expected event text.
    QStringList lines;
    std::vector<TORVResponse> responses;
    QStringList messages;
    // Becomes true if any trap or discovery callback ran on a thread other than the application's;
    // the tests expect it to stay false.
    bool offThread = false;

    // App() runs first so the application object exists before ports are probed and threads
    // compared. The options are global, so writing TrapPort, AgentPort and DiscoveryTarget here
    // sets what the manager will use, and every listener made later overwrites them.
    explicit TListener(quint16 agentPort = 161, const QString& target = "127.255.255.255") {
        App();
        port = TestSupport::FreeUdpPort();
        TSnmpOptions options = SnmpOptions();
        options.TrapPort = port;
        options.AgentPort = agentPort;
        options.DiscoveryTarget = target;
        SetSnmpOptions(options);
        // The |= keeps the flag set once a single off-thread call has been seen.
        manager.OnTrapLine = [this](const QString& line) {
            offThread |= QThread::currentThread() != App().thread();
            lines << line;
        };
        manager.OnDiscoveryResponse = [this](const TORVResponse& r) {
            offThread |= QThread::currentThread() != App().thread();
            responses.push_back(r);
        };
        // Caption and text are joined with "|" so one string can be checked for both, as in
        // "Error!|Port 4242 is in use...".
        manager.OnMessage = [this](const QString& text, const QString& caption) {
            messages << caption + "|" + text;
        };
    }

    // Binds a free trap port. A port found free may be taken by a parallel test before we
    // bind it; then another one is tried.
    bool Open() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (manager.OpenTrapPort()) {
                // A failed attempt reports the taken port through OnMessage; clearing leaves only
                // messages that came after the successful bind.
                messages.clear();
                return true;
            }
            // The new port goes into the global options so the next OpenTrapPort call tries it.
            port = TestSupport::FreeUdpPort();
            TSnmpOptions options = SnmpOptions();
            options.TrapPort = port;
            SetSnmpOptions(options);
        }
        return false;
    }
};

// Splits a trap line on tabs; value() gives an empty string for a missing field, so Field("a\tb",
// 2) is "" rather than out of range.
QString Field(const QString& line, int index) {
    return line.split('\t').value(index);
}

} // namespace

// The second manager has no TListener, so it reads the same global options and therefore tries the
// port the first one already holds.
TEST(TrapListener, TakenPortIsReportedWithTheOperatorText) {
    TListener first;
    ASSERT_TRUE(first.Open());
    EXPECT_EQ(first.manager.Timeout, 1000);
    // Opening an already bound manager again succeeds and posts no message.
    EXPECT_TRUE(first.manager.OpenTrapPort()); // already bound
    EXPECT_TRUE(first.messages.isEmpty());

    TOrvManager second;
    QStringList messages;
    second.OnMessage = [&](const QString& text, const QString& caption) {
        messages << caption + "|" + text;
    };
    EXPECT_FALSE(second.OpenTrapPort());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(messages[0],
              QStringLiteral("Error!|Port %1 is in use. Check to to see if another manager is "
                             "running, then restart this one.")
                  .arg(first.port));
    EXPECT_EQ(second.State(), 0);
}

// Each case runs snmptrap against the listener; "-m" with an empty list and "-M /dev/null" load no
// MIB files, so every OID is given numerically.
TEST(TrapListener, SnmptrapV1TrapsBecomeTrapLines) {
    const QString snmptrap = QStandardPaths::findExecutable("snmptrap");
    ASSERT_FALSE(snmptrap.isEmpty()) << "Net-SNMP's snmptrap is needed";
    TListener listener;
    ASSERT_TRUE(listener.Open());

    struct Case {
        QStringList trap;    // enterprise agent generic specific uptime [oid type value]
        QString description; // empty: not logged
    };
    const QString ifIndex = "1.3.6.1.2.1.2.2.1.1.3";
    // The enterprise 1.3.6.1.4.1.9 case must produce no line. Tabs and line breaks inside a string
    // value come out as spaces, so "eth\tzero\nx" becomes "eth zero x" and each line keeps exactly
    // three fields.
    const std::vector<Case> cases = {
        {{"1.3.6.1.4.1.6923.1", "127.0.0.1", "0", "0", ""}, "Host is initializing (cold start)."},
        {{"1.3.6.1.4.1.6923.6", "127.0.0.1", "1", "0", ""}, "Host is reinitializing (warm start)."},
        {{"1.3.6.1.4.1.6923.1", "127.0.0.1", "2", "0", "", ifIndex, "i", "3"},
         "An interface 3 has changed from the up to down state."},
        {{"1.3.6.1.4.1.9", "127.0.0.1", "0", "0", ""}, ""},
        {{"1.3.6.1.4.1.6923.5", "127.0.0.1", "3", "0", "", ifIndex, "i", "2"},
         "An interface 2 has changed from the down to up state."},
        {{"1.3.6.1.4.1.6923.3", "127.0.0.1", "6", "12", ""}, "Trap 12"},
        {{"1.3.6.1.4.1.6923.1", "127.0.0.1", "6", "7", "", "1.3.6.1.4.1.6923.1.9.0", "s", "a\tb"},
         "Trap 7"},
        {{"1.3.6.1.4.1.6923.1", "127.0.0.1", "2", "0", "", ifIndex, "s", "eth\tzero\nx"},
         "An interface eth zero x has changed from the up to down state."},
    };
    QStringList expected;
    for (const Case& c : cases) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        QStringList args{"-v",     "1",         "-c",
                         "public", "-m",        "",
                         "-M",     "/dev/null", QStringLiteral("127.0.0.1:%1").arg(listener.port)};
        process.start(snmptrap, args + c.trap);
        ASSERT_TRUE(process.waitForFinished(5000));
        ASSERT_EQ(process.exitCode(), 0) << process.readAll().toStdString();
        if (!c.description.isEmpty())
            expected << c.description;
        // The wait is for the running total of expected lines; after a case that logs nothing it
        // succeeds at once, which is why the spin after the loop checks that no late line arrives.
        const int count = static_cast<int>(expected.size());
        ASSERT_TRUE(WaitUntil([&] { return listener.lines.size() >= count; }, 3000))
            << c.trap.join(' ').toStdString();
    }
    TrapTests::Spin(100); // a foreign trap must not show up late
    ASSERT_EQ(listener.lines.size(), expected.size());
    // Yesterday's date is also accepted, in case the run crosses midnight between receiving and
    // checking.
    const QDate today = QDate::currentDate();
    for (int i = 0; i < expected.size(); ++i) {
        const QString& line = listener.lines[i];
        ASSERT_EQ(line.count('\t'), 2) << line.toStdString();
        EXPECT_TRUE(
            Field(line, 0).startsWith(QLocale::system().toString(today, QLocale::ShortFormat)) ||
            Field(line, 0).startsWith(
                QLocale::system().toString(today.addDays(-1), QLocale::ShortFormat)))
            << line.toStdString();
        EXPECT_EQ(Field(line, 1), "127.0.0.1");
        EXPECT_EQ(Field(line, 2), expected[i]);
    }
    EXPECT_FALSE(listener.offThread);
    EXPECT_TRUE(listener.messages.isEmpty());
}

// The options are changed before Close and Open, so the reopened socket binds the new port and
// nothing is received on the old one.
TEST(TrapListener, ReopenedOnAnotherPortListensThere) {
    TListener listener;
    ASSERT_TRUE(listener.Open());
    const quint16 first = listener.port;
    // Preferences changed the trap port: the frame closes and opens the listener again.
    listener.port = TestSupport::FreeUdpPort();
    TSnmpOptions options = SnmpOptions();
    options.TrapPort = listener.port;
    SetSnmpOptions(options);
    listener.manager.Close();
    ASSERT_TRUE(listener.Open());
    EXPECT_NE(listener.port, first);
    EXPECT_EQ(listener.manager.LocalPort(), listener.port);
    TRawSender sender;
    // Sent to the old port: if that trap ever appeared, the count of one line below would fail.
    sender.Send(SnmpCodec::Encode(Trap("1.3.6.1.4.1.6923.1", 6, 1)), first); // nobody there now
    sender.Send(SnmpCodec::Encode(Trap("1.3.6.1.4.1.6923.1", 6, 2)), listener.port);
    ASSERT_TRUE(WaitUntil([&] { return !listener.lines.isEmpty(); }, 3000));
    TrapTests::Spin(100);
    ASSERT_EQ(listener.lines.size(), 1);
    EXPECT_EQ(Field(listener.lines[0], 2), "Trap 2");
}

// The bad datagrams are an empty one, plain text, a lone 0x30 byte, the first half of a valid
// encoding, 1400 bytes of 0xff, and an encoded trap carrying 8000 bytes. Only the good trap may
// become a line, no message may be shown, and the dropped counter only has to be at least one.
TEST(TrapListener, BadDatagramsAreDroppedSilentlyAndHarmNothing) {
    TListener listener;
    ASSERT_TRUE(listener.Open());
    TRawSender sender;
    const QByteArray good = SnmpCodec::Encode(Trap("1.3.6.1.4.1.6923.1", 6, 3));
    const QByteArray big = SnmpCodec::Encode(
        Trap("1.3.6.1.4.1.6923.1", 2, 0,
             {TSnmpVariable::Bytes("1.3.6.1.2.1.2.2.1.1.3", QByteArray(8000, 'A'))}));
    const std::vector<QByteArray> bad = {
        QByteArray(),
        QByteArray("hello"),
        QByteArray(1, '\x30'),
        good.left(good.size() / 2),
        QByteArray(1400, '\xff'),
        big,
    };
    for (const QByteArray& datagram : bad)
        sender.Send(datagram, listener.port);
    sender.Send(good, listener.port);
    ASSERT_TRUE(WaitUntil([&] { return !listener.lines.isEmpty(); }, 3000));
    TrapTests::Spin(100);
    ASSERT_EQ(listener.lines.size(), 1);
    EXPECT_EQ(Field(listener.lines[0], 2), "Trap 3");
    EXPECT_TRUE(listener.messages.isEmpty());
    EXPECT_GE(listener.manager.DroppedDatagrams(), 1u);
}

// All 3000 traps are sent from this test's thread before it waits, so the event loop cannot run
// while they arrive; the check then requires every trap, in sending order, as "Trap i".
TEST(TrapListener, BurstWhileTheOwnerIsBusyLosesNoneAndKeepsOrder) {
    TListener listener;
    ASSERT_TRUE(listener.Open());
    constexpr int kTraps = 3000;
    {
        TRawSender sender;
        for (int i = 0; i < kTraps; ++i)
            ASSERT_TRUE(
                sender.Send(SnmpCodec::Encode(Trap("1.3.6.1.4.1.6923.1", 6, i)), listener.port));
    }
    // The owner thread was busy sending; only the reader kept the socket empty.
    ASSERT_TRUE(WaitUntil([&] { return listener.lines.size() >= kTraps; }, 10000))
        << listener.lines.size() << " of " << kTraps;
    for (int i = 0; i < kTraps; ++i)
        ASSERT_EQ(Field(listener.lines[i], 2), QStringLiteral("Trap %1").arg(i));
    EXPECT_FALSE(listener.offThread);
}

// The reader takes a burst many datagrams per system call: one many batches long, with
// garbage among the traps, arrives whole and in order, the garbage dropped and counted.
TEST(TrapListener, ABurstOfManyBatchesArrivesWholeAndInOrder) {
    TListener listener;
    ASSERT_TRUE(listener.Open());
    // Twenty full batches plus 7 leaves the last batch partial. Every ninth datagram, where i % 9
    // == 4, is garbage and does not advance traps; for i from 0 to 8, the traps numbered 0 to 7
    // are sent along with one garbage datagram.
    constexpr int kDatagrams = 20 * TDatagramReader::kBatchSize + 7;
    int traps = 0;
    {
        TRawSender sender;
        for (int i = 0; i < kDatagrams; ++i) {
            const QByteArray datagram =
                i % 9 == 4 ? QByteArray("\x30\x82garbage")
                           : SnmpCodec::Encode(Trap("1.3.6.1.4.1.6923.1", 6, traps++));
            ASSERT_TRUE(sender.Send(datagram, listener.port));
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return listener.lines.size() >= traps; }, 10000))
        << listener.lines.size() << " of " << traps;
    for (int i = 0; i < traps; ++i)
        ASSERT_EQ(Field(listener.lines[i], 2), QStringLiteral("Trap %1").arg(i));
    // Garbage datagrams are counted as received and as dropped, so the difference from kDatagrams
    // is exactly the number of garbage datagrams.
    EXPECT_EQ(listener.manager.ReceivedDatagrams(), static_cast<quint64>(kDatagrams));
    EXPECT_EQ(listener.manager.DroppedDatagrams(), static_cast<quint64>(kDatagrams - traps));
    // A short spin followed by a recheck shows that no extra or repeated line came after the
    // expected count was reached.
    TrapTests::Spin(100);
    EXPECT_EQ(listener.lines.size(), traps);
}

TEST(Discovery, RangeSweepFindsEveryAgentWithItsProductType) {
    const int third = TrapTests::RandomThirdOctet();
    const auto address = [&](int host) {
        return QStringLiteral("127.0.%1.%2").arg(third).arg(host);
    };
    // One port, found free on host 1's address, is shared by all three agents and given to the
    // listener as the agent port.
    const quint16 agentPort = TestSupport::FreeUdpPort(address(1));
    // Hosts 1..3 answer 8881 with their product type; host 3 names no known type but
    // answers the feature request, so it is type 1 by its second answer.
    const std::map<int, int> productOf = {{1, 5}, {2, 6}, {3, 9}};
    std::vector<std::unique_ptr<FakeAgent>> agents;
    for (const auto& [host, product] : productOf) {
        const int type = product;
        const bool answersFeature = host == 3;
        // Each agent answers a discovery request with its product type as an integer. It answers
        // the feature request with noSuchName at index 1 unless it is host 3.
        agents.push_back(std::make_unique<FakeAgent>(
            [type, answersFeature](const TSnmpMessage& request) {
                FakeReply reply;
                reply.Message = FakeAgent::ResponseTo(request);
                if (request.RequestId == DISCOVERY_REQUEST_ID) {
                    reply.Message.Variables[0].VarType = snmpInteger;
                    reply.Message.Variables[0].ValueText = QString::number(type);
                } else if (!answersFeature) {
                    reply.Message.ErrorStatus = errNoSuchName;
                    reply.Message.ErrorIndex = 1;
                }
                return std::vector<FakeReply>{reply};
            },
            address(host), agentPort));
    }
    // A /29 on the random third octet covers hosts 1 to 3, so the sweep reaches every agent.
    TListener listener(agentPort, QStringLiteral("127.0.%1.0/29").arg(third));
    ASSERT_TRUE(listener.Open());
    listener.manager.Discover();
    // The manager's Timeout is 0 while discovery runs, compared with the 1000 checked after a
    // plain open.
    EXPECT_EQ(listener.manager.Timeout, 0);
    // Six answers: two per agent.
    ASSERT_TRUE(WaitUntil([&] { return listener.responses.size() >= 6; }, 3000))
        << listener.responses.size();
    TrapTests::Spin(100);
    EXPECT_EQ(listener.responses.size(), 6u);
    std::map<QString, std::set<int>> seen;
    for (const TORVResponse& r : listener.responses)
        seen[r.Agent].insert(r.ProductType);
    // Host 1 gives 5 for its product answer and 0 for its failed feature answer. Host 3's type 9
    // is not a known type and gives 0, and its successful feature answer gives 1.
    EXPECT_EQ(seen[address(1)], (std::set<int>{5, 0}));
    EXPECT_EQ(seen[address(2)], (std::set<int>{6, 0}));
    EXPECT_EQ(seen[address(3)], (std::set<int>{0, 1}));
    EXPECT_EQ(seen.size(), 3u);

    // Each agent got both requests, in order, for the right variables.
    for (const auto& agent : agents) {
        const std::vector<TSnmpMessage> requests = agent->Received();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[0].PduType, pduGetRequest);
        EXPECT_EQ(requests[0].RequestId, DISCOVERY_REQUEST_ID);
        ASSERT_EQ(requests[0].Variables.size(), 1u);
        EXPECT_EQ(requests[0].Variables[0].Oid, kDiscoveryProductOid);
        EXPECT_EQ(requests[1].RequestId, FEATURE_REQUEST_ID);
        ASSERT_EQ(requests[1].Variables.size(), 1u);
        EXPECT_EQ(requests[1].Variables[0].Oid, kDiscoveryFeatureOid);
        // The discovery request carries the read community from the current global options.
        EXPECT_EQ(requests[0].Community, SnmpOptions().ReadCommunity);
    }
    EXPECT_FALSE(listener.offThread);
    EXPECT_TRUE(listener.messages.isEmpty());
}

TEST(Discovery, RequestsLeaveFromTheTrapPort) {
    // The echo agent answers to where each request came from; the answers reach the
    // listener's trap port only when the requests left from it.
    FakeAgent echo(FakeAgent::Echo());
    // The echo agent's own address is the discovery target, and its port is the agent port.
    TListener listener(echo.Port(), echo.Address());
    ASSERT_TRUE(listener.Open());
    // A community set after the listener was made (Preferences) is the one discovery uses.
    TSnmpOptions options = SnmpOptions();
    options.ReadCommunity = "orv-read";
    SetSnmpOptions(options);
    listener.manager.Discover();
    ASSERT_TRUE(WaitUntil([&] { return listener.responses.size() >= 2; }, 3000));
    EXPECT_EQ(listener.manager.LocalPort(), listener.port);
    EXPECT_EQ(listener.responses[0].Agent, echo.Address());
    // The second response answers the feature request, which the echo agent returned without an
    // error.
    EXPECT_EQ(listener.responses[1].ProductType, 1); // the feature request answered without error
    ASSERT_EQ(echo.Received().size(), 2u);
    EXPECT_EQ(echo.Received()[0].Community, "orv-read");
    // The options are global, so the community is set back to "public" for the tests that follow.
    options.ReadCommunity = "public";
    SetSnmpOptions(options);
}

// Product types run 1 to 6 by index, so a reordered or lost answer shows up as a mismatch at its
// position.
TEST(Discovery, ThousandAnswersInABurstLoseNone) {
    TListener listener;
    ASSERT_TRUE(listener.Open());
    constexpr int kAnswers = 1000;
    {
        TRawSender sender;
        for (int i = 0; i < kAnswers; ++i) {
            TSnmpMessage answer;
            answer.PduType = pduGetResponse;
            answer.Community = "public";
            answer.RequestId = DISCOVERY_REQUEST_ID;
            answer.Variables.push_back(
                TSnmpVariable::Text(kDiscoveryProductOid, snmpInteger, QString::number(1 + i % 6)));
            ASSERT_TRUE(sender.Send(SnmpCodec::Encode(answer), listener.port));
        }
    }
    ASSERT_TRUE(WaitUntil([&] { return listener.responses.size() >= kAnswers; }, 10000))
        << listener.responses.size();
    for (int i = 0; i < kAnswers; ++i)
        ASSERT_EQ(listener.responses[static_cast<size_t>(i)].ProductType, 1 + i % 6);
}

// Each case gets a fresh listener: an unparsable target, a /8 range, and a manager that was never
// opened. The error is checked right after Discover without waiting, so it must have been posted
// before Discover returned.
TEST(Discovery, FailuresAreShownAsAsynchronousErrors) {
    struct Case {
        const char* target;
        bool open;
        const char* textPart;
    };
    for (const Case& c :
         {Case{"not an address", true, "Invalid discovery target"},
          Case{"10.0.0.0/8", true, "too large"}, Case{"127.0.0.1", false, "not open"}}) {
        TListener listener(161, QString::fromLatin1(c.target));
        if (c.open) {
            ASSERT_TRUE(listener.Open());
        }
        listener.manager.Discover();
        ASSERT_EQ(listener.messages.size(), 1) << c.target;
        EXPECT_TRUE(listener.messages[0].startsWith("Asynchronous Error|"))
            << listener.messages[0].toStdString();
        EXPECT_TRUE(listener.messages[0].contains(QLatin1String(c.textPart)))
            << listener.messages[0].toStdString();
    }
}

// An answer to the feature request arrives while no discovery handler is set; ProcessQueued
// returning 0 afterwards shows that the queued answer was consumed rather than left waiting.
TEST(Discovery, AnswerWithoutHandlerLeavesNothingBehind) {
    TListener listener;
    listener.manager.OnDiscoveryResponse = nullptr;
    ASSERT_TRUE(listener.Open());
    TRawSender sender;
    TSnmpMessage answer;
    answer.PduType = pduGetResponse;
    answer.RequestId = FEATURE_REQUEST_ID;
    sender.Send(SnmpCodec::Encode(answer), listener.port);
    ASSERT_TRUE(WaitUntil([&] { return listener.manager.ReceivedDatagrams() >= 1; }, 3000));
    TrapTests::Spin(50);
    EXPECT_EQ(listener.manager.ProcessQueued(), 0); // delivered and gone
}
