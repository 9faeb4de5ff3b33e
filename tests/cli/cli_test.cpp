// vantorel-cli as operators run it: the built binary against snmpd on loopback.

#include "core/snmp/mib_tables.h"
#include "support/cli_process.h"
#include "support/fake_agent.h"
#include "support/snmpd_fixture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The enterprise subtree every private variable here lives under. SetUpTestSuite also serves it as
// the agent's sysObjectID, so the get test expects it as the value of 1.3.6.1.2.1.1.2.0.
const QString kBase = QStringLiteral("1.3.6.1.4.1.6923.5");

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

// A value snmpd can serve for a variable of this type code.
std::pair<QString, QString> OverrideFor(int type, int n) {
    // Gives an snmpd override type and a value text sized for the type code, with n making values
    // differ between variables and rows. Example: type 160 with n = 13 gives "0x00AB00000003",
    // because n % 10 keeps a single digit and so six octets. The table test reads row 3 of such a
    // column back as 00:ab:00:00:00:03.
    switch (type) {
    case 160:
        return {"octet_str", QStringLiteral("0x00AB0000000%1").arg(n % 10)};
    case 161:
        return {"octet_str", "0x0F000000"};
    case 162:
        return {"octet_str", "0x0100102000000000"};
    case 163:
        return {"octet_str", "0x0102030405"};
    case 164:
        // Six copies of six octets make 36 octets, the same length as the 72 hex digits of the
        // .3.4.0 variable.
        return {"octet_str", "0x" + QString("000102030405").repeated(6)};
    case 2:
        return {"octet_str", QStringLiteral("\"text %1\"").arg(n)};
    case 3:
        return {"object_id", ".1.3.6.1.4.1.6923"};
    case 5:
        return {"counter", QString::number(1000 + n)};
    case 7:
        return {"uinteger", "12345"}; // served as Gauge; the agent's type wins
    default:
        return {"integer", QString::number(n)};
    }
}

// One snmpd serves the whole suite. SetUpTestSuite registers every override before Start, and each
// test only reads or writes variables from that fixed set. The .3 variables, added with true as
// the last argument, are the ones the set tests write to.
class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_agent = std::make_unique<TestSupport::SnmpdProcess>();
        TestSupport::SnmpdProcess& a = *s_agent;
        a.SetSysObjectId(kBase);
        a.AddOverride(kBase + ".1.6.0", "octet_str", "0x000AFF010203");
        a.AddOverride(kBase + ".1.7.0", "integer", "5");
        a.AddOverride(kBase + ".3.1.0", "integer", "1", true);
        a.AddOverride(kBase + ".3.2.0", "octet_str", "0x000000000000", true);
        a.AddOverride(kBase + ".3.3.0", "octet_str", "\"tab\"", true);
        // 72 hex digits make 36 octets, room for the six addresses SetAndGetPseudoTypes writes
        // under 164. Variable .3.5.0 holds the four octets it writes under 161.
        a.AddOverride(kBase + ".3.4.0", "octet_str", "0x" + QString(72, u'0'), true);
        a.AddOverride(kBase + ".3.5.0", "octet_str", "0x00000000", true);
        // Rows 1, 2 and 7 leave a gap that the walk must step over. Column 1 holds row × 10 and
        // column 2 holds the text "row N".
        for (int row : {1, 2, 7}) {
            a.AddOverride(QStringLiteral("%1.9.1.1.%2").arg(kBase).arg(row), "integer",
                          QString::number(row * 10));
            a.AddOverride(QStringLiteral("%1.9.1.2.%2").arg(kBase).arg(row), "octet_str",
                          QStringLiteral("\"row %1\"").arg(row));
        }
        // Every variable of two device tables, resolved for a Bridge (type 5).
        int n = 0;
        for (const TMib& mib : DeviceMibs(BridgeSummaryMibs, 5)) {
            auto [type, value] = OverrideFor(mib.MibType, ++n);
            a.AddOverride(mib.Oid, type, value);
        }
        for (const TMib& column : DeviceMibs(MacAccessColumnMibs, 5)) {
            // Only rows 1 and 3 are served, so the table command must return exactly two rows, and
            // the second one is row 3.
            for (int row : {1, 3}) {
                auto [type, value] = OverrideFor(column.MibType, row);
                a.AddOverride(QStringLiteral("%1.%2").arg(column.Oid).arg(row), type, value);
            }
        }
        // A failed start is kept as text instead of asserted here. SetUp then fails every test
        // with that message, so none of them runs without an agent.
        if (!a.Start())
            s_error = a.ErrorText();
    }
    static void TearDownTestSuite() { s_agent.reset(); }
    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    static QString Port() { return QString::number(s_agent->Port()); }
    // The port goes after the other arguments. This works because options may follow the command
    // word, as OptionsStandBeforeOrAfterTheCommandWord checks.
    static TRun Run(QStringList arguments) {
        arguments << "--port" << Port();
        return RunCli(arguments);
    }

    static std::unique_ptr<TestSupport::SnmpdProcess> s_agent;
    static QString s_error;
};

std::unique_ptr<TestSupport::SnmpdProcess> Cli::s_agent;
QString Cli::s_error;

} // namespace

// Each line has four TAB-separated fields: the OID twice, the type code and the value. A ":160"
// suffix asks for that type's reading, so the octets print as colon hex. Without a suffix the
// agent's type shows, 3 for the object id and 1 for the integer. The leading dot of the last OID
// does not appear in the output.
TEST_F(Cli, GetPrintsOneLinePerVariable) {
    const TRun run = Run(
        {"get", "127.0.0.1", "1.3.6.1.2.1.1.2.0", kBase + ".1.6.0:160", "." + kBase + ".1.7.0"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "1.3.6.1.2.1.1.2.0\t1.3.6.1.2.1.1.2.0\t3\t1.3.6.1.4.1.6923.5\n" + kBase +
                           ".1.6.0\t" + kBase + ".1.6.0\t160\t00:0a:ff:01:02:03\n" + kBase +
                           ".1.7.0\t" + kBase + ".1.7.0\t1\t5\n");
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(Cli, HostsAreReadAsTheStationReadsAddresses) {
    // "localhost", and leading zeros read as decimal, reach the same agent.
    QString first;
    for (const char* host : {"127.0.0.1", "localhost", "127.000.000.001"}) {
        const TRun run = Run({"get", host, "1.3.6.1.2.1.1.2.0"});
        ASSERT_EQ(run.code, 0) << host << ": " << run.err.toStdString();
        if (first.isEmpty())
            first = run.out;
        EXPECT_EQ(run.out, first) << host;
    }
}

TEST_F(Cli, OptionsStandBeforeOrAfterTheCommandWord) {
    // Port() is written in by hand, so these forms use RunCli, not Run. The third form also tries
    // the --port=VALUE spelling and --timeout.
    const QStringList forms[] = {
        {"--port", Port(), "--json", "get", "127.0.0.1", kBase + ".1.6.0:160"},
        {"get", "--json", "127.0.0.1", "--port", Port(), kBase + ".1.6.0:160"},
        {"get", "127.0.0.1", kBase + ".1.6.0:160", "--port=" + Port(), "--json", "--timeout",
         "2000"},
    };
    for (const QStringList& form : forms) {
        const TRun run = RunCli(form);
        ASSERT_EQ(run.code, 0) << form.join(' ').toStdString() << run.err.toStdString();
        const QJsonArray vars =
            QJsonDocument::fromJson(run.out.toUtf8()).object()["variables"].toArray();
        ASSERT_EQ(vars.size(), 1);
        const QJsonObject var = vars[0].toObject();
        EXPECT_EQ(var["oid"].toString(), kBase + ".1.6.0");
        EXPECT_EQ(var["type"].toInt(), 160);
        EXPECT_EQ(var["value"].toString(), "00:0a:ff:01:02:03");
    }
}

TEST_F(Cli, SetWritesValuesAsOperatorsTypeThem) {
    // Each argument is OID:TYPE=VALUE. Single-digit octets such as "0:a" are accepted and read
    // back zero-padded. The integer is signed, and the third value carries a real TAB character.
    const TRun set = Run({"set", "127.0.0.1", kBase + ".3.1.0:1=-4",
                          kBase + ".3.2.0:160=0:a:ff:1:2:3", kBase + ".3.3.0:2=new\tname",
                          "--write-community", QString::fromLatin1(s_agent->WriteCommunity())});
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    EXPECT_EQ(set.out.count('\n'), 3);
    const TRun get =
        Run({"get", "127.0.0.1", kBase + ".3.1.0", kBase + ".3.2.0:160", kBase + ".3.3.0"});
    ASSERT_EQ(get.code, 0) << get.err.toStdString();
    const QStringList lines = get.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].endsWith("\t1\t-4"));
    EXPECT_TRUE(lines[1].endsWith("\t160\t00:0a:ff:01:02:03"));
    EXPECT_TRUE(lines[2].endsWith("\t2\tnew\\x09name"))
        << lines[2].toStdString(); // a TAB stays in its field
}

TEST_F(Cli, SetAndGetPseudoTypes) {
    const QString macs = QStringLiteral("0:a:ff:1:2:3,1:1:1:1:1:1,2:2:2:2:2:2,3:3:3:3:3:3,"
                                        "4:4:4:4:4:4,aa:bb:cc:dd:ee:ff");
    const TRun set =
        Run({"set", "127.0.0.1", kBase + ".3.4.0:164=" + macs, kBase + ".3.5.0:161=0f:00:00:00",
             "--write-community", QString::fromLatin1(s_agent->WriteCommunity())});
    ASSERT_EQ(set.code, 0) << set.err.toStdString();
    const TRun get =
        Run({"get", "127.0.0.1", kBase + ".3.4.0:164", kBase + ".3.5.0:161", kBase + ".3.5.0"});
    ASSERT_EQ(get.code, 0) << get.err.toStdString();
    const QStringList lines = get.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].section('\t', 2),
              "164\t00:0a:ff:01:02:03,01:01:01:01:01:01,02:02:02:02:02:02,"
              "03:03:03:03:03:03,04:04:04:04:04:04,aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(lines[1].section('\t', 2), "161\t15"); // the rate mask byte
    // Without a pseudo-type the octets are plain text: escaped to stay one field.
    EXPECT_EQ(lines[2].section('\t', 2), "2\t\\x0f\\x00\\x00\\x00");
}

TEST_F(Cli, WalkPrintsRowsAndFollowsGaps) {
    // Two column OIDs give one line per row, with one TAB-separated field per column. Row 7 still
    // appears although rows 3 to 6 do not exist.
    const TRun run = Run({"walk", "127.0.0.1", kBase + ".9.1.1", kBase + ".9.1.2"});
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_EQ(run.out, "10\trow 1\n20\trow 2\n70\trow 7\n");
    const TRun json = Run({"walk", "--json", "127.0.0.1", kBase + ".9.1.1"});
    ASSERT_EQ(json.code, 0);
    const QJsonArray rows = QJsonDocument::fromJson(json.out.toUtf8()).object()["rows"].toArray();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[2].toArray()[0].toString(), "70");
    // .9.2 holds no variables: an empty walk still exits 0 and prints nothing.
    const TRun empty = Run({"walk", "127.0.0.1", kBase + ".9.2"});
    EXPECT_EQ(empty.code, 0);
    EXPECT_TRUE(empty.out.isEmpty());
}

TEST_F(Cli, TableReadsNamedTablesForTheProductType) {
    // The product type is given by name here and by number below. "Bridge" and 5 pick the same
    // variables SetUpTestSuite served.
    const TRun summary = Run({"table", "127.0.0.1", "Bridge", "BridgeSummaryMibs"});
    ASSERT_EQ(summary.code, 0) << summary.err.toStdString();
    const QStringList lines = summary.out.split('\n', Qt::SkipEmptyParts);
    const TMibArray expected = DeviceMibs(BridgeSummaryMibs, 5);
    ASSERT_EQ(lines.size(), expected.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList fields = lines[i].split('\t');
        ASSERT_EQ(fields.size(), 4) << lines[i].toStdString();
        EXPECT_EQ(fields[0], expected[i].Name);
        EXPECT_EQ(fields[1], expected[i].Oid);
    }
    const TRun columns = Run({"table", "127.0.0.1", "5", "MacAccessColumnMibs"});
    ASSERT_EQ(columns.code, 0) << columns.err.toStdString();
    const QStringList rows = columns.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].split('\t').size(), MacAccessColumnMibs.size());
    // The second row is row 3, and its first field is the 160 value OverrideFor made for n = 3.
    EXPECT_TRUE(rows[1].startsWith("00:ab:00:00:00:03\t")) << rows[1].toStdString();
}

TEST_F(Cli, AgentErrorsExitOneWithTheOperatorText) {
    // .1.99.0 was never registered. The agent's error text goes to stderr with exit code 1, and
    // nothing goes to stdout.
    const TRun missing = Run({"get", "127.0.0.1", kBase + ".1.99.0"});
    EXPECT_EQ(missing.code, 1);
    EXPECT_EQ(missing.err, "The OID can not be found in the agents MIB.\n");
    EXPECT_TRUE(missing.out.isEmpty());

    TestSupport::FakeAgent silent(TestSupport::FakeAgent::Silent());
    const TRun timeout =
        RunCli({"get", "127.0.0.1", "1.3.6.1.2.1.1.3.0", "--port", QString::number(silent.Port())});
    EXPECT_EQ(timeout.code, 1);
    EXPECT_EQ(timeout.err, "Time Out! No Response from Agent...\n");
}

TEST(CliArguments, BadArgumentsExitTwoWithUsage) {
    // Each case must exit 2 with "usage" on stderr and print nothing. The cases cover: host names
    // other than localhost, addresses without four fields of at most 255, a /8 or a three-field
    // range, symbolic OIDs, type 99, a bad or missing port, unknown options, a set without a value
    // or type, bad hex, a single address under 164, product 0 or an unknown name, and an unknown
    // or missing table.
    const QStringList cases[] = {
        {},
        {"frob"},
        {"get"},
        {"get", "127.0.0.1"},
        {"get", "host.example", "1.3.6.1"},
        {"get", "127.0.0", "1.3.6.1"},
        {"get", "127.0.0.1.1", "1.3.6.1"},
        {"get", "127.0.0.256", "1.3.6.1"},
        {"discover", "--target", "10.0.0.0/8"},
        {"discover", "--target", "10.0.0/24"},
        {"get", "127.0.0.1", "ORVDevice.1.6.0"},
        {"get", "127.0.0.1", "1.3.6.1:99"},
        {"get", "127.0.0.1", "1.3.6.1", "--port", "seventy"},
        {"get", "127.0.0.1", "1.3.6.1", "--port"},
        {"get", "127.0.0.1", "1.3.6.1", "--bogus"},
        {"set", "127.0.0.1", "1.3.6.1.4.1.6923.5.1.7.0:1"},
        {"set", "127.0.0.1", "1.3.6.1.4.1.6923.5.1.7.0=5"},
        {"set", "127.0.0.1", "1.3.6.1.4.1.6923.5.1.6.0:160=zz:00"},
        {"set", "127.0.0.1", "1.3.6.1.4.1.6923.5.1.6.0:164=0:1:2:3:4:5"},
        {"set", "127.0.0.1", "1.3.6.1.4.1.6923.5.1.6.0:161=xyz"},
        {"table", "127.0.0.1", "0", "BridgeSummaryMibs"},
        {"table", "127.0.0.1", "Toaster", "BridgeSummaryMibs"},
        {"table", "127.0.0.1", "5", "NoSuchMibs"},
        {"table", "127.0.0.1", "5"},
    };
    for (const QStringList& args : cases) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun run = RunCli(args);
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("usage")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST(CliArguments, HelpListsEveryCommand) {
    // --help alone exits 0 and writes to stdout. It must list even the firmware commands and
    // --tftp-port, which no test here runs.
    const TRun run = RunCli({"--help"});
    EXPECT_EQ(run.code, 0);
    for (const char* word : {"get HOST", "set HOST", "walk HOST", "table HOST", "--port",
                             "--community", "--write-community", "--timeout", "--json",
                             "firmware pack", "firmware check", "firmware upgrade", "--tftp-port"})
        EXPECT_TRUE(run.out.contains(QLatin1String(word))) << word;
}
