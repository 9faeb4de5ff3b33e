// Writes with Net-SNMP's snmpset: values that stick, the error statuses of refused writes,
// all-or-nothing requests, table rows created by writes, reset and factory defaults.

#include "net_snmp_tool.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QThread>

using namespace DevsimTest;
using TestSupport::DevsimProcess;

namespace {

// The prefix of the type-1 subtree; kAp + "1.6.0" is the device name variable.
const QString kAp = QStringLiteral("1.3.6.1.4.1.6923.1.");

// snmpset prints "Reason: (badValue) ..." for an error status.
QString Reason(const ToolResult& r) {
    // Takes the text between "Reason: (" and the next ')', so "Reason: (badValue) …" gives
    // "badValue"; 9 is the length of "Reason: (". Without that text the result is empty, which
    // matches no expected reason.
    const qsizetype at = r.Err.indexOf(QLatin1String("Reason: ("));
    if (at < 0)
        return {};
    const qsizetype end = r.Err.indexOf(u')', at);
    return r.Err.mid(at + 9, end - at - 9);
}

quint32 UpTime(const QString& address, quint16 port) {
    TSnmpMessage get;
    get.Community = "public";
    get.RequestId = 77;
    get.Variables.push_back(TSnmpVariable::Null(QStringLiteral("1.3.6.1.2.1.1.3.0")));
    // A 300 ms timeout keeps the polling loops short. The result is 0 when there is no answer, so
    // a silent device reads as uptime 0.
    const auto answer = Exchange(address, port, get, 300);
    return answer && !answer->Variables.empty() ? answer->Variables[0].ValueText.toUInt() : 0;
}

} // namespace

TEST(DevsimWrites, SetsStickAndReadBack) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    struct Case {
        QString Oid;
        QString Type;
        QString Value;
        QString Stored; // what the control channel's get shows afterwards
    };
    // Stored is the control channel's form of the value: hex strings read back as 0x… and rate
    // octets likewise, so the integer 3 written to the rate variable reads 0x03000000.
    const std::vector<Case> cases = {
        {kAp + "1.6.0", "s", "Lobby AP", "Lobby AP"},
        {kAp + "4.1.1.17.0", "s", "warehouse", "warehouse"},
        {kAp + "4.1.1.20.0", "i", "11", "11"},
        {kAp + "1.2.0", "a", "127.0.9.9", "127.0.9.9"},
        {kAp + "4.1.5.20.0", "i", "3", "0x03000000"}, // rate octets written as an integer
        {kAp + "4.1.12.1.2.2", "x", "0102030405", "0x0102030405"},
        {kAp + "1.10.1.3.2", "s", "private", "private"},
        {"1.3.6.1.2.1.1.6.0", "s", "Room 12", "Room 12"},
    };
    for (const Case& c : cases) {
        const ToolResult r =
            Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {c.Oid, c.Type, c.Value});
        EXPECT_EQ(r.ExitCode, 0) << c.Oid.toStdString() << ": " << r.Err.toStdString();
        EXPECT_EQ(sim.Get(ap, c.Oid).value_or(QStringLiteral("<none>")), c.Stored)
            << c.Oid.toStdString();
    }
    // And a later read over SNMP sees it too.
    const ToolResult r = Snmp(QStringLiteral("snmpget"), ap, sim.Port(), {kAp + "1.6.0"});
    // A later snmpget sees the name written by the first case.
    EXPECT_TRUE(r.Out.contains(QLatin1String("STRING: \"Lobby AP\""))) << r.Out.toStdString();
}

TEST(DevsimWrites, RefusedWritesAnswerTheirErrorStatusAndChangeNothing) {
    DevsimProcess sim;
    // Two type-1 devices with features 0, so the MAC access and aging variables are absent and
    // writes to them are refused with noSuchName.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,1:1"),
                           QStringLiteral("--features"), QStringLiteral("1:0")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    struct Case {
        QStringList Arguments;
        QString Reason;
    };
    const std::vector<Case> cases = {
        {{kAp + "4.1.1.20.0", "s", "eleven"}, "badValue"},      // wrong type
        {{kAp + "4.1.1.20.0", "i", "99"}, "badValue"},          // out of range
        {{kAp + "1.10.1.2.1", "s", "x"}, "badValue"},           // IpAddress as a string
        {{"1.3.6.1.2.1.1.3.0", "t", "5"}, "readOnly"},          // sysUpTime
        {{"1.3.6.1.4.1.6923.100.2.0", "i", "5"}, "readOnly"},   // product type
        {{kAp + "1.17.0", "i", "0"}, "readOnly"},               // feature bits
        {{kAp + "9.9.9.0", "i", "1"}, "noSuchName"},            // unknown
        {{kAp + "1.10.1.2.5", "a", "127.0.0.1"}, "noSuchName"}, // beyond the 4 fixed rows
        {{kAp + "1.14.0", "i", "0"}, "noSuchName"},             // MAC access feature is off
        {{kAp + "4.2.18.0", "i", "900"}, "noSuchName"},         // aging feature is off
        // All or nothing: the good first variable must not be written either.
        {{kAp + "1.6.0", "s", "changed", kAp + "4.1.1.20.0", "i", "15"}, "badValue"},
    };
    // Every refused set must make snmpset exit non-zero and report the expected error status.
    for (const Case& c : cases) {
        const ToolResult r = Snmp(QStringLiteral("snmpset"), ap, sim.Port(), c.Arguments);
        EXPECT_NE(r.ExitCode, 0) << c.Arguments.join(u' ').toStdString();
        EXPECT_EQ(Reason(r), c.Reason)
            << c.Arguments.join(u' ').toStdString() << ": " << r.Err.toStdString();
    }
    // After all the refused sets, the name and the channel keep their starting values, including
    // the name from the all-or-nothing case.
    EXPECT_EQ(sim.Get(ap, kAp + "1.6.0"), sim.Devices()[0].Name);
    EXPECT_EQ(sim.Get(ap, kAp + "4.1.1.20.0"), QStringLiteral("1"));
    // A wrong write community is not answered at all (v1 agents stay quiet).
    const ToolResult wrong = Snmp(QStringLiteral("snmpset"), ap, sim.Port(),
                                  {kAp + "1.6.0", "s", "x"}, QStringLiteral("nobody"));
    // snmpset reports the unanswered request as a timeout.
    EXPECT_TRUE(wrong.Err.contains(QLatin1String("Timeout"))) << wrong.Err.toStdString();
}

TEST(DevsimWrites, MacAccessRowsAreCreatedByWritesAndCountSaysHowManyAreValid) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString count = kAp + "1.14.0";
    // Each row of the MAC column prints as one Hex-STRING line in the walk, so the count of those
    // lines is the number of rows on the device.
    const auto rowsOnDevice = [&] {
        const ToolResult walk =
            Snmp(QStringLiteral("snmpwalk"), ap, sim.Port(), {kAp + "1.15.1.2"});
        return walk.Out.count(QLatin1String("Hex-STRING"));
    };
    // The list starts with two rows and a count of 2.
    ASSERT_EQ(sim.Get(ap, count), QStringLiteral("2"));
    // A refused request creates no row either.
    EXPECT_EQ(
        Reason(Snmp(QStringLiteral("snmpset"), ap, sim.Port(),
                    {kAp + "1.15.1.2.3", "x", "0a0b0c0d0e0f", kAp + "4.1.1.20.0", "i", "15"})),
        QStringLiteral("badValue"));
    EXPECT_EQ(rowsOnDevice(), 2);
    // The station writes rows in groups of five: rows 1..5 in one request creates 3, 4 and 5;
    // the count changes only when it is written.
    QStringList rows;
    for (int k = 1; k <= 5; ++k)
        rows << QStringLiteral("%1.%2").arg(kAp + "1.15.1.2").arg(k) << "x"
             << QStringLiteral("0a0b0c0d0e0%1").arg(k)
             << QStringLiteral("%1.%2").arg(kAp + "1.15.1.4").arg(k) << "s"
             << QStringLiteral("entry %1").arg(k);
    const ToolResult r = Snmp(QStringLiteral("snmpset"), ap, sim.Port(), rows);
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    EXPECT_EQ(rowsOnDevice(), 5);
    EXPECT_EQ(sim.Get(ap, count), QStringLiteral("2"));
    EXPECT_EQ(sim.Get(ap, kAp + "1.15.1.4.5"), QStringLiteral("entry 5"));
    // The unwritten column of a newly created row reads 0.
    EXPECT_EQ(sim.Get(ap, kAp + "1.15.1.3.5"), QStringLiteral("0"));
    // Writing 5 is accepted because five rows now exist.
    EXPECT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {count, "i", "5"}).ExitCode, 0);
    EXPECT_EQ(sim.Get(ap, count), QStringLiteral("5"));

    // A smaller count keeps the rows after it; a count beyond the rows is refused.
    EXPECT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {count, "i", "3"}).ExitCode, 0);
    EXPECT_EQ(sim.Get(ap, count), QStringLiteral("3"));
    EXPECT_EQ(rowsOnDevice(), 5);
    EXPECT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {count, "i", "4"}).ExitCode, 0);
    // 6 is one more than the five rows on the device, so it is refused.
    EXPECT_EQ(Reason(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {count, "i", "6"})),
              QStringLiteral("badValue"));
    // A MAC must be six bytes.
    EXPECT_EQ(
        Reason(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {kAp + "1.15.1.2.1", "x", "0a0b"})),
        QStringLiteral("badValue"));
}

TEST(DevsimWrites, MacsSeedsTheAccessListAndItsCount) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,5:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    // "macs N" seeds N entries named "station N" and sets the count to N.
    EXPECT_EQ(sim.Command("macs " + ap + " 12"), QStringLiteral("ok"));
    EXPECT_EQ(sim.Get(ap, kAp + "1.14.0"), QStringLiteral("12"));
    EXPECT_EQ(sim.Get(ap, kAp + "1.15.1.4.12"), QStringLiteral("station 12"));
    const ToolResult walk = Snmp(QStringLiteral("snmpwalk"), ap, sim.Port(), {kAp + "1.15.1.2"});
    EXPECT_EQ(walk.Out.count(QLatin1String("Hex-STRING")), 12) << walk.Out.toStdString();
    // Every entry has its own address.
    EXPECT_NE(sim.Get(ap, kAp + "1.15.1.2.1"), sim.Get(ap, kAp + "1.15.1.2.12"));
    // 0 empties the list: the count is 0 and row 1 is gone.
    EXPECT_EQ(sim.Command("macs " + ap + " 0"), QStringLiteral("ok"));
    EXPECT_EQ(sim.Get(ap, kAp + "1.14.0"), QStringLiteral("0"));
    EXPECT_FALSE(sim.Get(ap, kAp + "1.15.1.2.1").has_value());
    // 1025 is refused, and so is the type-5 device, which is not one of the types that serve the
    // MAC access list.
    EXPECT_TRUE(sim.Command("macs " + ap + " 1025").startsWith("error"));
    EXPECT_TRUE(sim.Command("macs " + sim.Devices()[1].Address + " 3").startsWith("error"));
}

TEST(DevsimWrites, FiltersTakeOneOrTwoAndTheTftpTimeOutThreeTo255) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    // The defaults are 1 for 3.1.0 and 2 for 3.3.0, and the first two cases swap them.
    EXPECT_EQ(sim.Get(ap, kAp + "3.1.0"), QStringLiteral("1"));
    EXPECT_EQ(sim.Get(ap, kAp + "3.3.0"), QStringLiteral("2"));
    struct Case {
        QStringList Arguments;
        bool Accepted;
    };
    const std::vector<Case> cases = {
        {{kAp + "3.3.0", "i", "1"}, true},   {{kAp + "3.1.0", "i", "2"}, true},
        {{kAp + "3.12.0", "i", "0"}, false}, {{kAp + "3.12.0", "i", "3"}, false},
        {{kAp + "1.19.0", "i", "3"}, true},  {{kAp + "1.19.0", "i", "255"}, true},
        {{kAp + "1.19.0", "i", "2"}, false}, {{kAp + "1.19.0", "i", "256"}, false},
    };
    // Accepted means snmpset exits 0. The pairs 2/3 and 255/256 pin the 3..255 range of 1.19.0,
    // and both 0 and 3 are refused for 3.12.0.
    for (const Case& c : cases) {
        const ToolResult r = Snmp(QStringLiteral("snmpset"), ap, sim.Port(), c.Arguments);
        EXPECT_EQ(r.ExitCode == 0, c.Accepted) << c.Arguments.join(u' ').toStdString();
    }
}

TEST(DevsimWrites, ResetSilencesTheDeviceAndRestartsItsUpTime) {
    // Traps sent by the reset go to a local receiver whose port is passed with --trap-to.
    TrapReceiver traps;
    ASSERT_TRUE(traps.Start()) << traps.ErrorText().toStdString();
    DevsimProcess sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--fleet"), QStringLiteral("5:1"),
                   QStringLiteral("--reset-silence"), QStringLiteral("1500"),
                   QStringLiteral("--trap-to"), QStringLiteral("127.0.0.1:%1").arg(traps.Port())}))
        << sim.ErrorText().toStdString();
    const QString bridge = sim.Devices()[0].Address;
    // 400 ms gives about 40 ticks, above the 30 the assertion needs, so a restarted uptime can be
    // told apart from this one.
    QThread::msleep(400);
    const quint32 before = UpTime(bridge, sim.Port());
    ASSERT_GE(before, 30u);

    // The answer to the reset comes first, then the device is silent.
    const ToolResult r = Snmp(QStringLiteral("snmpset"), bridge, sim.Port(),
                              {QStringLiteral("1.3.6.1.4.1.6923.5.1.1.0"), "i", "1"});
    ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
    // The reset set itself is answered, but an immediate GetRequest gets no answer, which UpTime
    // reports as 0.
    EXPECT_EQ(UpTime(bridge, sim.Port()), 0u) << "answered while resetting";

    quint32 after = 0;
    QElapsedTimer timer;
    timer.start();
    // Polls until the device answers again, for up to 8 seconds; each unanswered poll takes the
    // 300 ms timeout.
    while (after == 0 && timer.elapsed() < 8000)
        after = UpTime(bridge, sim.Port());
    ASSERT_GT(after, 0u) << "did not come back";
    // Uptime starts again after a reset, so the new value is below the one read before.
    EXPECT_LT(after, before);
    const QStringList received = traps.WaitForTraps(1, 3000);
    ASSERT_EQ(received.size(), 1);
    // Expects exactly one trap, from the bridge's address, with the type-5 subtree as enterprise
    // and generic trap 0, coldStart.
    EXPECT_TRUE(received[0].startsWith(bridge + QStringLiteral("|.1.3.6.1.4.1.6923.5|0|")))
        << received[0].toStdString();
    // The reset variable reads 0 once the device is back.
    EXPECT_EQ(sim.Get(bridge, QStringLiteral("1.3.6.1.4.1.6923.5.1.1.0")), QStringLiteral("0"));
}

TEST(DevsimWrites, LoadDefaultRestoresFactoryValues) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    // Changes the name, the channel and a third MAC row in a single request.
    ASSERT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(),
                   {kAp + "1.6.0", "s", "renamed", kAp + "4.1.1.20.0", "i", "9", kAp + "1.15.1.2.3",
                    "x", "0a0b0c0d0e0f"})
                  .ExitCode,
              0);
    ASSERT_EQ(sim.Get(ap, kAp + "1.15.1.2.3"), QStringLiteral("0x0a0b0c0d0e0f"));
    // Writing 1 to 1.7.0 loads the factory defaults. The checks below show the name, channel,
    // count, the new row and 1.7.0 itself all back at their starting values.
    ASSERT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {kAp + "1.7.0", "i", "1"}).ExitCode,
              0);
    EXPECT_EQ(sim.Get(ap, kAp + "1.6.0"), sim.Devices()[0].Name);
    EXPECT_EQ(sim.Get(ap, kAp + "4.1.1.20.0"), QStringLiteral("1"));
    EXPECT_EQ(sim.Get(ap, kAp + "1.14.0"), QStringLiteral("2"));
    EXPECT_FALSE(sim.Get(ap, kAp + "1.15.1.2.3").has_value());
    EXPECT_EQ(sim.Get(ap, kAp + "1.7.0"), QStringLiteral("0"));
}

TEST(DevsimWrites, AnAccessPointTakesChannelZeroForAutoABridgeDoesNot) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,5:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString bridge = sim.Devices()[1].Address;
    // The access point accepts channel 0 and stores it as 0.
    EXPECT_EQ(
        Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {kAp + "4.1.1.20.0", "i", "0"}).ExitCode,
        0);
    EXPECT_EQ(sim.Get(ap, kAp + "4.1.1.20.0"), QStringLiteral("0"));
    const QString bridgeChannel = QStringLiteral("1.3.6.1.4.1.6923.5.4.1.1.20.0");
    // The same variable under the bridge's type-5 subtree refuses 0 with badValue.
    EXPECT_EQ(
        Reason(Snmp(QStringLiteral("snmpset"), bridge, sim.Port(), {bridgeChannel, "i", "0"})),
        QStringLiteral("badValue"));
}

TEST(DevsimWrites, ADroppedVariableAnswersNoSuchName) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString other = sim.Devices()[1].Address;
    const QString ssid = kAp + "4.1.1.17.0";
    // "drop" removes one variable from one device only.
    EXPECT_EQ(sim.Command("drop " + ap + " " + ssid), QStringLiteral("ok"));
    EXPECT_FALSE(sim.Get(ap, ssid).has_value());
    EXPECT_TRUE(sim.Get(other, ssid).has_value());
    // A GetRequest that names a dropped variable fails with noSuchName, and so does the set below.
    EXPECT_TRUE(Snmp(QStringLiteral("snmpget"), ap, sim.Port(), {ssid, kAp + "1.6.0"})
                    .Err.contains(QLatin1String("noSuchName")));
    EXPECT_EQ(Reason(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {ssid, "s", "x"})),
              QStringLiteral("noSuchName"));
    // Dropping the variable again is an error, as is an OID that does not parse; "drop all"
    // removes a variable from every device.
    EXPECT_TRUE(sim.Command("drop " + ap + " " + ssid).startsWith(QLatin1String("error")));
    EXPECT_TRUE(sim.Command("drop " + ap + " not.an.oid").startsWith(QLatin1String("error")));
    EXPECT_EQ(sim.Command("drop all " + kAp + "1.6.0"), QStringLiteral("ok"));
    EXPECT_FALSE(sim.Get(other, kAp + "1.6.0").has_value());
}

TEST(DevsimWrites, ARefusedVariableReadsButAnswersBadValueToASetUntilNormal) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString other = sim.Devices()[1].Address;
    const QString ssid = kAp + "4.1.1.17.0";
    // "refuse" keeps the variable readable but refuses every write that includes it.
    EXPECT_EQ(sim.Command("refuse " + ap + " " + ssid), QStringLiteral("ok"));
    const QString before = sim.Get(ap, ssid).value_or(QString());
    EXPECT_EQ(Snmp(QStringLiteral("snmpget"), ap, sim.Port(), {ssid}).ExitCode, 0);
    // The whole request is refused: the other variable keeps its value too.
    EXPECT_EQ(Reason(Snmp(QStringLiteral("snmpset"), ap, sim.Port(),
                          {kAp + "1.6.0", "s", "renamed", ssid, "s", "x"})),
              QStringLiteral("badValue"));
    // Neither variable changed.
    EXPECT_EQ(sim.Get(ap, ssid), before);
    EXPECT_NE(sim.Get(ap, kAp + "1.6.0"), QStringLiteral("renamed"));
    // The other device is unaffected by the refusal.
    EXPECT_EQ(Snmp(QStringLiteral("snmpset"), other, sim.Port(), {ssid, "s", "x"}).ExitCode, 0);
    // An OID that the device does not serve cannot be refused.
    EXPECT_TRUE(sim.Command("refuse " + ap + " 1.3.6.1.9.9.9").startsWith(QLatin1String("error")));
    // "normal" clears the refusal, after which the write sticks.
    EXPECT_EQ(sim.Command("normal " + ap), QStringLiteral("ok"));
    EXPECT_EQ(Snmp(QStringLiteral("snmpset"), ap, sim.Port(), {ssid, "s", "x"}).ExitCode, 0);
    EXPECT_EQ(sim.Get(ap, ssid), QStringLiteral("x"));
}
