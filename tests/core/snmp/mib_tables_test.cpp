// The constant device MIB tables and choice tables: contents, order, and that every OID
// resolves to one the encoder accepts for every product type.

#include "core/snmp/mib_tables.h"
#include "core/snmp/snmp_codec.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// One expected registry row: the registry name, the address of the constant table and its entry
// count.
struct Expected {
    const char* name;
    const TMibArray* table;
    int count;
};

// Order matters. The registry test compares AllMibTables against this list index by index, so a
// table added to the registry must be added here at the same position.
const Expected kTables[] = {
    {"ObjectIdMibs", &ObjectIdMibs, 1},
    {"UpTimeMibs", &UpTimeMibs, 1},
    {"HostStatusMibs", &HostStatusMibs, 4},
    {"ApSummaryMibs", &ApSummaryMibs, 6},
    {"BridgeSummaryMibs", &BridgeSummaryMibs, 6},
    {"WirelessStateMibs", &WirelessStateMibs, 5},
    {"StatisticsMibs", &StatisticsMibs, 24},
    {"StationMacMibs", &StationMacMibs, 1},
    {"StationMibs", &StationMibs, 3},
    {"LoadDefaultMibs", &LoadDefaultMibs, 1},
    {"ResetMibs", &ResetMibs, 1},
    {"CapabilityMibs", &CapabilityMibs, 1},
    {"UpgradeFileMibs", &UpgradeFileMibs, 1},
    {"IpMibs", &IpMibs, 3},
    {"IpDhcpMibs", &IpDhcpMibs, 4},
    {"ChannelListMibs", &ChannelListMibs, 1},
    {"ApWirelessReadMibs", &ApWirelessReadMibs, 7},
    {"ApWirelessWriteMibs", &ApWirelessWriteMibs, 7},
    {"ApWirelessAgingReadMibs", &ApWirelessAgingReadMibs, 8},
    {"ApWirelessAgingWriteMibs", &ApWirelessAgingWriteMibs, 8},
    {"WebWirelessReadMibs", &WebWirelessReadMibs, 7},
    {"WebWirelessWriteMibs", &WebWirelessWriteMibs, 7},
    {"BridgeWirelessReadMibs", &BridgeWirelessReadMibs, 7},
    {"BridgeWirelessWriteMibs", &BridgeWirelessWriteMibs, 7},
    {"WepOldReadMibs", &WepOldReadMibs, 2},
    {"WepOldWriteMibs", &WepOldWriteMibs, 6},
    {"WepNewReadMibs", &WepNewReadMibs, 2},
    {"WepNewWriteMibs", &WepNewWriteMibs, 6},
    {"WepNewApWriteMibs", &WepNewApWriteMibs, 7},
    {"MacAccessColumnMibs", &MacAccessColumnMibs, 3},
    {"MacAccessOptionMibs", &MacAccessOptionMibs, 2},
    {"SnmpAccessColumnMibs", &SnmpAccessColumnMibs, 3},
    {"TrapServerColumnMibs", &TrapServerColumnMibs, 2},
    {"FilterMibs", &FilterMibs, 6},
    {"TftpMibs", &TftpMibs, 2},
    {"BridgeModeMibs", &BridgeModeMibs, 4},
    {"BridgeAdvancedMibs", &BridgeAdvancedMibs, 3},
    {"WebEthernetMibs", &WebEthernetMibs, 3},
    {"WebClientAddressMibs", &WebClientAddressMibs, 1},
};

// Tables whose registry entry has Columns set. Their OIDs name table columns, and the table
// operations append a row number to them.
const QSet<QString> kColumnTables = {"MacAccessColumnMibs",  "SnmpAccessColumnMibs",
                                     "TrapServerColumnMibs", "StationMacMibs",
                                     "StationMibs",          "WebClientAddressMibs"};

// Collects entry names in table order, so a whole table can be compared with one QStringList.
QStringList Names(const TMibArray& mibs) {
    QStringList names;
    for (const TMib& mib : mibs)
        names << mib.Name;
    return names;
}

// For each position, the name, the table pointer, the entry count and the Columns flag must match.
// FindMibTable must also return a pointer into the same registry list, not a copy.
TEST(MibTables, RegistryListsEveryTableInOrder) {
    const QList<TMibTableInfo>& all = AllMibTables();
    ASSERT_EQ(all.size(), static_cast<qsizetype>(std::size(kTables)));
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Expected& e = kTables[i];
        SCOPED_TRACE(e.name);
        EXPECT_STREQ(all[i].Name, e.name);
        EXPECT_EQ(all[i].Table, e.table);
        EXPECT_EQ(all[i].Table->size(), e.count);
        EXPECT_EQ(all[i].Columns, kColumnTables.contains(e.name));
        EXPECT_EQ(FindMibTable(e.name), &all[i]);
    }
    // Lookup is exact. Empty text, other letter case, a trailing space and the name of a choice
    // table all give nullptr.
    for (const char* name : {"", "objectidmibs", "ObjectIdMibs ", "TxRateNames"})
        EXPECT_EQ(FindMibTable(name), nullptr) << name;
}

TEST(MibTables, EveryOidResolvesForEveryProductType) {
    // Every MibType allowed in a table. An entry with any other type fails below.
    const QSet<int> types = {mibInteger,    mibOctetString, mibObjectId,   mibIpAddress,
                             mibCounter,    mibTimeTicks,   mibMacAddress, mibRateMask,
                             mibDomainList, mibWepKey,      mibSixMacs};
    for (const TMibTableInfo& info : AllMibTables()) {
        SCOPED_TRACE(info.Name);
        for (const TMib& mib : *info.Table) {
            EXPECT_FALSE(mib.Name.isEmpty());
            EXPECT_TRUE(types.contains(mib.MibType)) << mib.MibType;
            // The constant tables carry no values. Values only appear once a poll fills in a copy.
            EXPECT_FALSE(mib.Value.isValid()) << mib.Name.toStdString();
        }
        // Product types 1 to 6 are each resolved, and every resolved table must keep its size.
        for (uint8_t type = 1; type <= 6; ++type) {
            const TMibArray mibs = DeviceMibs(*info.Table, type);
            ASSERT_EQ(mibs.size(), info.Table->size());
            for (qsizetype i = 0; i < mibs.size(); ++i) {
                const QString& oid = mibs[i].Oid;
                // No ORVDevice prefix may survive resolution, or the encoder would be given a
                // symbolic OID.
                EXPECT_FALSE(oid.contains("ORVDevice")) << oid.toStdString();
                EXPECT_TRUE(SnmpCodec::IsValidOid(oid)) << oid.toStdString();
                // Column OIDs get a row number appended by the table operations.
                if (info.Columns) {
                    // Checks that the OID still encodes once a row number is appended, here row 1.
                    EXPECT_TRUE(SnmpCodec::IsValidOid(oid + ".1")) << oid.toStdString();
                }
                const QString& source = info.Table->at(i).Oid;
                // Prefixed OIDs get the enterprise prefix plus the type number in place of
                // ORVDevice. For example, ORVDevice.4.1.10.4.0 with type 3 becomes
                // 1.3.6.1.4.1.6923.3.4.1.10.4.0. Unprefixed sources pass through unchanged.
                const QString expected = source.startsWith("ORVDevice.")
                                             ? QStringLiteral("1.3.6.1.4.1.6923.%1%2")
                                                   .arg(type)
                                                   .arg(source.mid(qsizetype(strlen("ORVDevice"))))
                                             : source;
                // Resolution only rewrites Oid. Name, type and position stay the same as in the
                // source table.
                EXPECT_EQ(oid, expected);
                EXPECT_EQ(mibs[i].Name, info.Table->at(i).Name);
                EXPECT_EQ(mibs[i].MibType, info.Table->at(i).MibType);
            }
        }
    }
}

TEST(MibTables, SpotEntries) {
    struct Spot {
        const TMibArray* table;
        int position;
        const char* name;
        const char* oid;
        int type;
    };
    // Spot entries pin individual rows by position, including entries near each table's end such
    // as StatisticsMibs 23. A reordered or renamed entry fails here even when the counts still
    // match.
    const Spot spots[] = {
        {&ObjectIdMibs, 0, "Object ID", "1.3.6.1.2.1.1.2.0", mibObjectId},
        {&UpTimeMibs, 0, "UpTime", "1.3.6.1.2.1.1.3.0", mibTimeTicks},
        {&HostStatusMibs, 0, "Mac Address", "1.3.6.1.2.1.17.1.1.0", mibMacAddress},
        {&HostStatusMibs, 3, "Feature", "ORVDevice.1.17.0", mibInteger},
        {&BridgeSummaryMibs, 0, "Device Name", "1.3.6.1.4.1.6923.100.1.0", mibOctetString},
        {&WirelessStateMibs, 4, "CurrentCommQuality", "ORVDevice.4.1.10.4.0", mibInteger},
        {&StatisticsMibs, 0, "Total bytes of Tx Frames", "1.3.6.1.2.1.2.2.1.16.2", mibCounter},
        {&StatisticsMibs, 9, "Number of Rx Error Frames", "1.3.6.1.2.1.2.2.1.14.2", mibCounter},
        {&StatisticsMibs, 18, "Number of Rx MultiCast Frames", "ORVDevice.4.1.6.9.0", mibCounter},
        {&StatisticsMibs, 23, "Number of Undecrypable WEP Frames", "ORVDevice.4.1.6.14.0",
         mibCounter},
        {&StationMibs, 1, "Stations Type", "ORVDevice.2.4.1.3", mibInteger},
        {&ResetMibs, 0, "AP Reset", "ORVDevice.1.1.0", mibInteger},
        {&LoadDefaultMibs, 0, "Load Default", "ORVDevice.1.7.0", mibInteger},
        {&IpDhcpMibs, 3, "DHCP Client", "ORVDevice.1.11.0", mibInteger},
        {&ApWirelessReadMibs, 4, "Basic Rates", "ORVDevice.4.1.5.20.0", mibRateMask},
        {&ApWirelessReadMibs, 6, "Support Domain", "ORVDevice.4.1.11.20.0", mibDomainList},
        {&ApWirelessWriteMibs, 5, "Basic Rates2", "ORVDevice.4.1.5.18.0", mibInteger},
        {&ApWirelessAgingWriteMibs, 7, "Aging Timer", "ORVDevice.4.2.18.0", mibInteger},
        {&WebWirelessWriteMibs, 1, "Network Mode", "1.3.6.1.4.1.6923.3.4.1.1.18.0", mibInteger},
        {&BridgeWirelessReadMibs, 6, "Channel Number", "1.3.6.1.4.1.6923.5.4.1.1.20.0", mibInteger},
        {&WepOldWriteMibs, 5, "Wep Key Value4", "ORVDevice.4.1.12.1.2.4", mibWepKey},
        {&WepNewApWriteMibs, 6, "Authentication", "ORVDevice.4.1.2.2.0", mibInteger},
        {&MacAccessColumnMibs, 0, "MAC Address", "ORVDevice.1.15.1.2", mibMacAddress},
        {&SnmpAccessColumnMibs, 2, "Access Rights", "ORVDevice.1.10.1.4", mibInteger},
        {&TrapServerColumnMibs, 0, "Trap Server", "ORVDevice.1.9.1.2", mibIpAddress},
        {&FilterMibs, 5, "Internet Multicast Frame", "ORVDevice.3.12.0", mibInteger},
        {&TftpMibs, 1, "Time Out", "ORVDevice.1.19.0", mibInteger},
        {&BridgeModeMibs, 3, "SixMACs", "1.3.6.1.4.1.6923.5.8.5", mibSixMacs},
        {&BridgeAdvancedMibs, 2, "Never Expired", "ORVDevice.8.4", mibInteger},
        {&WebEthernetMibs, 2, "Connect with AP on Startup", "ORVDevice.5.5.0", mibInteger},
        {&WebClientAddressMibs, 0, "Client Address", "ORVDevice.5.4.1.2", mibMacAddress},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.name);
        // Asserted first so that at() below is never called out of range.
        ASSERT_LT(s.position, s.table->size());
        const TMib& mib = s.table->at(s.position);
        EXPECT_EQ(mib.Name, s.name);
        EXPECT_EQ(mib.Oid, s.oid);
        EXPECT_EQ(mib.MibType, s.type);
    }
}

TEST(MibTables, ResolvedTablesKeepOrderAndFullOids) {
    const TMibArray ap = DeviceMibs(ApSummaryMibs, 6);
    // Resolving ApSummaryMibs for type 6 gives a full OID under the type-6 branch, and the entry
    // order is kept.
    EXPECT_EQ(ap[0].Oid, "1.3.6.1.4.1.6923.6.1.6.0");
    EXPECT_EQ(Names(ap),
              QStringList({"Name", "S/W Version", "H/W Version", "Channel", "SSID", "BSSID"}));
    // BridgeSummaryMibs already holds a full OID, so it resolves to the same text for every
    // product type.
    for (uint8_t type = 1; type <= 6; ++type)
        EXPECT_EQ(DeviceMibs(BridgeSummaryMibs, type)[0].Oid, "1.3.6.1.4.1.6923.100.1.0");
    // Every entry of WebWirelessReadMibs is written out in full under the .3 branch, so even
    // unresolved copies of it are complete.
    for (const TMib& mib : CopyMibs(WebWirelessReadMibs, High(WebWirelessReadMibs)))
        EXPECT_TRUE(mib.Oid.startsWith("1.3.6.1.4.1.6923.3.")) << mib.Oid.toStdString();
    // Read and write tables of a page differ exactly in the rate entries.
    EXPECT_EQ(Names(ApWirelessWriteMibs),
              QStringList({"AP Name", "Domain Name(SSID)", "Secure SSID", "Transmission Rate",
                           "Basic Rates1", "Basic Rates2", "Channel Number"}));
}

// Each choice table maps wire values to display names. Both the row order and the exact text are
// checked.
TEST(MibTables, ChoiceTables) {
    using Rows = QList<QPair<int, QString>>;
    struct Choice {
        const char* name;
        const TIndexNameAry* table;
        Rows rows;
    };
    // Names are compared exactly, including the trailing space after WEP in both 128-bit rows. The
    // old WEP method uses 129 where the new one uses 3.
    const Choice choices[] = {
        {"TxRateNames",
         &TxRateNames,
         {{1, "Fixed 1 Mb/s"},
          {2, "Fixed 2 Mb/s"},
          {3, "Auto Select 1 or 2"},
          {4, "Fixed 5.5 Mb/s"},
          {8, "Fixed 11 Mb/s"},
          {15, "Fully Auto Mb/s"}}},
        {"BasicRateNames", &BasicRateNames, {{3, "1, 2 Mb/s"}, {15, "All (1, 2, 5.5, 11) Mb/s"}}},
        {"SecureSsidNames", &SecureSsidNames, {{0, "Enable"}, {3, "Disable"}}},
        {"NetworkModeNames", &NetworkModeNames, {{0, "Ad-hoc"}, {1, "Infrastructure"}}},
        {"AuthenticationNames",
         &AuthenticationNames,
         {{1, "Open System"}, {2, "Shared Key"}, {3, "Both"}}},
        {"WepOldMethodNames",
         &WepOldMethodNames,
         {{1, "Disabled"}, {2, "40-bit WEP"}, {129, "128-bit WEP "}}},
        {"WepNewMethodNames",
         &WepNewMethodNames,
         {{1, "Disabled"}, {2, "40-bit WEP"}, {3, "128-bit WEP "}}},
        {"WepKeyIndexNames", &WepKeyIndexNames, {{0, "1"}, {1, "2"}, {2, "3"}, {3, "4"}}},
        {"MacAccessOptionNames",
         &MacAccessOptionNames,
         {{0, "Disabled"}, {1, "Accepted List"}, {2, "Denied List"}}},
        {"AccessRightNames", &AccessRightNames, {{1, "Read"}, {2, "Read/Write"}, {3, "Disabled"}}},
    };
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.name);
        // Sizes are checked first so that at(i) stays in range.
        ASSERT_EQ(c.table->size(), c.rows.size());
        for (qsizetype i = 0; i < c.rows.size(); ++i) {
            EXPECT_EQ(c.table->at(i).Index, c.rows[i].first);
            EXPECT_EQ(c.table->at(i).Name, c.rows[i].second);
        }
    }
    // The combo boxes look the wire values up through these tables.
    EXPECT_EQ(NameOfValue(WepOldMethodNames, High(WepOldMethodNames), 129, 0), "128-bit WEP ");
    // The reverse direction: Fixed 11 Mb/s maps back to wire value 8.
    EXPECT_EQ(ValueOfName(TxRateNames, High(TxRateNames), "Fixed 11 Mb/s", 0), 8);
}

} // namespace
