// The UDP engine against real peers: snmpd for answers, the scripted agent for the replies a
// real agent never sends (wrong request id, wrong source port, silence).

#include "core/snmp/manager.h"
#include "support/fake_agent.h"
#include "support/free_port.h"
#include "support/snmpd_fixture.h"

#include <QElapsedTimer>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>
#include <set>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;

namespace {

// Builds a GetRequest with one Null variable; every other field keeps its default.
TSnmpMessage Get(const QString& oid) {
    TSnmpMessage m;
    m.PduType = pduGetRequest;
    m.Variables.push_back(TSnmpVariable::Null(oid));
    return m;
}

// Timeout is the wait for the answer in milliseconds; 0 means Send does not wait, see
// UnwaitedSendDeliversAnswerAsEvent.
void Aim(TManager& engine, const QString& host, quint16 port, int timeout) {
    engine.AgentName = host;
    engine.AgentPort = port;
    engine.Timeout = timeout;
}

} // namespace

TEST(SnmpEngine, OpenBindsAnyPortAndReportsTakenPort) {
    TManager first;
    // A new engine reports state 0 until Open.
    EXPECT_EQ(first.State(), 0);
    // Port 0 lets the system pick a free port, which LocalPort then reports.
    first.Open(0);
    EXPECT_NE(first.State(), 0);
    EXPECT_NE(first.LocalPort(), 0);
    first.Open(0); // already open: no change
    const quint16 port = first.LocalPort();

    TManager second;
    try {
        // Binding the port the first engine holds fails with errAddressInUse and leaves the second
        // engine closed.
        second.Open(port);
        FAIL() << "a taken port must not bind";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Number(), ESnmpError::errAddressInUse);
    }
    EXPECT_EQ(second.State(), 0);
    first.Close();
    EXPECT_EQ(first.State(), 0);
}

TEST(SnmpEngine, WaitedSendStoresSnmpdAnswer) {
    TestSupport::SnmpdProcess agent;
    agent.SetSysObjectId("1.3.6.1.4.1.6923.5");
    agent.AddOverride("1.3.6.1.4.1.6923.5.1.6.0", "octet_str", "0x000AFF010203");
    ASSERT_TRUE(agent.Start()) << agent.ErrorText().toStdString();

    TManager engine;
    engine.Open(0);
    Aim(engine, agent.Address(), agent.Port(), 2000);
    // With a nonzero Timeout, Send blocks until the answer and replaces CurrentMessage with it, so
    // the reply is read from the same place the request was built.
    engine.CurrentMessage() = Get("1.3.6.1.2.1.1.2.0");
    engine.CurrentMessage().Variables.push_back(TSnmpVariable::Null("1.3.6.1.4.1.6923.5.1.6.0"));
    engine.Send();
    const TSnmpMessage& answer = engine.CurrentMessage();
    EXPECT_EQ(answer.PduType, pduGetResponse);
    EXPECT_EQ(answer.ErrorStatus, 0);
    ASSERT_EQ(answer.Variables.size(), 2u);
    // Item(1) is the first variable; ItemByOid finds the second by its OID.
    EXPECT_EQ(answer.Item(1)->VarType, snmpObjectId);
    EXPECT_EQ(answer.Item(1)->ValueText, "1.3.6.1.4.1.6923.5");
    const TSnmpVariable* mac = answer.ItemByOid("1.3.6.1.4.1.6923.5.1.6.0");
    ASSERT_NE(mac, nullptr);
    EXPECT_EQ(mac->VarType, snmpOctetString);
    EXPECT_EQ(mac->ValueBytes, QByteArray::fromHex("000AFF010203"));
}

TEST(SnmpEngine, SetVariableRaisesOnErrorStatus) {
    TestSupport::SnmpdProcess agent;
    // Only .1.7.0 is writable; .1.8.0 is read-only.
    agent.AddOverride("1.3.6.1.4.1.6923.5.1.7.0", "integer", "5", true);
    agent.AddOverride("1.3.6.1.4.1.6923.5.1.8.0", "integer", "9");
    ASSERT_TRUE(agent.Start()) << agent.ErrorText().toStdString();

    TManager engine;
    engine.WriteCommunity = agent.WriteCommunity();
    engine.Open(0);
    Aim(engine, agent.Address(), agent.Port(), 2000);
    // The variable carries an empty OID; the set goes to the OID given as the first argument, as
    // the read-back of 6 shows.
    engine.SetVariable("1.3.6.1.4.1.6923.5.1.7.0",
                       TSnmpVariable::Text({}, snmpInteger, QStringLiteral("6")));
    EXPECT_EQ(engine.CurrentMessage().ErrorStatus, 0);

    // A read-only variable: v1 snmpd answers noSuchName (2).
    try {
        engine.SetVariable("1.3.6.1.4.1.6923.5.1.8.0",
                           TSnmpVariable::Text({}, snmpInteger, QStringLiteral("1")));
        FAIL() << "a refused set must raise";
    } catch (const ESnmpError& e) {
        EXPECT_NE(e.Status(), 0);
    }
    // The read-back shows that the refused set left the earlier value 6 alone.
    engine.CurrentMessage() = Get("1.3.6.1.4.1.6923.5.1.7.0");
    engine.Send();
    EXPECT_EQ(engine.CurrentMessage().Item(1)->ValueText, "6");
}

// Replies that are not the answer must be ignored, and the real answer still taken.
TEST(SnmpEngine, IgnoresRepliesWithWrongIdOrSource) {
    struct Case {
        const char* name;
        // stray builds the reply sent ahead of the real answer; its variable is then replaced by
        // one holding 666.
        std::function<FakeReply(const TSnmpMessage&)> stray;
    };
    const Case cases[] = {
        {"wrong request id",
         [](const TSnmpMessage& r) {
             // Going by the cases, FakeReply holds the message, raw bytes sent in its place, a
             // delay, a flag for sending from another port, and a source address.
             FakeReply f{FakeAgent::ResponseTo(r), {}, 0, false, {}};
             f.Message.RequestId = r.RequestId + 1;
             return f;
         }},
        {"other source port",
         [](const TSnmpMessage& r) {
             return FakeReply{FakeAgent::ResponseTo(r), {}, 0, true, {}};
         }},
        {"other source address",
         [](const TSnmpMessage& r) {
             return FakeReply{FakeAgent::ResponseTo(r), {}, 0, true, QStringLiteral("127.0.0.2")};
         }},
        {"not a response",
         [](const TSnmpMessage& r) {
             FakeReply f{FakeAgent::ResponseTo(r), {}, 0, false, {}};
             f.Message.PduType = pduGetRequest;
             return f;
         }},
        {"garbage",
         [](const TSnmpMessage&) {
             // Raw bytes sent in place of an encoded message.
             return FakeReply{{}, QByteArray("\x30\x03\x02\x01", 4), 0, false, {}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto stray = c.stray;
        FakeAgent agent([stray](const TSnmpMessage& request) {
            FakeReply stale = stray(request);
            stale.Message.Variables = {
                TSnmpVariable::Text(request.Variables[0].Oid, snmpInteger, "666")};
            // The real answer follows 30 after the stray one and carries 1, so taking the stray
            // reply would show up as 666.
            FakeReply good{FakeAgent::ResponseTo(request), {}, 30, false, {}};
            good.Message.Variables = {
                TSnmpVariable::Text(request.Variables[0].Oid, snmpInteger, "1")};
            return std::vector<FakeReply>{stale, good};
        });
        TManager engine;
        engine.Open(0);
        Aim(engine, agent.Address(), agent.Port(), 2000);
        engine.CurrentMessage() = Get("1.3.6.1.4.1.6923.5.1.7.0");
        engine.Send();
        ASSERT_EQ(engine.CurrentMessage().Variables.size(), 1u);
        EXPECT_EQ(engine.CurrentMessage().Item(1)->ValueText, "1");
        // The answer keeps the request id that was sent.
        EXPECT_EQ(engine.CurrentMessage().RequestId, agent.Received().at(0).RequestId);
    }
}

TEST(SnmpEngine, StrayRepliesOnlyDoNotCountAsAnswer) {
    FakeAgent agent([](const TSnmpMessage& request) {
        FakeReply f{FakeAgent::ResponseTo(request), {}, 0, false, {}};
        // The only reply has an id one below the request's, so Send must wait out the 300 ms and
        // raise errTimeout.
        f.Message.RequestId = request.RequestId - 1;
        return std::vector<FakeReply>{f};
    });
    TManager engine;
    engine.Open(0);
    Aim(engine, agent.Address(), agent.Port(), 300);
    engine.CurrentMessage() = Get("1.3.6.1.2.1.1.3.0");
    try {
        engine.Send();
        FAIL() << "a reply with another request id is not the answer";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Number(), ESnmpError::errTimeout);
    }
}

TEST(SnmpEngine, TimeoutBoundsTheWholeWait) {
    // A silent port: nothing bound there, and a bound agent that never answers.
    FakeAgent silent(FakeAgent::Silent());
    // FreeUdpPort gives a port with nothing bound; silent.Port() is bound but never replies.
    const quint16 ports[] = {TestSupport::FreeUdpPort(), silent.Port()};
    for (quint16 port : ports) {
        TManager engine;
        engine.Open(0);
        Aim(engine, "127.0.0.1", port, 400);
        engine.CurrentMessage() = Get("1.3.6.1.2.1.1.3.0");
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(engine.Send(), ESnmpError);
        // The wait ends with the time-out, not before and not long after.
        EXPECT_GE(clock.elapsed(), 390);
        // 10 ms under the time-out is allowed; the upper bound leaves 1500 ms of slack.
        EXPECT_LT(clock.elapsed(), 400 + 1500);
    }
}

TEST(SnmpEngine, UnwaitedSendDeliversAnswerAsEvent) {
    FakeAgent agent(FakeAgent::Echo());
    TManager engine;
    engine.Open(0);
    // Timeout 0: Send returns right after sending and the answer comes through OnResponse.
    Aim(engine, agent.Address(), agent.Port(), 0);
    engine.CurrentMessage() = Get("1.3.6.1.2.1.1.5.0");
    engine.CurrentMessage().RequestId = 8881;
    int responses = 0;
    int32_t seenId = 0;
    QString seenSender;
    engine.OnResponse = [&](TManager& m) {
        ++responses;
        seenId = m.CurrentMessage().RequestId;
        // Read inside the callback, where AgentName holds the answer's sender.
        seenSender = m.AgentName;
    };
    engine.Send();
    ASSERT_TRUE(agent.WaitForRequests(1, 2000));
    // The request id set by hand, 8881, is sent as given.
    EXPECT_EQ(agent.Received()[0].RequestId, 8881);
    QElapsedTimer clock;
    clock.start();
    // The answer is only taken while ProcessPending runs; the loop polls for up to 2000 ms.
    while (responses == 0 && clock.elapsed() < 2000)
        engine.ProcessPending();
    EXPECT_EQ(responses, 1);
    EXPECT_EQ(seenId, 8881);
    EXPECT_EQ(seenSender, "127.0.0.1");
}

TEST(SnmpEngine, BadAgentAddressRaises) {
    TManager engine;
    engine.Open(0);
    // An unparsable host makes Send raise instead of sending.
    Aim(engine, "not an address", 161, 200);
    engine.CurrentMessage() = Get("1.3.6.1.2.1.1.3.0");
    EXPECT_THROW(engine.Send(), ESnmpError);
}

TEST(SnmpEngine, LostReadIsSentAgainWithinTheTimeout) {
    // The agent drops the first datagram of every request id and answers the next.
    FakeAgent agent([seen = std::make_shared<std::set<int32_t>>()](const TSnmpMessage& request) {
        // insert reports true the first time an id is seen, so the first datagram of each id gets
        // no reply.
        if (seen->insert(request.RequestId).second)
            return std::vector<FakeReply>{};
        return std::vector<FakeReply>{FakeReply{FakeAgent::ResponseTo(request), {}, 0, false, {}}};
    });
    TManager engine;
    engine.Open(0);
    Aim(engine, agent.Address(), agent.Port(), 900);
    engine.CurrentMessage() = Get("1.3.6.1.2.1.1.3.0");
    QElapsedTimer clock;
    clock.start();
    engine.Send();
    // Finishing before 900 ms shows that the second send came within the time-out, not after it.
    EXPECT_LT(clock.elapsed(), 900);
    const std::vector<TSnmpMessage> received = agent.Received();
    ASSERT_EQ(received.size(), 2u);
    // The repeat keeps the request id, so the reply to it matches the pending request.
    EXPECT_EQ(received[0].RequestId, received[1].RequestId);
}

TEST(SnmpEngine, RepeatsOnlyReadsAndOnlyWithinTheTimeout) {
    struct Case {
        int pduType;
        size_t sends;
    };
    // Within 600 ms reads are sent three times in all, a set only once.
    const Case cases[] = {{pduGetRequest, 3}, {pduGetNextRequest, 3}, {pduSetRequest, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pduType);
        FakeAgent silent(FakeAgent::Silent());
        TManager engine;
        engine.Open(0);
        Aim(engine, silent.Address(), silent.Port(), 600);
        engine.CurrentMessage() = Get("1.3.6.1.2.1.1.3.0");
        // Only the PDU type changes; for a set the variable gets an integer value so that it can
        // be encoded.
        engine.CurrentMessage().PduType = c.pduType;
        if (c.pduType == pduSetRequest)
            engine.CurrentMessage().Variables[0] =
                TSnmpVariable::Text("1.3.6.1.2.1.1.3.0", snmpInteger, "1");
        QElapsedTimer clock;
        clock.start();
        EXPECT_THROW(engine.Send(), ESnmpError);
        const qint64 waited = clock.elapsed();
        // Even with repeats, the wait lasts the whole time-out.
        EXPECT_GE(waited, 590);
        // Waits up to 100 ms for one datagram more than expected; the count below shows that none
        // came.
        silent.WaitForRequests(c.sends + 1, 100); // nothing more may come
        const std::vector<TSnmpMessage> received = silent.Received();
        EXPECT_EQ(received.size(), c.sends);
        // Every repeat carries the id of the first send.
        for (const TSnmpMessage& m : received)
            EXPECT_EQ(m.RequestId, received.front().RequestId);
    }
}

// Net-SNMP's own tools as the peer: our encoding must satisfy snmpget, and messages of other
// SNMP versions must be refused by our decoding without harm.
TEST(SnmpEngine, InteroperatesWithNetSnmpTools) {
    struct Case {
        QStringList version;
        bool understood;
    };
    const Case cases[] = {
        {{"-v1"}, true},
        {{"-v2c"}, false},
        {{"-v3", "-l", "noAuthNoPriv", "-u", "tester"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version.join(' ').toStdString());
        FakeAgent agent([](const TSnmpMessage& request) {
            FakeReply reply{FakeAgent::ResponseTo(request), {}, 0, false, {}};
            reply.Message.Variables[0] =
                TSnmpVariable::Text(request.Variables[0].Oid, snmpOctetString, "lab AP");
            return std::vector<FakeReply>{reply};
        });
        QProcess tool;
        // -t 0.3 -r 0 means one try with a 0.3 s wait; -On prints numeric OIDs; -m "" and -M
        // /nonexistent keep the tool from loading MIB files.
        tool.start("snmpget", QStringList(c.version)
                                  << "-c"
                                  << "public"
                                  << "-t"
                                  << "0.3"
                                  << "-r"
                                  << "0"
                                  << "-On"
                                  << "-m"
                                  << ""
                                  << "-M"
                                  << "/nonexistent"
                                  << QStringLiteral("127.0.0.1:%1").arg(agent.Port())
                                  << "1.3.6.1.2.1.1.5.0");
        ASSERT_TRUE(tool.waitForFinished(10000));
        const QString out = QString::fromLocal8Bit(tool.readAllStandardOutput());
        if (c.understood) {
            EXPECT_EQ(tool.exitCode(), 0);
            // snmpget decodes our v1 reply with the OID and string value intact.
            EXPECT_EQ(out.trimmed(), ".1.3.6.1.2.1.1.5.0 = STRING: \"lab AP\"");
            EXPECT_EQ(agent.MalformedCount(), 0);
        } else {
            EXPECT_NE(tool.exitCode(), 0);
            // v2c and v3 messages are counted as malformed by the fake agent and never reach its
            // handler, so the tool gets no answer.
            EXPECT_TRUE(agent.Received().empty());
            EXPECT_GE(agent.MalformedCount(), 1);
        }
    }
}

TEST(SnmpEngine, TrapFromSnmptrapArrivesAsEvent) {
    TManager engine;
    // The trap is sent to the port this engine bound.
    engine.Open(0);
    int traps = 0;
    TSnmpMessage seen;
    engine.OnTrap = [&](TManager& m) {
        ++traps;
        seen = m.CurrentMessage();
    };
    int responses = 0;
    engine.OnResponse = [&](TManager&) { ++responses; };
    QProcess tool;
    // snmptrap -v1: enterprise, agent, generic, specific, uptime, then one variable.
    tool.start("snmptrap",
               {"-v1", "-c", "public", "-m", "", "-M", "/nonexistent",
                QStringLiteral("127.0.0.1:%1").arg(engine.LocalPort()), "1.3.6.1.4.1.6923.5",
                "127.0.1.9", "6", "17", "4321", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"});
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    QElapsedTimer clock;
    clock.start();
    // Traps, like unwaited answers, are delivered only while ProcessPending runs.
    while (traps == 0 && clock.elapsed() < 3000)
        engine.ProcessPending();
    ASSERT_EQ(traps, 1);
    // A trap must not also be reported as a response.
    EXPECT_EQ(responses, 0);
    EXPECT_EQ(seen.PduType, pduTrap);
    EXPECT_EQ(seen.Enterprise, "1.3.6.1.4.1.6923.5");
    EXPECT_EQ(seen.AgentAddress, "127.0.1.9");
    EXPECT_EQ(seen.GenericTrap, 6);
    EXPECT_EQ(seen.SpecificTrap, 17);
    // The uptime argument 4321 arrives as TimeStamp.
    EXPECT_EQ(seen.TimeStamp, 4321u);
    ASSERT_EQ(seen.Variables.size(), 1u);
    EXPECT_EQ(seen.Variables[0].Oid, "1.3.6.1.2.1.2.2.1.1.2");
    EXPECT_EQ(seen.Variables[0].ValueText, "2");
    // AgentName still holds the trap's sender after the callback returns.
    EXPECT_EQ(engine.AgentName, "127.0.0.1"); // during the event: the sender
}
