// Reads and walks of the simulator with Net-SNMP's snmpget and snmpwalk, and the station's own
// variable tables checked against what each product type serves.

#include "core/snmp/mib_tables.h"
#include "core/snmp/snmp_codec.h"
#include "net_snmp_tool.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

#include <QThread>
#include <set>

using namespace DevsimTest;
using TestSupport::DevsimProcess;

namespace {

// "OID = TYPE: VALUE" lines of snmpget/snmpwalk -On, keyed by OID without the leading dot.
std::map<QString, QString> Values(const QString& output) {
    // Splits each line at its first " = ", so a value that itself contains " = " stays whole, and
    // mid(1) drops the leading dot that -On prints. For example, ".1.3.6.1.2.1.1.5.0 = STRING:
    // \"ap\"" becomes the key "1.3.6.1.2.1.1.5.0" with the value "STRING: \"ap\"". A line without
    // " = ", or one that starts with it (eq ≤ 0), is skipped, and a repeated OID keeps its last
    // value.
    std::map<QString, QString> values;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype eq = line.indexOf(QLatin1String(" = "));
        if (eq > 0)
            values[line.left(eq).mid(1)] = line.mid(eq + 3).trimmed();
    }
    return values;
}

// Parses lines the same way as Values but keeps every OID in output order, duplicates included, so
// the walk test can check membership and count.
QStringList Oids(const QString& output) {
    QStringList oids;
    for (const QString& line : output.split(u'\n', Qt::SkipEmptyParts))
        if (const qsizetype eq = line.indexOf(QLatin1String(" = ")); eq > 0)
            oids << line.left(eq).mid(1);
    return oids;
}

// Turns a colon-separated MAC such as "0a:1b:…" into "0A 1B …", the upper-case, space-separated
// form that snmpget prints after "Hex-STRING: " once Values has trimmed it.
QString HexMac(const QString& mac) {
    return mac.toUpper().replace(u':', u' ');
}

} // namespace

TEST(DevsimReads, EveryDeviceServesItsStandardVariables) {
    DevsimProcess sim;
    // The fleet string lists type:count pairs in order. "1:3,5:2,3:1,6:1" gives three devices of
    // type 1, two of type 5, one of type 3 and one of type 6, seven in all, as expectedTypes and
    // the size assertion spell out.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:3,5:2,3:1,6:1")}))
        << sim.ErrorText().toStdString();
    ASSERT_EQ(sim.Devices().size(), 7u);
    const int expectedTypes[7] = {1, 1, 1, 5, 5, 3, 6};
    std::set<QString> macs;
    for (size_t i = 0; i < 7; ++i) {
        const TestSupport::DevsimDevice& d = sim.Devices()[i];
        EXPECT_EQ(d.ProductType, expectedTypes[i]);
        EXPECT_EQ(d.Address, QStringLiteral("127.0.1.%1").arg(i + 1));
        macs.insert(d.Mac);
        // Each product type has its own subtree: sysObjectID must point at it, and the subtree's
        // .1.6.0 holds the device name.
        const QString tree = QStringLiteral("1.3.6.1.4.1.6923.%1").arg(d.ProductType);
        // One GetRequest asks for sysObjectID, sysUpTime, the bridge base address, the
        // product-type variable and the name together.
        const ToolResult r =
            Snmp(QStringLiteral("snmpget"), d.Address, sim.Port(),
                 {QStringLiteral("1.3.6.1.2.1.1.2.0"), QStringLiteral("1.3.6.1.2.1.1.3.0"),
                  QStringLiteral("1.3.6.1.2.1.17.1.1.0"),
                  QStringLiteral("1.3.6.1.4.1.6923.100.2.0"), tree + QStringLiteral(".1.6.0")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        auto v = Values(r.Out);
        EXPECT_EQ(v[QStringLiteral("1.3.6.1.2.1.1.2.0")], QStringLiteral("OID: .") + tree);
        // Only the type prefix is checked, because the tick count differs from run to run.
        EXPECT_TRUE(v[QStringLiteral("1.3.6.1.2.1.1.3.0")].startsWith(QLatin1String("Timeticks:")));
        EXPECT_EQ(v[QStringLiteral("1.3.6.1.2.1.17.1.1.0")],
                  QStringLiteral("Hex-STRING: ") + HexMac(d.Mac));
        EXPECT_EQ(v[QStringLiteral("1.3.6.1.4.1.6923.100.2.0")],
                  QStringLiteral("INTEGER: %1").arg(d.ProductType));
        EXPECT_EQ(v[tree + QStringLiteral(".1.6.0")], QStringLiteral("STRING: \"%1\"").arg(d.Name));
    }
    // The set collapses duplicate MACs, so a size below seven means two devices share an address.
    EXPECT_EQ(macs.size(), 7u) << "every device has its own MAC address";
}

TEST(DevsimReads, UpTimeTicksAndCountersGrow) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QStringList oids{
        QStringLiteral("1.3.6.1.2.1.1.3.0"), QStringLiteral("1.3.6.1.2.1.2.2.1.10.2"),
        QStringLiteral("1.3.6.1.2.1.2.2.1.16.2"), QStringLiteral("1.3.6.1.4.1.6923.1.4.1.6.1.0")};
    // Returns an empty vector when there is no answer or the answer has an error status, and the
    // size assertions below turn that into a failure. A ValueText that is not a number reads as 0.
    auto read = [&] {
        TSnmpMessage get;
        get.Community = "public";
        get.RequestId = 5;
        for (const QString& oid : oids)
            get.Variables.push_back(TSnmpVariable::Null(oid));
        const auto answer = Exchange(ap, sim.Port(), get);
        std::vector<quint64> values;
        if (answer && answer->ErrorStatus == 0)
            for (const TSnmpVariable& v : answer->Variables)
                values.push_back(v.ValueText.toULongLong());
        return values;
    };
    const auto first = read();
    // 300 ms is about 30 ticks of sysUpTime, which counts hundredths of a second. The two
    // interface-2 octet counters and the fourth variable must also move in that time to pass the
    // strict greater-than checks.
    QThread::msleep(300);
    const auto second = read();
    ASSERT_EQ(first.size(), 4u);
    ASSERT_EQ(second.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_GT(second[i], first[i]) << oids[static_cast<int>(i)].toStdString();
}

TEST(DevsimReads, SnmpwalkOfTheWholeDeviceIsOrderedAndComplete) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,3:1,5:1")}))
        << sim.ErrorText().toStdString();
    for (const TestSupport::DevsimDevice& d : sim.Devices()) {
        // From the root: snmpwalk itself fails on an OID that does not increase.
        const ToolResult r =
            Snmp(QStringLiteral("snmpwalk"), d.Address, sim.Port(), {QStringLiteral("1.3")});
        ASSERT_EQ(r.ExitCode, 0) << r.Err.toStdString();
        // Checks the message as well as the exit code, so an ordering fault is named in the
        // failure output.
        EXPECT_FALSE(r.Err.contains(QLatin1String("not increasing"))) << r.Err.toStdString();
        const QStringList oids = Oids(r.Out);
        // tree ends with a dot so that the suffixes below append directly; for type 3 the first
        // becomes 1.3.6.1.4.1.6923.3.1.9.1.2.4.
        const QString tree = QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(d.ProductType);
        // The device's own tables are part of the walk.
        for (const char* suffix : {"1.9.1.2.4", "1.10.1.4.4", "2.4.1.2.1", "4.1.12.1.2.4"})
            EXPECT_TRUE(oids.contains(tree + QLatin1String(suffix)))
                << d.Address.toStdString() << " " << suffix;
        // Sets a floor on the size of the whole walk from the root.
        EXPECT_GT(oids.size(), 100);
    }
}

TEST(DevsimReads, TableWalksOneRowPerRequestAsTheStationDoes) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,3:1")}))
        << sim.ErrorText().toStdString();
    struct Case {
        int Device;
        QStringList Columns;
        int Rows;
    };
    // These are the type-1 and type-3 subtrees; Device 0 and Device 1 index the fleet "1:1,3:1" in
    // that order.
    const QString ap = QStringLiteral("1.3.6.1.4.1.6923.1.");
    const QString web = QStringLiteral("1.3.6.1.4.1.6923.3.");
    const std::vector<Case> cases = {
        {0, {ap + "1.15.1.2", ap + "1.15.1.3", ap + "1.15.1.4"}, 2}, // MAC access list
        {0, {ap + "1.10.1.2", ap + "1.10.1.3", ap + "1.10.1.4"}, 4}, // SNMP access
        {0, {ap + "1.9.1.2", ap + "1.9.1.3"}, 4},                    // trap servers
        {0, {ap + "2.4.1.2", ap + "2.4.1.3", ap + "2.4.1.4"}, 3},    // stations
        {0, {ap + "4.1.12.1.2"}, 4},                                 // WEP keys
        {1, {web + "5.4.1.2"}, 1},                                   // client addresses
        {1, {web + "2.4.1.2", web + "2.4.1.3", web + "2.4.1.4"}, 1}, // clients
    };
    for (const Case& c : cases) {
        const QString address = sim.Devices()[static_cast<size_t>(c.Device)].Address;
        int rows = 0;
        int row = 0;
        // Twenty steps bound the loop in case a device keeps answering inside the column; no case
        // expects more than four rows.
        for (int step = 0; step < 20; ++step) {
            TSnmpMessage next;
            next.PduType = pduGetNextRequest;
            next.Community = "public";
            next.RequestId = step + 1;
            for (const QString& column : c.Columns)
                next.Variables.push_back(TSnmpVariable::Null(
                    row == 0 ? column : QStringLiteral("%1.%2").arg(column).arg(row)));
            const auto answer = Exchange(address, sim.Port(), next);
            ASSERT_TRUE(answer.has_value());
            ASSERT_EQ(answer->Variables.size(), static_cast<size_t>(c.Columns.size()));
            const QString first = answer->Variables[0].Oid;
            // Leaving the first column's subtree ends the table. With the two MAC access rows,
            // steps 0 and 1 return .1 and .2, step 2 returns an OID outside the column, and rows
            // ends at 2.
            if (!first.startsWith(c.Columns[0] + u'.'))
                break;
            const int index = first.mid(c.Columns[0].size() + 1).toInt();
            // Rows must be numbered 1, 2, 3 … without gaps, and every column in the answer must be
            // for that same row.
            EXPECT_EQ(index, row + 1);
            for (int j = 0; j < c.Columns.size(); ++j)
                EXPECT_EQ(answer->Variables[static_cast<size_t>(j)].Oid,
                          QStringLiteral("%1.%2").arg(c.Columns[j]).arg(index));
            row = index;
            ++rows;
        }
        EXPECT_EQ(rows, c.Rows) << c.Columns[0].toStdString();
    }
}

// Which product types (and feature bits) read or write each of the station's variable tables.
struct TableUse {
    // The table's name, looked up with FindMibTable.
    const char* Table;
    // The product types whose simulated device is asked for this table.
    std::vector<uint8_t> Types;
    bool Written; // also written by the station: what was read must be writable back
};

TEST(DevsimReads, ServesEveryVariableTheStationUsesForItsProductType) {
    const std::vector<TableUse> uses = {
        {"ObjectIdMibs", {1, 2, 3, 4, 5, 6}, false},
        {"UpTimeMibs", {1, 2, 3, 4, 5, 6}, false},
        {"HostStatusMibs", {1, 2, 3, 4, 5, 6}, false},
        {"ApSummaryMibs", {1, 6}, false},
        {"BridgeSummaryMibs", {3, 5}, false},
        {"WirelessStateMibs", {3}, false},
        {"StatisticsMibs", {1, 3, 5, 6}, false},
        {"StationMacMibs", {1, 6}, false},
        {"StationMibs", {1, 3, 5, 6}, false},
        {"LoadDefaultMibs", {1, 3, 5, 6}, false},
        {"ResetMibs", {1, 3, 5, 6}, false},
        {"CapabilityMibs", {1, 3, 5, 6}, false},
        {"UpgradeFileMibs", {1, 3, 5, 6}, true},
        {"IpMibs", {1, 3, 5, 6}, true},
        {"IpDhcpMibs", {1, 3, 5, 6}, true},
        {"ChannelListMibs", {1, 3, 5, 6}, false},
        {"ApWirelessReadMibs", {1, 6}, false},
        {"ApWirelessWriteMibs", {1, 6}, true},
        {"ApWirelessAgingReadMibs", {1, 6}, false},
        {"ApWirelessAgingWriteMibs", {1, 6}, true},
        {"WebWirelessReadMibs", {3}, false},
        {"WebWirelessWriteMibs", {3}, true},
        {"BridgeWirelessReadMibs", {5}, false},
        {"BridgeWirelessWriteMibs", {5}, true},
        {"WepOldReadMibs", {1, 3, 5, 6}, false},
        {"WepOldWriteMibs", {1, 3, 5, 6}, true},
        {"WepNewReadMibs", {1, 3, 5, 6}, false},
        {"WepNewWriteMibs", {3, 5}, true},
        {"WepNewApWriteMibs", {1, 6}, true},
        {"MacAccessColumnMibs", {1, 6}, true},
        {"MacAccessOptionMibs", {1, 6}, true},
        {"SnmpAccessColumnMibs", {1, 3, 5, 6}, true},
        {"TrapServerColumnMibs", {1, 3, 5, 6}, true},
        {"FilterMibs", {1, 3, 5, 6}, true},
        {"TftpMibs", {1, 3, 5, 6}, true},
        {"BridgeModeMibs", {5}, true},
        {"BridgeAdvancedMibs", {5}, true},
        {"WebEthernetMibs", {3}, true},
        {"WebClientAddressMibs", {3}, true},
    };
    // Compares only the number of entries with AllMibTables(), so a new table fails this until a
    // line is added; a misspelled name fails at FindMibTable below.
    ASSERT_EQ(uses.size(), static_cast<size_t>(AllMibTables().size()))
        << "a new variable table needs a line here";

    // Every feature on, so that every table applies.
    DevsimProcess sim;
    // Starts one device of each type from 1 to 6. The --features values apply to types 1 and 6,
    // the only types listed for the feature-dependent access-point tables.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,2:1,3:1,4:1,5:1,6:1"),
                           QStringLiteral("--features"), QStringLiteral("1:0x1b0"),
                           QStringLiteral("--features"), QStringLiteral("6:0x1b0")}))
        << sim.ErrorText().toStdString();
    // With one device per type, this map gives each type's address.
    std::map<uint8_t, QString> addressOf;
    for (const auto& d : sim.Devices())
        addressOf[static_cast<uint8_t>(d.ProductType)] = d.Address;

    // Every GetRequest and SetRequest gets its own id, counting up from 101.
    int requestId = 100;
    for (const TableUse& use : uses) {
        const TMibTableInfo* info = FindMibTable(QString::fromLatin1(use.Table));
        ASSERT_NE(info, nullptr) << use.Table;
        for (uint8_t type : use.Types) {
            // DeviceMibs picks the table's variables for this type, and the request asks for all
            // of them at once.
            const TMibArray mibs = DeviceMibs(*info->Table, type);
            TSnmpMessage request;
            request.Community = "public";
            request.RequestId = ++requestId;
            // Columns: the first row must exist (GetNext from the bare column lands in it).
            request.PduType = info->Columns ? pduGetNextRequest : pduGetRequest;
            for (const TMib& mib : mibs)
                request.Variables.push_back(TSnmpVariable::Null(mib.Oid));
            const auto answer = Exchange(addressOf[type], sim.Port(), request);
            ASSERT_TRUE(answer.has_value()) << use.Table << " type " << int(type);
            // ErrorIndex names the offending variable. On an error the answer's variables are
            // neither compared nor written back.
            EXPECT_EQ(answer->ErrorStatus, 0)
                << use.Table << " type " << int(type) << " variable " << answer->ErrorIndex;
            if (answer->ErrorStatus != 0)
                continue;
            if (info->Columns) {
                // GetNext from a bare column must return row 1, which is the column OID plus ".1".
                for (qsizetype j = 0; j < mibs.size(); ++j)
                    EXPECT_EQ(answer->Variables[static_cast<size_t>(j)].Oid, mibs[j].Oid + ".1")
                        << use.Table << " type " << int(type);
            }
            if (!use.Written)
                continue;
            // Write back what was read, with the type the station writes ("Basic Rates1" is
            // written as an integer though it reads as rate octets).
            TSnmpMessage set;
            set.PduType = pduSetRequest;
            set.Community = "public";
            set.RequestId = ++requestId;
            for (qsizetype j = 0; j < mibs.size(); ++j) {
                // The answer's variables carry the OIDs and values that were read, including the
                // ".1" row of a column table, so the SetRequest writes back exactly what was read.
                TSnmpVariable v = answer->Variables[static_cast<size_t>(j)];
                // A variable the table declares as an integer that came back with another type is
                // replaced by the integer 3; all other variables go back unchanged.
                if (mibs[j].MibType == mibInteger && v.VarType != snmpInteger)
                    v = TSnmpVariable::Text(v.Oid, snmpInteger, QStringLiteral("3"));
                set.Variables.push_back(v);
            }
            const auto written = Exchange(addressOf[type], sim.Port(), set);
            ASSERT_TRUE(written.has_value()) << use.Table << " type " << int(type);
            EXPECT_EQ(written->ErrorStatus, 0)
                << use.Table << " write, type " << int(type) << " variable " << written->ErrorIndex;
        }
    }
}
