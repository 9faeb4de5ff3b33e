// The monitor's arrays and conversions against the simulator, read with the station's own
// request manager: every layout is served, station rows (with a gap in the row index) give
// their texts, and the wireless-state texts follow what the device reports.

#include "core/monitor/monitor_layout.h"
#include "core/monitor/monitor_polls.h"
#include "core/monitor/monitor_texts.h"
#include "core/monitor/station_list_model.h"
#include "core/snmp/oid_manager.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

namespace {

using TestSupport::DevsimProcess;

// Each test starts its own simulator fleet and points a request manager at the fleet's port, so
// values set in one test do not carry into the next.
class MonitorDevsim : public ::testing::Test {
protected:
    void SetUp() override {
        TOidManager::InitPseudoTypes();
        // Access points with and without station roles, a WEB, a Bridge and an LX4810.
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:1,1:1:0x30,3:1,5:1,6:1"}))
            << m_sim.ErrorText().toStdString();
        // One port serves the whole fleet; requests reach a device through its address from
        // Devices().
        m_manager.AgentPort = m_sim.Port();
        m_manager.ReadCommunity = "public";
        m_manager.WriteCommunity = "public";
        m_manager.Open();
    }

    // Only the address, the product type and the given features value are set; the other fields
    // are left as TDeviceInfo leaves them.
    TDeviceInfo Device(size_t i, int32_t features) const {
        TDeviceInfo d;
        d.Address = m_sim.Devices()[i].Address;
        d.ProductType = static_cast<uint8_t>(m_sim.Devices()[i].ProductType);
        d.Features = features;
        return d;
    }

    // Sets one OID's value through the simulator's command channel. A reply other than "ok" is a
    // fatal failure that ends this helper, and the test itself continues.
    void Set(const QString& address, const QString& oid, const QString& type,
             const QString& value) {
        ASSERT_EQ(m_sim.Command(QStringLiteral("set %1 %2 %3 %4").arg(address, oid, type, value)),
                  QStringLiteral("ok"));
    }

    DevsimProcess m_sim;
    TOidManager m_manager;
};

} // namespace

// For each device, every summary MIB must have display text and the station table must give the
// expected rows. The count text must match the product type, and the statistics poll must give 24
// values and a TimeTicks up-time.
TEST_F(MonitorDevsim, EveryLayoutIsServedAndStationsGiveTheirTexts) {
    struct Case {
        size_t device;
        int32_t features; // as the hosts view records them
        int stations;
        // The role is sub-item 0, which ColumnText reads as column 1 because column 0 is the
        // caption.
        QStringList roles; // sub-item 0 of each row
        QList<int> images;
        std::optional<QString> count;
    };
    const Case cases[] = {
        {0, 0x1B0, 3, {"STA", "WEB", "Client"}, {9, 10, 11}, "Number of Stations: 3"},
        {1, 0x30, 3, {"", "", ""}, {13, 13, 13}, "Number of Stations: 3"},
        {2, 0x1A0, 1, {"AP"}, {12}, "Number of Clients: 1"},
        {3, 0x1A0, 1, {"AP"}, {12}, std::nullopt},
        {4, 0x1B0, 3, {"STA", "WEB", "Client"}, {9, 10, 11}, "Number of Stations: 3"},
    };
    for (const Case& c : cases) {
        const TDeviceInfo device = Device(c.device, c.features);
        SCOPED_TRACE(device.Address.toStdString());
        TMonitorLayout layout = MonitorLayout(device);
        m_manager.GetMibs(device.Address, layout.Summary);
        for (const TMib& mib : layout.Summary)
            EXPECT_FALSE(MibDisplayValue(mib).toString().isEmpty()) << mib.Name.toStdString();

        TMibRows rows;
        m_manager.GetTable(device.Address, rows, nullptr, layout.Stations);
        TStationListModel model;
        model.SetColumns(layout.StationColumns);
        model.SetRows(rows, device.Features);
        ASSERT_EQ(model.Count(), c.stations);
        for (int r = 0; r < model.Count(); ++r) {
            // 17 characters is a MAC address written as six hex pairs with colons.
            EXPECT_EQ(model.Row(r).Caption.size(), 17);
            EXPECT_EQ(TStationListModel::ColumnText(model.Row(r), 1), c.roles[r]);
            EXPECT_EQ(model.Row(r).ImageIndex, c.images[r]);
        }
        EXPECT_EQ(StationsCountText(device.ProductType, model.Count()), c.count);

        TMibArray statistics = layout.Statistics;
        m_manager.GetMibs(device.Address, statistics);
        const TCounterSample sample = StatisticsSampleOf(statistics);
        // (The fleet has just started: its up-time may still read 0.)
        EXPECT_EQ(statistics[kStatisticsUpTimeIndex].MibType, mibTimeTicks);
        EXPECT_EQ(sample.Values.size(), 24);

        // Only devices whose layout has a wireless-state tab are asked for it, and each of them
        // must report the simulator's state.
        if (layout.WirelessStateTab) {
            TMibArray wireless = layout.WirelessState;
            m_manager.GetMibs(device.Address, wireless);
            const TWirelessStateTexts texts = WirelessStateTexts(wireless);
            EXPECT_EQ(texts.PortState, QStringLiteral("Associated"));
            EXPECT_EQ(texts.Ssid, QStringLiteral("vantorel"));
            EXPECT_EQ(texts.Channel, QStringLiteral("3, Frequency 2422 MHz"));
            EXPECT_EQ(WirelessQualitySampleOf(wireless).Values.size(), 2);
        }
    }
}

// The test adds a row with index 7 by setting three of its columns, leaving a gap after the
// fleet's rows. The model must still list four rows with the new one last. Its role shows as "AP"
// with image 12, and its last sub-item is the 99 that was set. After sorting by MAC address it
// comes first.
TEST_F(MonitorDevsim, StationRowsWithAGapInTheRowIndex) {
    const TDeviceInfo ap = Device(0, 0x1B0);
    const QString table = QStringLiteral("1.3.6.1.4.1.6923.1.2.4.1.");
    Set(ap.Address, table + "2.7", "x", "0a:0b:0c:0d:0e:0f");
    Set(ap.Address, table + "3.7", "i", "4");
    Set(ap.Address, table + "4.7", "i", "99");
    const TMonitorLayout layout = MonitorLayout(ap);
    TMibRows rows;
    m_manager.GetTable(ap.Address, rows, nullptr, layout.Stations);
    TStationListModel model;
    model.SetColumns(layout.StationColumns);
    model.SetRows(rows, ap.Features);
    ASSERT_EQ(model.Count(), 4);
    EXPECT_EQ(model.Row(3).Caption, QStringLiteral("0a:0b:0c:0d:0e:0f"));
    EXPECT_EQ(model.Row(3).SubItems, (QStringList{"AP", "99"}));
    EXPECT_EQ(model.Row(3).ImageIndex, 12);
    EXPECT_EQ(StationsCountText(ap.ProductType, model.Count()),
              QStringLiteral("Number of Stations: 4"));
    model.SortByColumn(TStationListModel::colMacAddress);
    EXPECT_EQ(model.Row(0).Caption, QStringLiteral("0a:0b:0c:0d:0e:0f"));
}

// Each case sets the port state, channel, quality and BSSID of the WEB device, then rereads the
// wireless-state array. Channels 14 and 1 give 2484 and 2412 MHz, while 0 and 15 give no channel
// text. The BSSID 444444444444 shows the not-available text, and others are shown with colons.
// Port state 9 shows as an unknown state with its number, and quality -1 gives 100% for both.
TEST_F(MonitorDevsim, WirelessStateTextsFollowTheDevice) {
    const TDeviceInfo web = Device(2, 0x1A0);
    const QString tree = QStringLiteral("1.3.6.1.4.1.6923.3.4.1.10.");
    struct Case {
        QString port, channel, quality, bssid;
        QString portText, channelText, bssidText, link, signal;
    };
    const Case cases[] = {
        {"5", "14", QString::number(3 | 32 << 16), "444444444444",
         QString::fromUtf8("Out of Range, searching\xE2\x80\xA6"), "14, Frequency 2484 MHz",
         "Not Availabile", "Link Quality : 20%", "Signal Strength : 100%"},
        {"8", "0", QString::number(7 | 15 << 16), "000aff010203", "Started Host AP", "",
         "00:0a:ff:01:02:03", "Link Quality : 47%", "Signal Strength : 100%"},
        {"2", "1", "0", "444444444445", "Searching BSS...", "1, Frequency 2412 MHz",
         "44:44:44:44:44:45", "Link Quality : 0%", "Signal Strength : 0%"},
        {"9", "15", "-1", "444444444444", "Unknown State (9)", "", "Not Availabile",
         "Link Quality : 100%", "Signal Strength : 100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port.toStdString());
        Set(web.Address, tree + "9.0", "i", c.port);
        Set(web.Address, tree + "5.0", "i", c.channel);
        Set(web.Address, tree + "4.0", "i", c.quality);
        Set(web.Address, tree + "6.0", "x", c.bssid);
        TMibArray wireless = MonitorLayout(web).WirelessState;
        m_manager.GetMibs(web.Address, wireless);
        const TWirelessStateTexts texts = WirelessStateTexts(wireless);
        EXPECT_EQ(texts.PortState, c.portText);
        EXPECT_EQ(texts.Channel, c.channelText);
        EXPECT_EQ(texts.Bssid, c.bssidText);
        EXPECT_EQ(texts.LinkQuality, c.link);
        EXPECT_EQ(texts.SignalStrength, c.signal);
    }
}
