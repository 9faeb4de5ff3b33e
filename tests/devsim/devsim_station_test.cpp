// The station's own request manager against the simulator: the reads, table walks and grouped
// table writes that the hosts view and the configuration pages perform.

#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

using TestSupport::DevsimProcess;

namespace {

class DevsimStation : public ::testing::Test {
protected:
    void SetUp() override {
        TOidManager::InitPseudoTypes();
        // Two access points with every feature, one without any, one with only DHCP.
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2,6:1,1:1:0x20"),
                                 QStringLiteral("--features"), QStringLiteral("6:0")}))
            << m_sim.ErrorText().toStdString();
        m_manager.AgentPort = m_sim.Port();
        m_manager.ReadCommunity = "public";
        m_manager.WriteCommunity = "public";
        m_manager.Open();
    }

    QString Address(size_t i) const { return m_sim.Devices()[i].Address; }

    DevsimProcess m_sim;
    TOidManager m_manager;
};

QByteArray Mac(int n) {
    return QByteArray::fromHex("0a0b0c0d0e") + QByteArray(1, static_cast<char>(n));
}

} // namespace

TEST_F(DevsimStation, HostStatusGivesNameMacAndFeatureBits) {
    struct Case {
        size_t Device;
        uint8_t Type;
        int Features;
    };
    for (const Case& c : {Case{0, 1, 0x1B0}, Case{2, 6, 0}, Case{3, 1, 0x20}}) {
        TMibArray mibs = DeviceMibs(HostStatusMibs, c.Type);
        m_manager.GetMibs(Address(c.Device), mibs);
        EXPECT_EQ(MibDisplayValue(mibs[0]).toString(), m_sim.Devices()[c.Device].Mac);
        EXPECT_EQ(MibDisplayValue(mibs[1]).toString(), m_sim.Devices()[c.Device].Name);
        EXPECT_EQ(mibs[2].MibType, mibTimeTicks);
        EXPECT_EQ((mibs[3].Value.toString().toUInt() >> 16) & 0xFFFF,
                  static_cast<uint>(c.Features));
    }
}

TEST_F(DevsimStation, WirelessPageReadsAndMissingFeaturesAreReported) {
    TMibArray read = DeviceMibs(ApWirelessAgingReadMibs, 1);
    m_manager.GetMibs(Address(0), read);
    EXPECT_EQ(read[4].Value.toByteArray().size(), 4); // rate octets
    EXPECT_EQ(MibDisplayValue(read[4]).toString(), QStringLiteral("15"));
    EXPECT_EQ(MibDisplayValue(read[6]).toString(), QStringLiteral("US,Canada"));
    EXPECT_EQ(read[7].Value.toString(), QStringLiteral("600"));

    // The write array: "Basic Rates1"/"Basic Rates2" go out as integers.
    TMibArray write = DeviceMibs(ApWirelessAgingWriteMibs, 1);
    const char* values[8] = {"Office", "corp", "3", "8", "3", "3", "6", "1200"};
    for (int i = 0; i < 8; ++i)
        write[i].Value = QString::fromLatin1(values[i]);
    m_manager.SetMibs(Address(0), write);
    m_manager.GetMibs(Address(0), read);
    EXPECT_EQ(MibDisplayValue(read[4]).toString(), QStringLiteral("3"));
    EXPECT_EQ(read[0].Value.toString(), QStringLiteral("Office"));
    EXPECT_EQ(read[5].Value.toString(), QStringLiteral("6"));

    // The LX4810 without the aging feature refuses the aging read as a whole.
    TMibArray aging = DeviceMibs(ApWirelessAgingReadMibs, 6);
    try {
        m_manager.GetMibs(Address(2), aging);
        FAIL() << "no error for a missing feature";
    } catch (const ESnmpError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("The OID can not be found in the agents MIB."));
    }
}

TEST_F(DevsimStation, MacAccessListRoundTripInGroupsOfFive) {
    const TMibArray columns = DeviceMibs(MacAccessColumnMibs, 1);
    TMibRows rows;
    m_manager.GetTable(Address(1), rows, nullptr, columns);
    ASSERT_EQ(rows.size(), 2);

    // Seven entries: two SetRequests (five rows, then two), then the count.
    TMibRows written;
    for (int k = 1; k <= 7; ++k) {
        TMibArray row = columns;
        row[0].Value = Mac(k);
        row[1].Value = QString::number(k % 2);
        row[2].Value = QStringLiteral("desk %1").arg(k);
        written << row;
    }
    m_manager.SetTable(Address(1), written, nullptr);
    TMibArray options = DeviceMibs(MacAccessOptionMibs, 1);
    options[0].Value = QStringLiteral("7");
    options[1].Value = QStringLiteral("1");
    m_manager.SetMibs(Address(1), options);

    m_manager.GetTable(Address(1), rows, nullptr, columns);
    ASSERT_EQ(rows.size(), 7);
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(rows[k][0].Value.toByteArray(), Mac(k + 1));
        EXPECT_EQ(rows[k][2].Value.toString(), QStringLiteral("desk %1").arg(k + 1));
    }

    // Fewer entries later: the count tells the device how many are valid; the rows after it
    // stay on the device.
    m_manager.SetTable(Address(1), written.mid(0, 3), nullptr);
    options[0].Value = QStringLiteral("3");
    m_manager.SetMibs(Address(1), options);
    m_manager.GetTable(Address(1), rows, nullptr, columns);
    EXPECT_EQ(rows.size(), 7);
    m_manager.GetMibs(Address(1), options);
    EXPECT_EQ(options[0].Value.toString(), QStringLiteral("3"));
    EXPECT_EQ(options[1].Value.toString(), QStringLiteral("1"));
}
