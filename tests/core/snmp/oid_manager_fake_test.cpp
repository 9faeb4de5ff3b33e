// TOidManager against the scripted agent, for what a real agent will not do: the grouping of
// table writes, row indexes that do not grow, replies with a wrong request id.

#include "core/snmp/oid_manager.h"
#include "support/fake_agent.h"

#include <QMap>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::FakeAgent;
using TestSupport::FakeReply;

namespace {

// Two neighbouring columns of one table; a row's cell is addressed by appending ".N" to the
// column.
const QString kColumn = QStringLiteral("1.3.6.1.4.1.6923.1.15.1.2");
const QString kColumn2 = QStringLiteral("1.3.6.1.4.1.6923.1.15.1.3");

TMib M(const QString& name, const QString& oid, int type) {
    return TMib{name, oid, type, {}};
}

// Starts from the agent's standard response to the request; callers then change the message, the
// delay or the socket before returning it.
FakeReply Reply(const TSnmpMessage& request) {
    return FakeReply{FakeAgent::ResponseTo(request), {}, 0, false, {}};
}

// The agent's answer for one GetNext variable, chosen by the test.
using NextOf = std::function<TSnmpVariable(const QString& asked)>;

// Replaces every variable of the response with the test's answer for the OID that was asked, so
// one function drives a whole GetNext walk.
FakeAgent::Handler GetNextAgent(NextOf next) {
    return [next](const TSnmpMessage& request) {
        FakeReply reply = Reply(request);
        for (TSnmpVariable& v : reply.Message.Variables)
            v = next(v.Oid);
        return std::vector<FakeReply>{reply};
    };
}

class OidManagerFake : public ::testing::Test {
protected:
    // Runs before each test, so the pseudo-type setup is done ahead of any request that carries
    // mibMacAddress or mibRateMask.
    void SetUp() override { TOidManager::InitPseudoTypes(); }
    // The port is set before Open, so the manager talks to the fake agent's socket.
    void Connect(const FakeAgent& agent) {
        m_manager.AgentPort = agent.Port();
        m_manager.Open();
    }
    // Takes only the first variable of each request, enough to follow a single-column walk.
    QStringList AskedOids(const FakeAgent& agent) {
        QStringList asked;
        for (const TSnmpMessage& m : agent.Received())
            asked << m.Variables.at(0).Oid;
        return asked;
    }
    TOidManager m_manager;
};

} // namespace

// SetTable sends at most five rows per SetRequest, each row's cells in column order with row
// numbers from 1. Progress reports 0, then the group number after each group: 11 rows go out as 5,
// 5 and 1 and report 0, 0, 1, 2, while zero rows send nothing and report nothing.
TEST_F(OidManagerFake, SetTableWritesGroupsOfFiveRows) {
    struct Case {
        int rows;
        std::vector<int> groupSizes;
        QList<int> progress;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {1}, {0, 0}},
        {5, {5}, {0, 0}},
        {7, {5, 2}, {0, 0, 1}},
        {10, {5, 5}, {0, 0, 1}},
        {11, {5, 5, 1}, {0, 0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        FakeAgent agent(FakeAgent::Echo());
        // A fresh manager for each case, because each case has its own agent and port.
        TOidManager manager;
        manager.AgentPort = agent.Port();
        manager.Open();
        TMibRows rows;
        for (int k = 0; k < c.rows; ++k) {
            TMibArray row = {M("MAC Address", kColumn, mibMacAddress),
                             M("Disable", kColumn2, mibInteger)};
            // The last MAC piece is k+1 in hex, so row k carries five zero bytes followed by byte
            // k+1.
            MibParseValue(row[0], QStringLiteral("0:0:0:0:0:%1").arg(k + 1, 0, 16));
            row[1].Value = k % 2;
            rows.append(row);
        }
        QList<int> progress;
        manager.SetTable("127.0.0.1", rows, [&](int p) { progress << p; });
        EXPECT_EQ(progress, c.progress);
        const std::vector<TSnmpMessage> received = agent.Received();
        ASSERT_EQ(received.size(), c.groupSizes.size());
        int k = 0;
        for (size_t g = 0; g < received.size(); ++g) {
            const TSnmpMessage& set = received[g];
            EXPECT_EQ(set.PduType, pduSetRequest);
            ASSERT_EQ(set.Variables.size(), static_cast<size_t>(c.groupSizes[g] * 2));
            for (int r = 0; r < c.groupSizes[g]; ++r, ++k) {
                const TSnmpVariable& mac = set.Variables[static_cast<size_t>(r * 2)];
                const TSnmpVariable& flag = set.Variables[static_cast<size_t>(r * 2 + 1)];
                EXPECT_EQ(mac.Oid, QStringLiteral("%1.%2").arg(kColumn).arg(k + 1));
                EXPECT_EQ(mac.VarType, snmpOctetString); // pseudo-types travel as octets
                EXPECT_EQ(mac.ValueBytes, QByteArray::fromHex("0000000000") + char(k + 1));
                EXPECT_EQ(flag.Oid, QStringLiteral("%1.%2").arg(kColumn2).arg(k + 1));
                EXPECT_EQ(flag.VarType, snmpInteger);
                EXPECT_EQ(flag.ValueText, QString::number(k % 2));
            }
        }
    }
}

TEST_F(OidManagerFake, SetTableStopsAtTheFirstRefusedGroup) {
    // Atomic so the request count stays correct whichever thread runs the handler.
    std::atomic<int> count{0};
    FakeAgent agent([&count](const TSnmpMessage& request) {
        FakeReply reply = Reply(request);
        // Only the second request is refused; with 12 rows that is the group holding rows 6 to 10.
        if (++count == 2) {
            reply.Message.ErrorStatus = errBadValue;
            reply.Message.ErrorIndex = 1;
        }
        return std::vector<FakeReply>{reply};
    });
    Connect(agent);
    TMibRows rows;
    for (int k = 0; k < 12; ++k) {
        TMibArray row = {M("Disable", kColumn2, mibInteger)};
        row[0].Value = 1;
        rows.append(row);
    }
    try {
        m_manager.SetTable("127.0.0.1", rows, nullptr);
        FAIL() << "a refused group must raise";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Message(), "The value is not appropriate for the variable being set.");
    }
    // A refusal stops the loop, so rows 11 and 12 are never sent.
    EXPECT_EQ(agent.Received().size(), 2u); // the third group is not sent
}

TEST_F(OidManagerFake, SetTableRefusesRaggedRowsBeforeSending) {
    FakeAgent agent(FakeAgent::Echo());
    Connect(agent);
    TMibRows rows = {TMibArray{M("a", kColumn, mibInteger), M("b", kColumn2, mibInteger)},
                     TMibArray{M("a", kColumn, mibInteger)}};
    // Rows of different length are refused before any request, so nothing reaches the agent.
    rows[0][0].Value = rows[0][1].Value = rows[1][0].Value = 1;
    EXPECT_THROW(m_manager.SetTable("127.0.0.1", rows, nullptr), ESnmpError);
    EXPECT_TRUE(agent.Received().empty());
}

TEST_F(OidManagerFake, GetTableAsksForEachRowFromTheLastIndex) {
    const QMap<int, int> table = {{1, 10}, {2, 20}, {7, 70}};
    // upperBound finds the first row index above the one asked for. Trace: the bare column gives
    // .1, .1 gives .2, .2 gives .7, and .7 gives an OID in the next column, which ends the walk
    // after four requests.
    FakeAgent agent(GetNextAgent([table](const QString& asked) {
        const int after = asked == kColumn ? 0 : asked.mid(kColumn.size() + 1).toInt();
        auto it = table.upperBound(after);
        if (it == table.end())
            return TSnmpVariable::Text("1.3.6.1.4.1.6923.1.15.1.3.1", snmpInteger, "0");
        return TSnmpVariable::Text(QStringLiteral("%1.%2").arg(kColumn).arg(it.key()), snmpInteger,
                                   QString::number(it.value()));
    }));
    Connect(agent);
    TMibRows rows;
    m_manager.GetTable("127.0.0.1", rows, nullptr, {M("Value", kColumn, mibInteger)});
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2][0].Value.toString(), "70");
    EXPECT_EQ(AskedOids(agent),
              QStringList({kColumn, kColumn + ".1", kColumn + ".2", kColumn + ".7"}));
    for (const TSnmpMessage& m : agent.Received())
        EXPECT_EQ(m.PduType, pduGetNextRequest);
}

// Answers that would make a naive walk repeat rows forever, or run into a neighbour column.
TEST_F(OidManagerFake, GetTableEndsWhereTheTableEnds) {
    // Each case ends the walk early. Index 0 gives no row; an index that repeats or drops ends the
    // walk after the first row; an OID that only shares leading characters with the column, or the
    // bare column itself, gives no row.
    struct Case {
        const char* name;
        NextOf next;
        int rows;
        int requests;
    };
    const Case cases[] = {
        {"row index 0",
         [](const QString&) { return TSnmpVariable::Text(kColumn + ".0", snmpInteger, "1"); }, 0,
         1},
        {"row index that does not grow",
         [](const QString&) { return TSnmpVariable::Text(kColumn + ".3", snmpInteger, "1"); }, 1,
         2},
        {"row index that falls back",
         [](const QString& asked) {
             return TSnmpVariable::Text(asked == kColumn ? kColumn + ".5" : kColumn + ".2",
                                        snmpInteger, "1");
         },
         1, 2},
        {"sibling column with the same leading digits",
         [](const QString&) { return TSnmpVariable::Text(kColumn + "0.1", snmpInteger, "1"); }, 0,
         1},
        {"bare column OID",
         [](const QString&) { return TSnmpVariable::Text(kColumn, snmpInteger, "1"); }, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeAgent agent(GetNextAgent(c.next));
        TOidManager manager;
        manager.AgentPort = agent.Port();
        manager.Open();
        TMibRows rows;
        manager.GetTable("127.0.0.1", rows, nullptr, {M("Value", kColumn, mibInteger)});
        EXPECT_EQ(rows.size(), c.rows);
        EXPECT_EQ(static_cast<int>(agent.Received().size()), c.requests);
    }
}

// On errNoSuchName the walk ends quietly with the rows read so far; progress shows 0, then 4, the
// index of the one row read.
TEST_F(OidManagerFake, GetTableEndsOnAnErrorStatus) {
    // An agent past the end of its MIB answers with its request's own OIDs and noSuchName.
    FakeAgent agent([](const TSnmpMessage& request) {
        FakeReply reply = Reply(request);
        if (request.Variables[0].Oid == kColumn) {
            reply.Message.Variables[0] = TSnmpVariable::Text(kColumn + ".4", snmpInteger, "4");
        } else {
            reply.Message.ErrorStatus = errNoSuchName;
            reply.Message.ErrorIndex = 1;
        }
        return std::vector<FakeReply>{reply};
    });
    Connect(agent);
    TMibRows rows;
    QList<int> progress;
    m_manager.GetTable("127.0.0.1", rows, [&](int p) { progress << p; },
                       {M("Value", kColumn, mibInteger)});
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(progress, QList<int>({0, 4}));
    EXPECT_EQ(agent.Received().size(), 2u);
}

TEST_F(OidManagerFake, GetTableRowIndexThatIsNoIntegerIsAConversionError) {
    // ".1.2" leaves a row index that is not one integer, so the walk raises EConvertError instead
    // of ending.
    FakeAgent agent(GetNextAgent(
        [](const QString&) { return TSnmpVariable::Text(kColumn + ".1.2", snmpInteger, "1"); }));
    Connect(agent);
    TMibRows rows;
    EXPECT_THROW(m_manager.GetTable("127.0.0.1", rows, nullptr, {M("Value", kColumn, mibInteger)}),
                 EConvertError);
}

TEST_F(OidManagerFake, GetTableStoresPseudoTypesAsBytes) {
    // Both columns go in one request. The MAC cell keeps mibMacAddress and stores the raw bytes;
    // the second request asks each column at its own last index, .1, and the replies outside the
    // table end the walk.
    FakeAgent agent(GetNextAgent([](const QString& asked) {
        if (asked == kColumn)
            return TSnmpVariable::Bytes(kColumn + ".1", QByteArray::fromHex("0011223344ff"));
        if (asked == kColumn2)
            return TSnmpVariable::Text(kColumn2 + ".1", snmpInteger, "1");
        return TSnmpVariable::Text("1.3.6.1.4.1.6923.1.16.0", snmpInteger, "0");
    }));
    Connect(agent);
    TMibRows rows;
    m_manager.GetTable(
        "127.0.0.1", rows, nullptr,
        {M("MAC Address", kColumn, mibMacAddress), M("Disable", kColumn2, mibInteger)});
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0][0].MibType, mibMacAddress);
    EXPECT_EQ(rows[0][0].Value.toByteArray(), QByteArray::fromHex("0011223344ff"));
    EXPECT_EQ(rows[0][1].Value.toString(), "1");
    EXPECT_EQ(agent.Received().size(), 2u);
    EXPECT_EQ(agent.Received()[1].Variables[1].Oid, kColumn2 + ".1");
}

// The stale reply comes first with a request id off by 7; the real one follows 20 ms later, and
// only the reply with the matching id may be stored.
TEST_F(OidManagerFake, ReplyWithWrongRequestIdIsNotTheAnswer) {
    FakeAgent agent([](const TSnmpMessage& request) {
        FakeReply stale = Reply(request);
        stale.Message.RequestId = request.RequestId + 7;
        stale.Message.Variables[0] =
            TSnmpVariable::Text(request.Variables[0].Oid, snmpInteger, "666");
        FakeReply good = Reply(request);
        good.Message.Variables[0] = TSnmpVariable::Text(request.Variables[0].Oid, snmpInteger, "1");
        good.DelayMs = 20;
        return std::vector<FakeReply>{stale, good};
    });
    Connect(agent);
    TMibArray mibs = {M("Mode", "1.3.6.1.4.1.6923.1.3.0", mibInteger)};
    m_manager.GetMibs("127.0.0.1", mibs);
    EXPECT_EQ(mibs[0].Value.toString(), "1");
}

// One reply has a different id and the other comes from another socket, so neither counts, and the
// call fails with the timeout text while the value stays unset.
TEST_F(OidManagerFake, OnlyStrayRepliesTimeOut) {
    FakeAgent agent([](const TSnmpMessage& request) {
        FakeReply wrongId = Reply(request);
        wrongId.Message.RequestId = request.RequestId ^ 0x100;
        FakeReply wrongPort = Reply(request);
        wrongPort.FromOtherSocket = true;
        return std::vector<FakeReply>{wrongId, wrongPort};
    });
    Connect(agent);
    TMibArray mibs = {M("Mode", "1.3.6.1.4.1.6923.1.3.0", mibInteger)};
    try {
        m_manager.GetMibs("127.0.0.1", mibs);
        FAIL() << "no real answer came";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Message(), TOidManager::kTimeoutText);
    }
    EXPECT_FALSE(mibs[0].Value.isValid());
}

// The reply drops the last variable; the call raises, and even the answered first variable stays
// unset, so values are stored only when every requested OID came back.
TEST_F(OidManagerFake, ReplyLackingARequestedOidChangesNothing) {
    FakeAgent agent([](const TSnmpMessage& request) {
        FakeReply reply = Reply(request);
        reply.Message.Variables.pop_back();
        for (TSnmpVariable& v : reply.Message.Variables)
            v = TSnmpVariable::Text(v.Oid, snmpInteger, "3");
        return std::vector<FakeReply>{reply};
    });
    Connect(agent);
    TMibArray mibs = {M("a", "1.3.6.1.4.1.6923.1.3.0", mibInteger),
                      M("b", "1.3.6.1.4.1.6923.1.4.0", mibInteger)};
    EXPECT_THROW(m_manager.GetMibs("127.0.0.1", mibs), ESnmpError);
    EXPECT_FALSE(mibs[0].Value.isValid());
}

// Writes use WriteCommunity and reads ReadCommunity. An IP address and time ticks keep their own
// SNMP types, while the rate mask goes out as an octet string whose bytes appear as Latin-1 text.
TEST_F(OidManagerFake, SetMibsSendsTypesAndCommunity) {
    FakeAgent agent(FakeAgent::Echo());
    m_manager.WriteCommunity = "writer";
    m_manager.ReadCommunity = "reader";
    Connect(agent);
    TMibArray mibs = {M("IP", "1.3.6.1.4.1.6923.1.2.1.0", mibIpAddress),
                      M("Rates", "1.3.6.1.4.1.6923.1.4.5.0", mibRateMask),
                      M("Name", "1.3.6.1.4.1.6923.1.6.0", mibOctetString),
                      M("Up", "1.3.6.1.4.1.6923.1.7.0", mibTimeTicks)};
    mibs[0].Value = QStringLiteral("192.168.2.1");
    mibs[1].Value = QByteArray::fromHex("0f000000");
    mibs[2].Value = QStringLiteral("AP one");
    mibs[3].Value = 12345;
    m_manager.SetMibs("127.0.0.1", mibs);
    // A copy: Received() returns the requests by value.
    const std::vector<TSnmpMessage> received = agent.Received();
    ASSERT_EQ(received.size(), 1u);
    const TSnmpMessage& set = received[0];
    EXPECT_EQ(set.Community, "writer");
    const std::pair<int, QString> expected[] = {
        {snmpIpAddress, "192.168.2.1"},
        {snmpOctetString, QString::fromLatin1(QByteArray::fromHex("0f000000"))},
        {snmpOctetString, "AP one"},
        {snmpTimeTicks, "12345"}};
    ASSERT_EQ(set.Variables.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(set.Variables[i].VarType, expected[i].first) << i;
        EXPECT_EQ(set.Variables[i].ValueText, expected[i].second) << i;
    }
    TMibArray read = {M("Name", "1.3.6.1.4.1.6923.1.6.0", mibOctetString)};
    m_manager.GetMibs("127.0.0.1", read);
    EXPECT_EQ(agent.Received().back().Community, "reader");
}

// Each value is refused locally: an IP with a part above 255, an integer that is no number, and an
// OID still holding the ORVDevice placeholder.
TEST_F(OidManagerFake, BadValuesAreRefusedBeforeSending) {
    FakeAgent agent(FakeAgent::Echo());
    Connect(agent);
    struct Case {
        const char* oid;
        int type;
        QVariant value;
    };
    const Case cases[] = {
        {"1.3.6.1.4.1.6923.1.2.1.0", mibIpAddress, QStringLiteral("300.1.1.1")},
        {"1.3.6.1.4.1.6923.1.3.0", mibInteger, QStringLiteral("many")},
        {"ORVDevice.1.3.0", mibInteger, 1}, // never resolved for a product type
    };
    for (const Case& c : cases) {
        TMibArray mibs = {M("x", c.oid, c.type)};
        mibs[0].Value = c.value;
        try {
            m_manager.SetMibs("127.0.0.1", mibs);
            FAIL() << c.oid;
        } catch (const ESnmpError& e) {
            // Any message other than the timeout text shows that the error came before a request
            // was sent, which the empty Received list then confirms.
            EXPECT_NE(e.Message(), TOidManager::kTimeoutText) << c.oid;
        }
    }
    EXPECT_TRUE(agent.Received().empty());
}
