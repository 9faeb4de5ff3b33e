// The simulator's "set" and "traffic" commands on standard input, seen through SNMP by
// Net-SNMP's snmpget and by raw requests.

#include "net_snmp_tool.h"
#include "support/devsim_process.h"

#include <QThread>
#include <gtest/gtest.h>

using namespace DevsimTest;
using TestSupport::DevsimProcess;

namespace {

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");
const QString kOutOctets = QStringLiteral("1.3.6.1.2.1.2.2.1.16.2");
const QString kOutUcast = QStringLiteral("1.3.6.1.2.1.2.2.1.17.2");

// Up-time and the values of `oids` in one GetRequest; empty when there was no answer.
std::vector<qint64> Read(const QString& address, quint16 port, const QStringList& oids) {
    TSnmpMessage get;
    get.Community = "public";
    // The reply lists variables in request order. Index 0 is the up-time in hundredths of a
    // second, then one value per oid.
    get.RequestId = 9;
    get.Variables.push_back(TSnmpVariable::Null(kUpTime));
    for (const QString& oid : oids)
        get.Variables.push_back(TSnmpVariable::Null(oid));
    std::vector<qint64> values;
    // No answer and a nonzero ErrorStatus both leave values empty, so callers check the size.
    const auto answer = Exchange(address, port, get);
    if (answer && answer->ErrorStatus == 0)
        for (const TSnmpVariable& v : answer->Variables)
            values.push_back(v.ValueText.toLongLong());
    return values;
}

} // namespace

TEST(DevsimMonitor, TrafficGivesTheRateThatTheUpTimeShows) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("3:1,1:1")}))
        << sim.ErrorText().toStdString();
    const QString web = sim.Devices()[0].Address;
    // Sets 250000 bytes per second on the first device.
    ASSERT_EQ(sim.Command("traffic " + web + " 250000"), QStringLiteral("ok"));
    const auto first = Read(web, sim.Port(), {kOutOctets, kOutUcast});
    // Wait until the device's up-time has moved on by at least half a second (bounded).
    std::vector<qint64> second;
    // Makes at most 100 reads, 20 ms apart, stopping once the up-time has advanced 50 hundredths
    // (half a second).
    for (int i = 0; i < 100; ++i) {
        second = Read(web, sim.Port(), {kOutOctets, kOutUcast});
        if (!second.empty() && !first.empty() && second[0] - first[0] >= 50)
            break;
        QThread::msleep(20);
    }
    ASSERT_EQ(first.size(), 3u);
    ASSERT_EQ(second.size(), 3u);
    // The rate uses the device's own clock. For example, an up-time step of 60 hundredths is 0.6
    // s, and 150000 octets over it gives 250000 per second.
    const double seconds = (second[0] - first[0]) / 100.0;
    ASSERT_GE(seconds, 0.5);
    EXPECT_NEAR((second[1] - first[1]) / seconds, 250000.0, 250000.0 * 0.01);
    // Unicast frames grow at one per 1000 bytes, so 250 per second. Their tolerance is looser than
    // the octets' 1%.
    EXPECT_NEAR((second[2] - first[2]) / seconds, 250.0, 250.0 * 0.05);
}

TEST(DevsimMonitor, SetWritesAnyVariableWhateverItsAccess) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("3:2")}))
        << sim.ErrorText().toStdString();
    const QString web = sim.Devices()[0].Address;
    const QString other = sim.Devices()[1].Address;
    const QString tree = QStringLiteral("1.3.6.1.4.1.6923.3.");
    struct Case {
        QString command; // after "set ADDR "
        QString oid;
        QString snmpget; // the value as snmpget -On shows it
    };
    // Each case is set through the control channel and then read with snmpget. 2097155 is 3 | 32
    // << 16. For the Counter32 case, only the type prefix is compared.
    const Case cases[] = {
        {tree + "4.1.10.6.0 x 444444444444", tree + "4.1.10.6.0", "STRING: \"DDDDDD\""},
        {tree + "4.1.10.5.0 i 14", tree + "4.1.10.5.0", "INTEGER: 14"},
        {tree + "4.1.10.4.0 i 2097155", tree + "4.1.10.4.0", "INTEGER: 2097155"},
        {tree + "4.1.10.7.0 s far  away ap", tree + "4.1.10.7.0", "STRING: \"far  away ap\""},
        {kOutOctets + " c 4294967295", kOutOctets, "Counter32: "},
        {"1.3.6.1.2.1.1.2.0 o 1.3.6.1.4.1.6923.5", "1.3.6.1.2.1.1.2.0", "OID: .1.3.6.1.4.1.6923.5"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim.Command("set " + web + " " + c.command), QStringLiteral("ok"))
            << c.command.toStdString();
        const ToolResult r = Snmp(QStringLiteral("snmpget"), web, sim.Port(), {c.oid});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        EXPECT_TRUE(r.Out.contains(c.snmpget)) << r.Out.toStdString();
    }
    // The other device is untouched; "all" reaches both.
    EXPECT_EQ(sim.Get(other, tree + "4.1.10.9.0"), QStringLiteral("3"));
    ASSERT_EQ(sim.Command("set all " + tree + "4.1.10.9.0 i 5"), QStringLiteral("ok"));
    EXPECT_EQ(sim.Get(other, tree + "4.1.10.9.0"), QStringLiteral("5"));
    EXPECT_EQ(sim.Get(web, tree + "4.1.10.9.0"), QStringLiteral("5"));

    // Each must be refused: a value or type missing, a negative counter, unknown type q, a bad
    // OID, an unknown device, and traffic rates that are missing, negative, non-numeric or too
    // large.
    const QStringList refused = {
        "set " + web,
        "set " + web + " " + kOutOctets + " c",
        "set " + web + " " + kOutOctets + " c -1",
        "set " + web + " " + kOutOctets + " q 1",
        "set " + web + " 1.3.x i 1",
        "set 127.0.9.9 " + kOutOctets + " c 1",
        "traffic " + web,
        "traffic " + web + " -5",
        "traffic " + web + " fast",
        "traffic " + web + " 1000000001",
        "traffic 127.0.9.9 100",
    };
    for (const QString& command : refused)
        EXPECT_TRUE(sim.Command(command).startsWith(QLatin1String("error ")))
            << command.toStdString();
    // "all" is accepted for traffic, here setting the rate 0 on every device.
    EXPECT_EQ(sim.Command("traffic all 0"), QStringLiteral("ok"));
}
