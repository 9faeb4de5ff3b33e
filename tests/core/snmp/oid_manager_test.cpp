// TOidManager against Net-SNMP's snmpd on loopback: typed replies, MAC values, error statuses,
// table walks with gaps in the row index, writes, and a silent port for the time-out.

#include "core/snmp/oid_manager.h"
#include "support/fake_agent.h"
#include "support/free_port.h"
#include "support/snmpd_fixture.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <vector>

namespace {

// kBase is the subtree every override lives under and also the sysObjectID the agent reports, so
// the object-id replies below are compared against it.
const QString kBase = QStringLiteral("1.3.6.1.4.1.6923.5");
// A row's OID is a column OID plus the row index, e.g. kColumn1 + ".7" for row 7 of the first
// column.
const QString kColumn1 = kBase + ".9.1.1";
const QString kColumn2 = kBase + ".9.1.2";

// Builds a record whose value starts invalid; tests rely on that to tell a record that was never
// filled from one that was.
TMib M(const QString& name, const QString& oid, int type) {
    return TMib{name, oid, type, {}};
}

// One snmpd serves the whole suite: it is started once in SetUpTestSuite, and SetUp gives each
// test a fresh TOidManager aimed at it.
class OidManagerSnmpd : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Pseudo types are registered once before any manager of the suite is used.
        TOidManager::InitPseudoTypes();
        s_agent = std::make_unique<TestSupport::SnmpdProcess>();
        TestSupport::SnmpdProcess& a = *s_agent;
        a.SetSysObjectId(kBase);
        // The six-byte octet string comes back as mibMacAddress only because the request asks for
        // that type; see GetMibsStoresTypedReplies.
        a.AddOverride(kBase + ".1.6.0", "octet_str", "0x000AFF010203");
        a.AddOverride(kBase + ".1.7.0", "integer", "5");
        a.AddOverride(kBase + ".1.8.0", "octet_str", "\"Lab bridge\"");
        // 4000000000 is above the signed 32-bit maximum, so the counter must travel unsigned and
        // come back as the same text.
        a.AddOverride(kBase + ".1.9.0", "counter", "4000000000");
        // Given with a leading dot; the reply is expected as kBase without it.
        a.AddOverride(kBase + ".1.10.0", "object_id", ".1.3.6.1.4.1.6923.5");
        // Writable variables, one per test that writes, so tests stay independent.
        a.AddOverride(kBase + ".3.1.0", "integer", "1", true);
        a.AddOverride(kBase + ".3.2.0", "octet_str", "0x000000000000", true);
        a.AddOverride(kBase + ".3.3.0", "octet_str", "\"old\"", true);
        // .3.4.0 is written only by SetMib, .3.1 to .3.3 only by SetMibs, so the order the tests
        // run in does not change what they read back.
        a.AddOverride(kBase + ".3.4.0", "integer", "1", true);
        // A table with rows 1, 2 and 7 in two columns, and a sibling column 10.
        for (int row : {1, 2, 7}) {
            // Row r holds r*10 in column 1 and "row r" in column 2, e.g. row 7 holds 70 and "row
            // 7".
            a.AddOverride(QStringLiteral("%1.%2").arg(kColumn1).arg(row), "integer",
                          QString::number(row * 10));
            a.AddOverride(QStringLiteral("%1.%2").arg(kColumn2).arg(row), "octet_str",
                          QStringLiteral("\"row %1\"").arg(row));
        }
        // This OID's text starts with kColumn1's text yet lies outside that column, so a walk of
        // column 1 must not take it as a row.
        a.AddOverride(kBase + ".9.1.10.1", "integer", "99");
        // The start error is kept and reported by SetUp, so every test of the suite fails with its
        // text instead of running against no agent.
        if (!a.Start())
            s_startError = a.ErrorText();
    }
    static void TearDownTestSuite() { s_agent.reset(); }

    void SetUp() override {
        ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
        // The agent listens on a port of its own choosing, so port and write community are copied
        // from it before Open.
        m_manager.AgentPort = s_agent->Port();
        m_manager.WriteCommunity = s_agent->WriteCommunity();
        m_manager.Open();
    }

    QString Host() const { return s_agent->Address(); }

    static std::unique_ptr<TestSupport::SnmpdProcess> s_agent;
    static QString s_startError;
    TOidManager m_manager;
};

std::unique_ptr<TestSupport::SnmpdProcess> OidManagerSnmpd::s_agent;
QString OidManagerSnmpd::s_startError;

} // namespace

TEST(OidManager, OpenSetsTimeoutsOnce) {
    TOidManager manager;
    manager.RequestTimeout = 7;
    manager.Open();
    // State is nonzero once the socket is open.
    EXPECT_NE(manager.State(), 0);
    // A RequestTimeout of 7 set before Open is replaced by 1000, the lowest value SetTimeout
    // keeps, and Timeout gets the same value.
    EXPECT_EQ(manager.RequestTimeout, 1000);
    EXPECT_EQ(manager.Timeout, 1000);
    const quint16 port = manager.LocalPort();
    // After Open only SetTimeout changes the value; the second Open keeps both 5000 and the bound
    // local port.
    manager.SetTimeout(5000);
    manager.Open(); // already open: nothing changes
    EXPECT_EQ(manager.RequestTimeout, 5000);
    EXPECT_EQ(manager.LocalPort(), port);
}

TEST(OidManager, SetTimeoutClamps) {
    // Values under 1000, including -1, become 1000 and values over 30000 become 30000; values
    // between are kept as given.
    const std::pair<int, int> cases[] = {{500, 1000},  {-1, 1000},     {1000, 1000},
                                         {2500, 2500}, {30000, 30000}, {45000, 30000}};
    TOidManager manager;
    for (auto [given, kept] : cases) {
        manager.SetTimeout(given);
        EXPECT_EQ(manager.RequestTimeout, kept) << given;
    }
}

TEST(OidManager, ErrorStatusTexts) {
    // Codes 1 to 18 each have a text, with 10 and 15 sharing one; 0, 19 and negative codes fall
    // back to "Unable to determine".
    const std::pair<int, const char*> cases[] = {
        {0, "Unable to determine"},
        {1, "The response generated is too big for the local limitations of the agent."},
        {2, "The OID can not be found in the agents MIB."},
        {3, "The value is not appropriate for the variable being set."},
        {4, "The variable can only been read."},
        {5, "An error occurred."},
        {6, "No such variable or no access to the variable."},
        {7, "The type of the value being set does not match the type of the variable on the "
            "agent."},
        {8, "The length of the value exceeds the maximum length of the possible values of the "
            "variable."},
        {9, "Error in the encoding of a variable."},
        {10, "The value could not be assigned to the agents variable."},
        {11, "The variable can not be created on the agent."},
        {12, "The value can not be set to the variable under the current circumstances. "
             "Possibly could be set under other circumstances."},
        {13, "Could not allocate a resource needed for the variable."},
        {14, "An assignment failed and all other assignments are being undone."},
        {15, "The value could not be assigned to the agents variable."},
        {16, "The community name does not match the one on the agent."},
        {17, "The variable can not be set."},
        {18, "The variable does not exist and currently can not be created under the current "
             "circumstances. May be possible under other circumstances."},
        {19, "Unable to determine"},
        {-1, "Unable to determine"},
    };
    for (const auto& [status, text] : cases)
        EXPECT_EQ(TOidManager::ErrorStatusText(status), QString::fromLatin1(text)) << status;
}

TEST(OidManager, PseudoTypeSet) {
    TOidManager::InitPseudoTypes();
    // Exactly the codes 160 to 164 count as pseudo types; checking 0 to 299 covers both edges and
    // the space around them.
    for (int code = 0; code < 300; ++code)
        EXPECT_EQ(TOidManager::IsPseudoType(code), code >= 160 && code <= 164) << code;
}

TEST_F(OidManagerSnmpd, GetMibsStoresTypedReplies) {
    // Each record states the type it expects; after the reply MibType holds the agent's type,
    // except for the MAC, which keeps mibMacAddress.
    TMibArray mibs = {
        M("Object ID", "1.3.6.1.2.1.1.2.0", mibObjectId),
        M("MAC", kBase + ".1.6.0", mibMacAddress),
        M("Count", kBase + ".1.7.0", mibOctetString), // the agent's type wins
        M("Name", kBase + ".1.8.0", mibOctetString),
        M("Frames", kBase + ".1.9.0", mibCounter),
        M("Up Time", "1.3.6.1.2.1.1.3.0", mibTimeTicks),
        M("Oid", "." + kBase + ".1.10.0", mibObjectId),
    };
    m_manager.GetMibs(Host(), mibs);
    // valueType is the QVariant's type after the reply: bytes only for the MAC, text for
    // everything else.
    struct Expect {
        int type;
        QMetaType::Type valueType;
        QVariant value;
    };
    // Up time changes from run to run, so its expected value is left invalid and the loop checks
    // only its types.
    const Expect expected[] = {
        {mibObjectId, QMetaType::QString, kBase},
        {mibMacAddress, QMetaType::QByteArray, QByteArray::fromHex("000aff010203")},
        {mibInteger, QMetaType::QString, QStringLiteral("5")},
        {mibOctetString, QMetaType::QString, QStringLiteral("Lab bridge")},
        {mibCounter, QMetaType::QString, QStringLiteral("4000000000")},
        {mibTimeTicks, QMetaType::QString, {}},
        {mibObjectId, QMetaType::QString, kBase},
    };
    for (int i = 0; i < mibs.size(); ++i) {
        SCOPED_TRACE(mibs[i].Name.toStdString());
        EXPECT_EQ(mibs[i].MibType, expected[i].type);
        EXPECT_EQ(mibs[i].Value.metaType().id(), expected[i].valueType);
        if (expected[i].value.isValid()) {
            EXPECT_EQ(mibs[i].Value, expected[i].value);
        }
    }
    // MibDisplayValue shows the six stored bytes as colon-separated lower-case hex.
    EXPECT_EQ(MibDisplayValue(mibs[1]).toString(), "00:0a:ff:01:02:03");
}

TEST_F(OidManagerSnmpd, GetMibsHonoursHigh) {
    TMibArray mibs = {M("Count", kBase + ".1.7.0", mibInteger),
                      M("Missing", kBase + ".1.99.0", mibInteger)};
    // The third argument is the index of the last record to ask for; with 0 only "Count" goes to
    // the agent, so the missing OID raises nothing and its value stays invalid.
    m_manager.GetMibs(Host(), mibs, 0); // the missing one is not asked for
    EXPECT_EQ(mibs[0].Value.toString(), "5");
    EXPECT_FALSE(mibs[1].Value.isValid());
}

TEST_F(OidManagerSnmpd, ErrorStatusLeavesValuesUntouched) {
    TMibArray mibs = {M("Count", kBase + ".1.7.0", mibInteger),
                      M("Missing", kBase + ".1.99.0", mibInteger),
                      M("MAC", kBase + ".1.6.0", mibMacAddress)};
    mibs[0].Value = QStringLiteral("old");
    mibs[2].Value = QByteArray("keep");
    try {
        // All three OIDs go in one request; the noSuchName for the second fails the whole call
        // with status 2.
        m_manager.GetMibs(Host(), mibs);
        FAIL() << "noSuchName must raise";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Message(), "The OID can not be found in the agents MIB.");
        EXPECT_EQ(e.Status(), 2);
    }
    // Nothing is written back on an error status: not the first record's value or type, and "keep"
    // in the third survives although the agent knows that OID.
    EXPECT_EQ(mibs[0].Value.toString(), "old");
    EXPECT_EQ(mibs[0].MibType, mibInteger);
    EXPECT_FALSE(mibs[1].Value.isValid());
    EXPECT_EQ(mibs[2].Value.toByteArray(), "keep");
}

TEST_F(OidManagerSnmpd, SetMibsWritesEveryTypeAndKeepsRecords) {
    TMibArray mibs = {M("Mode", kBase + ".3.1.0", mibInteger),
                      M("MAC", kBase + ".3.2.0", mibMacAddress),
                      M("Name", kBase + ".3.3.0", mibOctetString)};
    mibs[0].Value = 3;
    // MibParseValue accepts one hex digit per part, so "0:a:ff:1:2:3" becomes the six bytes 00 0a
    // ff 01 02 03 checked after the read-back.
    MibParseValue(mibs[1], QStringLiteral("0:a:ff:1:2:3"));
    mibs[2].Value = QStringLiteral("new name");
    // Kept to show that SetMibs leaves the records' values as they were given.
    const TMibArray before = mibs;
    m_manager.SetMibs(Host(), mibs);
    for (int i = 0; i < mibs.size(); ++i)
        EXPECT_EQ(mibs[i].Value, before[i].Value);

    // The read-back uses copies with cleared values, so the checks cannot pass on values left over
    // from the write.
    TMibArray read = CopyMibs(mibs, High(mibs));
    for (TMib& mib : read)
        mib.Value.clear();
    m_manager.GetMibs(Host(), read);
    EXPECT_EQ(read[0].Value.toString(), "3");
    EXPECT_EQ(read[1].Value.toByteArray(), QByteArray::fromHex("000aff010203"));
    EXPECT_EQ(read[2].Value.toString(), "new name");
}

TEST_F(OidManagerSnmpd, SetMibsErrorStatusText) {
    // .1.7.0 was added without the writable flag.
    TMibArray mibs = {M("Count", kBase + ".1.7.0", mibInteger)}; // read-only
    mibs[0].Value = 9;
    try {
        m_manager.SetMibs(Host(), mibs);
        FAIL() << "a read-only variable must refuse the set";
    } catch (const ESnmpError& e) {
        // v1 agents report a read-only variable as noSuchName.
        EXPECT_EQ(e.Message(), TOidManager::ErrorStatusText(e.Status()));
        EXPECT_NE(e.Status(), 0);
    }
}

TEST_F(OidManagerSnmpd, SetMibWritesOneVariableAndRaisesEngineText) {
    TMib mib = M("Reset", kBase + ".3.4.0", mibInteger);
    mib.Value = 2;
    m_manager.SetMib(Host(), mib);
    TMibArray read = {M("Reset", kBase + ".3.4.0", mibInteger)};
    m_manager.GetMibs(Host(), read);
    EXPECT_EQ(read[0].Value.toString(), "2");

    // SetMib raises with a message of its own, unlike SetMibs, whose message is ErrorStatusText of
    // the status.
    TMib readOnly = M("Count", kBase + ".1.7.0", mibInteger);
    readOnly.Value = 1;
    try {
        m_manager.SetMib(Host(), readOnly);
        FAIL() << "a refused set must raise";
    } catch (const ESnmpError& e) {
        // The engine's own description, not the error-status text.
        EXPECT_NE(e.Message(), TOidManager::ErrorStatusText(e.Status()));
        EXPECT_NE(e.Status(), 0);
    }
}

TEST_F(OidManagerSnmpd, GetTableFollowsGapsAndStopsAtTheColumnEnd) {
    const TMibArray columns = {M("Value", kColumn1, mibInteger),
                               M("Text", kColumn2, mibOctetString)};
    TMibRows rows;
    // A stale row is put in first to show that GetTable clears rows before filling it.
    rows.append(TMibArray{M("stale", "1.3", 1)});
    QList<int> progress;
    // The callback gets 0 before the walk and then the index of each row found.
    m_manager.GetTable(
        Host(), rows, [&](int p) { progress << p; }, columns);
    // Rows come out in index order 1, 2, 7; the missing indexes 3 to 6 leave no empty rows.
    ASSERT_EQ(rows.size(), 3);
    const int indexes[] = {1, 2, 7};
    for (int r = 0; r < 3; ++r) {
        ASSERT_EQ(rows[r].size(), 2);
        EXPECT_EQ(rows[r][0].Value.toString(), QString::number(indexes[r] * 10));
        EXPECT_EQ(rows[r][1].Value.toString(), QStringLiteral("row %1").arg(indexes[r]));
        // Values are filled in but Oid stays the column OID, without the row index.
        EXPECT_EQ(rows[r][0].Oid, kColumn1); // records keep their column OID
    }
    EXPECT_EQ(progress, QList<int>({0, 1, 2, 7}));
}

TEST_F(OidManagerSnmpd, GetTableOfAnEmptyTable) {
    // Nothing below .9.2 in this agent: the first step already leaves the column.
    const TMibArray columns = {M("Nothing", kBase + ".9.2.1", mibInteger)};
    TMibRows rows;
    QList<int> progress;
    m_manager.GetTable(
        Host(), rows, [&](int p) { progress << p; }, columns);
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(progress, QList<int>({0}));
}

TEST_F(OidManagerSnmpd, GetTableAtTheEndOfTheMib) {
    // snmpd answers a GetNext past its last variable with noSuchName: the table has ended.
    const TMibArray columns = {M("After everything", "2.999.1", mibInteger)};
    TMibRows rows;
    // A null progress callback is accepted.
    m_manager.GetTable(Host(), rows, nullptr, columns);
    EXPECT_TRUE(rows.isEmpty());
}

TEST(OidManager, SilentAgentTimesOutWithinRequestTimeout) {
    TOidManager::InitPseudoTypes();
    TestSupport::FakeAgent silent(TestSupport::FakeAgent::Silent());
    // Covers both a port with nothing bound and an agent that reads requests but never answers.
    for (quint16 port : {TestSupport::FreeUdpPort(), silent.Port()}) {
        TOidManager manager;
        manager.AgentPort = port;
        // Open sets RequestTimeout to 1000, which the timing checks below rely on.
        manager.Open();
        TMibArray mibs = {M("Up Time", "1.3.6.1.2.1.1.3.0", mibTimeTicks)};
        QElapsedTimer clock;
        clock.start();
        try {
            manager.GetMibs("127.0.0.1", mibs);
            FAIL() << "no agent must time out";
        } catch (const ESnmpError& e) {
            EXPECT_EQ(e.Message(), "Time Out! No Response from Agent...");
        }
        // 10 ms under the time-out is allowed for timer granularity; the upper bound leaves 1500
        // ms of slack.
        EXPECT_GE(clock.elapsed(), 990);
        EXPECT_LT(clock.elapsed(), 1000 + 1500); // the wait is bounded by RequestTimeout
        EXPECT_FALSE(mibs[0].Value.isValid());
    }
}

TEST_F(OidManagerSnmpd, ManagersOnSeveralThreadsShareNothing) {
    // Each thread owns its manager; answers must never cross between them.
    constexpr int kThreads = 4;
    constexpr int kRounds = 100;
    // Atomic because every thread updates it.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    const quint16 port = s_agent->Port();
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            TOidManager manager;
            manager.AgentPort = port;
            manager.Open();
            for (int i = 0; i < kRounds; ++i) {
                // Each thread asks for a different row, so a crossed answer shows.
                const int row = (t % 2) ? 7 : 2;
                // Asked with type 0; the reply's type replaces it.
                TMibArray mibs = {M("Value", QStringLiteral("%1.%2").arg(kColumn1).arg(row), 0),
                                  M("MAC", kBase + ".1.6.0", mibMacAddress)};
                try {
                    manager.GetMibs("127.0.0.1", mibs);
                    if (mibs[0].Value.toString() != QString::number(row * 10) ||
                        mibs[1].Value.toByteArray().size() != 6)
                        ++failures;
                } catch (const EError&) {
                    // Any error counts as a failure, a time-out included.
                    ++failures;
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
}
