// The configuration pages against devices on the wire: the simulator for what devices keep
// (load -> edit -> store -> reload, missing variables, round trips through a file), and a
// recording agent for what goes out (only modified pages are written, a second visit sends
// nothing).

#include "config_test_support.h"

#include "core/config/cfg_bridge_page.h"
#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_filter_page.h"
#include "core/config/cfg_ip_page.h"
#include "core/config/cfg_mac_page.h"
#include "core/config/cfg_snmp_page.h"
#include "core/config/cfg_tftp_page.h"
#include "core/config/cfg_trap_page.h"
#include "core/config/cfg_web_ethernet_page.h"
#include "core/config/cfg_wep_page.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "support/devsim_process.h"
#include "support/fake_agent.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace ConfigTest;
using TestSupport::DevsimProcess;

namespace {

// Variable prefixes for the access point, Bridge and WEB devices; the tests append the rest of
// each OID.
const QString kAp = QStringLiteral("1.3.6.1.4.1.6923.1.");
const QString kBridge = QStringLiteral("1.3.6.1.4.1.6923.5.");
const QString kWeb = QStringLiteral("1.3.6.1.4.1.6923.3.");

// Devices: 0, 1 access points with every feature; 2 a Bridge; 3 a WEB; 4 an AP without
// features (old WEP variable, no DHCP, no aging timer); 5 an LX4810 access point.
class ConfigDevsim : public ::testing::Test {
protected:
    // Registers the manager's pseudo types once for the suite.
    static void SetUpTestSuite() { TOidManager::InitPseudoTypes(); }

    // Starts the fleet described above the class and opens one manager on the simulator's port,
    // with "public" as read and write community. Every dialog in a test shares this manager.
    void SetUp() override {
        ASSERT_TRUE(
            m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2,5:1,3:1,1:1:0,6:1")}))
            << m_sim.ErrorText().toStdString();
        m_manager.AgentPort = m_sim.Port();
        m_manager.ReadCommunity = "public";
        m_manager.WriteCommunity = "public";
        m_manager.Open();
    }

    // Index in the simulator's device order, as listed above the class.
    QString Address(int device) const { return m_sim.Devices()[device].Address; }
    // Identifies the device over SNMP through the shared manager.
    TDeviceInfo Device(int device) { return IdentifyHost(m_manager, Address(device)); }
    // Builds a fresh dialog for the device's product type, with no page loaded. A second Dialog
    // for the same device therefore reads the device again instead of reusing a model's values.
    std::unique_ptr<TCfgDialogModel> Dialog(int device) {
        const TDeviceInfo host = Device(device);
        return std::make_unique<TCfgDialogModel>(*CfgDialogFor(host.ProductType), host, &m_manager);
    }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or(QStringLiteral("<none>"));
    }
    // Octets as "0x" and lower-case hex digits (the simulator shows printable ones as text).
    QString StoredHex(int device, const QString& oid) {
        // The simulator prints printable octets as text and others as "0x…". Both forms become
        // lower-case "0x" hex, e.g. "ab" becomes "0x6162".
        const QString text = Stored(device, oid);
        if (text.startsWith("0x"))
            return text.toLower();
        return "0x" + QString::fromLatin1(text.toLatin1().toHex());
    }
    // Every variable the pages read or write and every row of their tables, as the device
    // keeps it.
    std::map<QString, QString> DeviceValues(int device) {
        // Snapshot compared before and after a test to prove what a store did or did not change.
        // Inactive pages are skipped, and each value is taken from the simulator, so it reflects
        // the device rather than the model.
        std::map<QString, QString> values;
        auto model = Dialog(device);
        for (int i = 0; i < model->PageCount(); ++i) {
            TCfgPageModel* page = model->Page(i);
            if (!model->PageActive(i))
                continue;
            for (const TMibArray& mibs : page->ReadArrays())
                for (const TMib& mib : mibs)
                    values[mib.Oid] = Stored(device, mib.Oid);
            // GetTable goes over SNMP only to learn how many rows exist. Each cell is then read
            // from the simulator at the column OID plus the 1-based row index, so row 0 of column
            // X is "X.1".
            if (auto* table = dynamic_cast<TCfgTablePageModel*>(page)) {
                TMibRows rows;
                m_manager.GetTable(Address(device), rows, nullptr, table->Columns());
                for (int row = 0; row < rows.size(); ++row)
                    for (const TMib& column : table->Columns()) {
                        const QString cell = QStringLiteral("%1.%2").arg(column.Oid).arg(row + 1);
                        values[cell] = Stored(device, cell);
                    }
            }
        }
        // The four key rows, indices 1 to 4, under the device's own prefix. They are read
        // whichever page writes them.
        for (int key = 1; key <= 4; ++key) {
            const QString oid = QStringLiteral("1.3.6.1.4.1.6923.%1.4.1.12.1.2.%2")
                                    .arg(model->HostInfo().ProductType)
                                    .arg(key);
            values[oid] = Stored(device, oid);
        }
        // Two more variables taken by suffix under the device's prefix; the wireless and WEP cases
        // below check values at both.
        const QString extra[] = {"4.1.5.18.0", "4.1.2.2.0"};
        for (const QString& suffix : extra) {
            const QString oid =
                QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(model->HostInfo().ProductType) + suffix;
            values[oid] = Stored(device, oid);
        }
        return values;
    }
    // The page of the dialog whose section is `section`.
    static int PageOf(const TCfgDialogModel& model, const char* section) {
        // A negative result means the dialog has no such page; the round-trip test relies on this
        // with its checks for >= 0.
        return model.FindPage(QString::fromLatin1(section));
    }

    DevsimProcess m_sim;
    TOidManager m_manager;
};

// The device is identified from what it reports, as the hosts view does. The feature mask is
// checked exactly for the AP and device 4, and only for the given bits on the WEB.
TEST_F(ConfigDevsim, IdentifiesTheDeviceAsTheHostsViewDoes) {
    const TDeviceInfo ap = Device(0);
    EXPECT_EQ(ap.ProductType, ptLX310);
    EXPECT_EQ(ap.Features, 0x1B0);
    EXPECT_EQ(ap.DeviceName, m_sim.Devices()[0].Name);
    EXPECT_EQ(Device(2).ProductType, ptBridge);
    EXPECT_EQ(Device(3).Features & 0x1A0, 0x1A0);
    EXPECT_EQ(Device(4).Features, 0);
}

// Covers one device of each kind; device 1 is the same as device 0. Each active page is loaded and
// marked modified without changes, so a full store must write back exactly what was read.
TEST_F(ConfigDevsim, EveryKindLoadsAndStoresItsPagesUnchanged) {
    for (int device : {0, 2, 3, 4, 5}) {
        const std::map<QString, QString> before = DeviceValues(device);
        auto model = Dialog(device);
        QList<int> active;
        for (int i = 0; i < model->PageCount(); ++i) {
            if (!model->PageActive(i))
                continue;
            ASSERT_NO_THROW(model->LoadPage(i)) << device << "/" << i;
            // Every variable a page writes exists and takes the value it was read with.
            model->Page(i)->SetModified(true);
            active.append(i);
        }
        // StoreAllPages returns the indices of the pages it wrote, here every active page in
        // order.
        EXPECT_EQ(model->StoreAllPages(), active) << device;
        EXPECT_EQ(DeviceValues(device), before) << device;
    }
}

// One edit on one page, checked on the device and again after a fresh load.
struct TEditCase {
    // Used as the name suffix of the instantiated test.
    const char* Name;
    // Simulator device index, as listed above ConfigDevsim.
    int Device;
    // Page index within that device's dialog.
    int Page;
    std::function<void(TCfgPageModel&)> Edit;
    std::vector<std::pair<QString, QString>> Expected; // OID -> stored value
    std::function<void(TCfgPageModel&)> Reloaded;      // checks on a fresh load
};

// Each case gets its own simulator from ConfigDevsim's SetUp, so edits do not leak between cases.
class ConfigDevsimEdit : public ConfigDevsim, public ::testing::WithParamInterface<TEditCase> {};

// The edit must mark the page modified. The store must then write only that page and clear its
// flag, and the stored values must match; a new dialog reloads the page for the Reloaded checks.
TEST_P(ConfigDevsimEdit, LoadEditStoreReload) {
    const TEditCase& c = GetParam();
    auto model = Dialog(c.Device);
    model->LoadPage(c.Page);
    c.Edit(*model->Page(c.Page));
    ASSERT_TRUE(model->Page(c.Page)->Modified());
    EXPECT_EQ(model->StoreAllPages(), QList<int>({c.Page}));
    EXPECT_FALSE(model->Page(c.Page)->Modified());
    for (const auto& [oid, value] : c.Expected)
        EXPECT_EQ(value.startsWith("0x") ? StoredHex(c.Device, oid) : Stored(c.Device, oid), value)
            << oid.toStdString();
    // A new dialog, so the reload reads from the device instead of the edited model.
    auto again = Dialog(c.Device);
    again->LoadPage(c.Page);
    if (c.Reloaded)
        c.Reloaded(*again->Page(c.Page));
}

INSTANTIATE_TEST_SUITE_P(
    Pages, ConfigDevsimEdit,
    ::testing::Values(
        TEditCase{"ap_ip",
                  0,
                  0,
                  [](TCfgPageModel& p) {
                      p.SetText(TCfgIPPage::fDefaultGateway, "127.0.0.254");
                      p.SetChecked(TCfgIPPage::fDhcp, true);
                  },
                  {{kAp + "1.4.0", "127.0.0.254"}, {kAp + "1.11.0", "1"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(p.Text(TCfgIPPage::fDefaultGateway), "127.0.0.254");
                      EXPECT_TRUE(p.Checked(TCfgIPPage::fDhcp));
                  }},
        TEditCase{"ap_wireless",
                  0,
                  5,
                  [](TCfgPageModel& p) {
                      p.SetText(TCfgWirelessPage::fName, "Lobby");
                      p.SetText(TCfgWirelessPage::fSsid, "guest");
                      // A list position is not the stored value: here TxRate position 2 is stored
                      // as 3, and the typed aging timer of 30 goes out as 600.
                      p.SetPosition(TCfgWirelessPage::fChannel, 0); // Auto
                      p.SetPosition(TCfgWirelessPage::fTxRate, 2);
                      p.SetPosition(TCfgWirelessPage::fBasicRate, 0);
                      p.SetPosition(TCfgWirelessPage::fSecureSsid, 1);
                      p.SetText(TCfgWirelessPage::fAgingTimer, "30");
                  },
                  {{kAp + "1.6.0", "Lobby"},
                   {kAp + "4.1.1.17.0", "guest"},
                   {kAp + "4.1.1.20.0", "0"},
                   {kAp + "4.1.1.21.0", "3"},
                   {kAp + "4.1.5.20.0", "0x03000000"},
                   {kAp + "4.1.5.18.0", "3"},
                   {kAp + "4.1.3.7.0", "3"},
                   {kAp + "4.2.18.0", "600"}},
                  [](TCfgPageModel& p) {
                      // Channel position 0 reloads as the "Auto" item.
                      EXPECT_EQ(p.State(TCfgWirelessPage::fChannel).Items.value(0), "Auto");
                      EXPECT_EQ(p.Position(TCfgWirelessPage::fChannel), 0);
                      EXPECT_EQ(p.Position(TCfgWirelessPage::fBasicRate), 0);
                      EXPECT_EQ(p.Text(TCfgWirelessPage::fRegulatoryDomain), "US,Canada");
                  }},
        TEditCase{"bridge_wireless",
                  2,
                  2,
                  [](TCfgPageModel& p) {
                      // On the Bridge, channel position 2 is stored as 3 and reloads as the item
                      // "3".
                      p.SetPosition(TCfgWirelessPage::fChannel, 2);
                      p.SetPosition(TCfgWirelessPage::fAuthentication, 1);
                  },
                  {{kBridge + "4.1.1.20.0", "3"}, {kBridge + "4.1.2.2.0", "2"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(p.Position(TCfgWirelessPage::fChannel), 2);
                      EXPECT_EQ(p.State(TCfgWirelessPage::fChannel).Items.value(2), "3");
                  }},
        TEditCase{"web_wireless",
                  3,
                  2,
                  [](TCfgPageModel& p) {
                      // Checking DontCare stores "Any" as the SSID. On reload the SSID text is
                      // "Any" and the box is unchecked again.
                      p.SetChecked(TCfgWirelessPage::fDontCare, true);
                      p.SetPosition(TCfgWirelessPage::fTxRate, 4);
                  },
                  {{kWeb + "4.1.1.17.0", "Any"}, {kWeb + "4.1.1.21.0", "8"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(p.Text(TCfgWirelessPage::fSsid), "Any");
                      EXPECT_FALSE(p.Checked(TCfgWirelessPage::fDontCare));
                  }},
        TEditCase{"ap_wep_generated",
                  0,
                  6,
                  [](TCfgPageModel& p) {
                      // Keys are generated from the passphrase into key rows 1 to 4. On reload the
                      // key fields show "**" rather than the key octets.
                      p.SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wm40Bit);
                      p.SetPosition(TCfgWepPage::fDefault, 2);
                      p.SetText(TCfgWepPage::fPassphrase, "Hello");
                      static_cast<TCfgWepPage&>(p).GenerateKeys();
                  },
                  {{kAp + "4.1.3.1.0", "2"},
                   {kAp + "4.1.3.2.0", "2"},
                   {kAp + "4.1.2.2.0", "3"},
                   {kAp + "4.1.12.1.2.1", "0x3472624673"},
                   {kAp + "4.1.12.1.2.4", "0x23880add0a"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(p.Text(TCfgWepPage::KeyField(0)), "**");
                      EXPECT_EQ(p.Position(TCfgWepPage::fDefault), 2);
                  }},
        TEditCase{"bridge_wep_128",
                  2,
                  4,
                  [](TCfgPageModel& p) {
                      // Thirteen boxes 0xa0 to 0xac fill five-octet key rows: 5 + 5 + 3, with the
                      // third row padded by two zero octets and the fourth row all zero.
                      p.SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wm128Bit);
                      for (int box = 0; box < 13; ++box)
                          p.SetText(TCfgWepPage::KeyField(box),
                                    QStringLiteral("%1").arg(box + 0xA0, 2, 16));
                  },
                  {{kBridge + "4.1.3.1.0", "3"},
                   {kBridge + "4.1.3.2.0", "0"},
                   {kBridge + "4.1.12.1.2.1", "0xa0a1a2a3a4"},
                   {kBridge + "4.1.12.1.2.2", "0xa5a6a7a8a9"},
                   {kBridge + "4.1.12.1.2.3", "0xaaabac0000"},
                   {kBridge + "4.1.12.1.2.4", "0x0000000000"},
                   {kBridge + "4.1.2.2.0", "1"}},
                  {}},
        TEditCase{"old_wep_ip_without_dhcp",
                  4,
                  6,
                  [](TCfgPageModel& p) { p.SetPosition(TCfgWepPage::fMethod, 2); },
                  {{kAp + "4.1.2.2.0", "129"}},
                  [](TCfgPageModel& p) { EXPECT_EQ(p.Position(TCfgWepPage::fMethod), 2); }},
        TEditCase{"ap_filter",
                  0,
                  1,
                  [](TCfgPageModel& p) {
                      p.SetChecked(TCfgFilterPage::fIP, false);
                      p.SetChecked(TCfgFilterPage::fNetBEUI, true);
                  },
                  {{kAp + "3.1.0", "2"}, {kAp + "3.2.0", "1"}, {kAp + "3.3.0", "1"}},
                  [](TCfgPageModel& p) {
                      EXPECT_FALSE(p.Checked(TCfgFilterPage::fIP));
                      EXPECT_TRUE(p.Checked(TCfgFilterPage::fNetBEUI));
                      EXPECT_FALSE(p.Checked(TCfgFilterPage::fMulticast));
                  }},
        TEditCase{"ap_tftp",
                  0,
                  2,
                  [](TCfgPageModel& p) {
                      p.SetChecked(TCfgTftpPage::fPrivate, true);
                      // A timeout of 999 is stored and reloaded as 255.
                      p.SetText(TCfgTftpPage::fTimeOut, "999");
                  },
                  {{kAp + "1.18.0", "1"}, {kAp + "1.19.0", "255"}},
                  [](TCfgPageModel& p) {
                      EXPECT_TRUE(p.Checked(TCfgTftpPage::fPrivate));
                      EXPECT_EQ(p.Text(TCfgTftpPage::fTimeOut), "255");
                  }},
        TEditCase{"ap_snmp_access",
                  0,
                  3,
                  [](TCfgPageModel& p) {
                      auto& page = static_cast<TCfgSNMPPage&>(p);
                      page.EditRow(1, {"127.0.0.9", "guests", 1});
                      page.ClearRow(0);
                  },
                  {{kAp + "1.10.1.2.1", "0.0.0.0"},
                   {kAp + "1.10.1.4.1", "3"},
                   {kAp + "1.10.1.2.2", "127.0.0.9"},
                   {kAp + "1.10.1.3.2", "guests"},
                   {kAp + "1.10.1.4.2", "1"}},
                  [](TCfgPageModel& p) {
                      auto& page = static_cast<TCfgSNMPPage&>(p);
                      ASSERT_EQ(page.RowCount(), 4);
                      EXPECT_EQ(page.Row(1), QStringList({"127.0.0.9", "guests", "Read"}));
                      // The community column is shown masked even though Row returns it in plain
                      // text.
                      EXPECT_EQ(page.DisplayCell(1, TCfgSNMPPage::colPassword), "******");
                      EXPECT_EQ(page.Row(0), QStringList({"0.0.0.0", "", "Disabled"}));
                  }},
        TEditCase{"ap_mac_access",
                  0,
                  4,
                  [](TCfgPageModel& p) {
                      auto& page = static_cast<TCfgMacPage&>(p);
                      // The device already holds two entries, so the added one becomes index 3 and
                      // the count becomes 3. Its address is stored as six octets and reloads in
                      // lower case.
                      page.AddEntry({true, "0A:BC:00:00:00:03", "lab"});
                      page.SetPosition(TCfgMacPage::fAccessOption, 1);
                  },
                  {{kAp + "1.14.0", "3"},
                   {kAp + "1.12.0", "1"},
                   {kAp + "1.15.1.2.3", "0x0abc00000003"},
                   {kAp + "1.15.1.3.3", "1"},
                   {kAp + "1.15.1.4.3", "lab"}},
                  [](TCfgPageModel& p) {
                      auto& page = static_cast<TCfgMacPage&>(p);
                      ASSERT_EQ(page.RowCount(), 3);
                      EXPECT_EQ(page.Row(2), QStringList({"Disable", "0a:bc:00:00:00:03", "lab"}));
                      EXPECT_EQ(page.Position(TCfgMacPage::fAccessOption), 1);
                  }},
        TEditCase{"ap_trap_servers",
                  0,
                  7,
                  [](TCfgPageModel& p) {
                      // Trap row 2 is index 3 in the OIDs; type 1 reloads as "Wireless".
                      static_cast<TCfgTrapPage&>(p).EditRow(2, {"127.0.0.10", 1});
                  },
                  {{kAp + "1.9.1.2.3", "127.0.0.10"}, {kAp + "1.9.1.3.3", "1"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(static_cast<TCfgTrapPage&>(p).Row(2),
                                QStringList({"127.0.0.10", "Wireless"}));
                  }},
        TEditCase{"bridge_filter",
                  2,
                  1,
                  [](TCfgPageModel& p) { p.SetChecked(TCfgFilterPage::fMulticast, true); },
                  {{kBridge + "3.12.0", "1"}, {kBridge + "3.5.0", "2"}},
                  [](TCfgPageModel& p) { EXPECT_TRUE(p.Checked(TCfgFilterPage::fMulticast)); }},
        TEditCase{
            "bridge_mode",
            2,
            3,
            [](TCfgPageModel& p) { p.SetText(TCfgBridgePage::fPeer, "0A:00:00:00:00:77"); },
            {{kBridge + "8.1", "0"}, {kBridge + "8.2", "0x0a0000000077"}, {kBridge + "8.3", "1"}},
            [](TCfgPageModel& p) {
                EXPECT_EQ(p.Text(TCfgBridgePage::fPeer), "0a:00:00:00:00:77");
                EXPECT_TRUE(p.Checked(TCfgBridgePage::fPointToPoint));
            }},
        TEditCase{"bridge_advanced",
                  2,
                  7,
                  [](TCfgPageModel& p) {
                      // The fragment threshold typed as 100 is stored and reloaded as 256, and
                      // NeverExpired is stored at 8.4.
                      p.SetText(TCfgBridgeAdvancedPage::fRtsThreshold, "1000");
                      p.SetText(TCfgBridgeAdvancedPage::fFragmentThreshold, "100");
                      p.SetChecked(TCfgBridgeAdvancedPage::fNeverExpired, true);
                  },
                  {{kBridge + "4.1.5.3.0", "1000"},
                   {kBridge + "4.1.5.12.0", "256"},
                   {kBridge + "8.4", "1"}},
                  [](TCfgPageModel& p) {
                      EXPECT_EQ(p.Text(TCfgBridgeAdvancedPage::fRtsThreshold), "1000");
                      EXPECT_EQ(p.Text(TCfgBridgeAdvancedPage::fFragmentThreshold), "256");
                      EXPECT_TRUE(p.Checked(TCfgBridgeAdvancedPage::fNeverExpired));
                  }},
        TEditCase{"bridge_snmp_access",
                  2,
                  5,
                  [](TCfgPageModel&
                         p) { static_cast<TCfgSNMPPage&>(p).EditRow(3, {"127.0.0.11", "ops", 2}); },
                  {{kBridge + "1.10.1.2.4", "127.0.0.11"}, {kBridge + "1.10.1.4.4", "2"}},
                  {}},
        TEditCase{"web_ethernet_fixed_addresses",
                  3,
                  3,
                  [](TCfgPageModel& p) {
                      // Auto-detect off makes the fixed address list the one in use. The idle time
                      // of 30 becomes 60 once LeaveIdleTime runs, and that is what is stored and
                      // reloaded.
                      auto& page = static_cast<TCfgWebEthernetPage&>(p);
                      page.SetChecked(TCfgWebEthernetPage::fAutoDetect, false);
                      page.EditRow(0, "0C:00:00:00:00:05");
                      page.SetChecked(TCfgWebEthernetPage::fIdleTimeSelect, true);
                      page.SetText(TCfgWebEthernetPage::fIdleTime, "30");
                      page.LeaveIdleTime();
                  },
                  {{kWeb + "5.1.0", "0"},
                   {kWeb + "5.2.0", "60"},
                   {kWeb + "5.5.0", "1"},
                   {kWeb + "5.4.1.2.1", "0x0c0000000005"}},
                  [](TCfgPageModel& p) {
                      auto& page = static_cast<TCfgWebEthernetPage&>(p);
                      EXPECT_TRUE(page.FixedAddressesShown());
                      EXPECT_EQ(page.Row(0), QStringList({"0c:00:00:00:00:05"}));
                      EXPECT_TRUE(page.Checked(TCfgWebEthernetPage::fIdleTimeSelect));
                      EXPECT_TRUE(page.State(TCfgWebEthernetPage::fIdleTime).Enabled);
                      EXPECT_EQ(page.Text(TCfgWebEthernetPage::fIdleTime), "60");
                  }},
        TEditCase{
            "web_trap_servers",
            3,
            6,
            [](TCfgPageModel& p) { static_cast<TCfgTrapPage&>(p).EditRow(0, {"127.0.0.12", 0}); },
            {{kWeb + "1.9.1.2.1", "127.0.0.12"}, {kWeb + "1.9.1.3.1", "0"}},
            {}}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return std::string(info.param.Name); });

// A key row written straight to the device and never typed into the page survives a store that
// changes the method and default key. The page does not overwrite key rows nobody edited.
TEST_F(ConfigDevsim, AKeyNobodyTypedStaysOnTheDevice) {
    TMibArray key = DeviceMibs(WepNewWriteMibs, ptLX310).mid(2, 1);
    key[0].Value = QByteArray::fromHex("0102030405");
    m_manager.SetMibs(Address(0), key);
    auto model = Dialog(0);
    model->LoadPage(6);
    model->Page(6)->SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wm40Bit);
    model->Page(6)->SetPosition(TCfgWepPage::fDefault, 3);
    model->StoreAllPages();
    EXPECT_EQ(Stored(0, kAp + "4.1.3.2.0"), "3");
    EXPECT_EQ(Stored(0, kAp + "4.1.12.1.2.1"), "0x0102030405");
}

// With the SSID variable gone, loading the wireless page fails with an error the dialog classes as
// a missing variable, and the page stays unloaded. Once dropped, the page is absent from the
// export, and the import and store cover the other seven pages.
TEST_F(ConfigDevsim, APageWhoseVariablesAreMissingIsDroppedAndTheRestGoesOn) {
    ASSERT_EQ(m_sim.Command("drop " + Address(0) + " " + kAp + "4.1.1.17.0"), "ok");
    auto model = Dialog(0);
    try {
        model->LoadPage(5);
        FAIL() << "loaded";
    } catch (const EError& e) {
        EXPECT_TRUE(TCfgDialogModel::IsOidNotFound(e.Message())) << e.Message().toStdString();
    }
    EXPECT_FALSE(model->PageLoaded(5));
    model->DropPage(5);
    QTemporaryDir dir;
    const QString path = dir.filePath("ap.cfg");
    model->WriteConfigFile(path, model->PlainLoader());
    TProfileFile file;
    file.Load(path);
    EXPECT_EQ(file.Sections(), QStringList({"IP", "Filter", "TFTP", "SNMP Access Ctrls",
                                            "Mac Access Ctrls", "WEP", "Trap Server", "Header"}));
    const QList<int> rest = {0, 1, 2, 3, 4, 6, 7};
    // All eight pages are asked for, but only pages whose sections the file holds are imported.
    EXPECT_EQ(model->ReadConfigFile(QList<bool>(8, true), path, model->PlainLoader()), rest);
    EXPECT_EQ(model->StoreAllPages(), rest);
}

// The store stops at the first page that fails and reports it as ECfgPageError naming page 5.
// Pages before it are written and cleared; the failing page stays modified until dropped.
TEST_F(ConfigDevsim, AStoreThatMeetsAMissingVariableNamesItsPage) {
    auto model = Dialog(0);
    model->LoadPage(0);
    model->LoadPage(5);
    ASSERT_EQ(m_sim.Command("drop " + Address(0) + " " + kAp + "4.1.1.21.0"), "ok");
    model->Page(0)->SetText(TCfgIPPage::fDefaultGateway, "127.0.0.9");
    model->Page(5)->SetText(TCfgWirelessPage::fName, "after");
    try {
        model->StoreAllPages();
        FAIL() << "stored";
    } catch (const ECfgPageError& e) {
        EXPECT_EQ(e.Page, 5);
        EXPECT_TRUE(TCfgDialogModel::IsOidNotFound(e.Message())) << e.Message().toStdString();
    }
    // The page before it is written; the failing one stays modified and unwritten.
    EXPECT_EQ(Stored(0, kAp + "1.4.0"), "127.0.0.9");
    EXPECT_FALSE(model->Page(0)->Modified());
    EXPECT_TRUE(model->Page(5)->Modified());
    EXPECT_EQ(Stored(0, kAp + "1.6.0"), m_sim.Devices()[0].Name);
    model->DropPage(5);
    EXPECT_FALSE(model->AnyModified());
}

// The check of every page runs before any write. A key box value refused on page 6 throws
// EInvalidParameter for page 6, nothing reaches the device, and page 0 keeps its Modified flag.
TEST_F(ConfigDevsim, AFailedCheckWritesNothing) {
    const std::map<QString, QString> before = DeviceValues(0);
    auto model = Dialog(0);
    for (int page : {0, 5, 6})
        model->LoadPage(page);
    model->Page(0)->SetText(TCfgIPPage::fDefaultGateway, "127.0.0.77");
    model->Page(5)->SetText(TCfgWirelessPage::fName, "never");
    model->Page(6)->SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wm40Bit);
    model->Page(6)->SetText(TCfgWepPage::KeyField(7), "AA");
    try {
        model->StoreAllPages();
        FAIL() << "stored";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Page, 6);
    }
    EXPECT_EQ(DeviceValues(0), before);
    EXPECT_TRUE(model->Page(0)->Modified());
}

TEST_F(ConfigDevsim, TheCheckTakesTheSsidOnlyOfAModifiedWirelessPage) {
    // A WEB in ad-hoc mode and a Bridge, both with an empty SSID; the AP never refuses.
    ASSERT_EQ(m_sim.Command("set " + Address(3) + " " + kWeb + "4.1.1.18.0 i 0"), "ok");
    // "s " with nothing after it sets each device's SSID to an empty string.
    for (int device : {2, 3, 0})
        ASSERT_EQ(m_sim.Command("set " + Address(device) + " " +
                                (device == 0   ? kAp
                                 : device == 2 ? kBridge
                                               : kWeb) +
                                "4.1.1.17.0 s "),
                  "ok");
    for (int device : {2, 3, 0}) {
        auto model = Dialog(device);
        const int wireless = model->FindPage("Wireless");
        model->LoadPage(0);
        model->Page(0)->SetText(TCfgIPPage::fDefaultGateway, "127.0.0.254");
        // SsidAccepted is true while the wireless page is not loaded.
        EXPECT_TRUE(model->SsidAccepted(wireless)); // not loaded: nothing to refuse
        EXPECT_NO_THROW(model->CheckPages());
        // Loaded by an export or an import, not edited: OK does not ask for an SSID the
        // operator never saw (leaving the tab still does).
        model->LoadPage(wireless);
        EXPECT_FALSE(model->Page(wireless)->Modified());
        EXPECT_NO_THROW(model->CheckPages());
        EXPECT_NO_THROW(model->CheckPages()) << device;
        // Once loaded, the empty SSID is refused on the Bridge and WEB and accepted on the AP.
        // CheckPages still passes because the page is unmodified.
        EXPECT_EQ(model->SsidAccepted(wireless), device == 0);
        // Edited: the store would write the SSID, so it is checked.
        model->Page(wireless)->SetText(TCfgWirelessPage::fName, "edited");
        if (device == 0) {
            EXPECT_NO_THROW(model->CheckPages());
            continue;
        }
        // After an edit, CheckPages throws for the wireless page with field key "SSID" and the
        // refusal text. Setting an SSID makes it accepted again.
        try {
            model->CheckPages();
            FAIL() << "accepted " << device;
        } catch (const EInvalidParameter& e) {
            EXPECT_EQ(e.Page, wireless);
            EXPECT_EQ(e.FieldKey, "SSID");
            EXPECT_EQ(e.Message(), TCfgWirelessPage::SsidRefusedText());
        }
        model->Page(wireless)->SetText(TCfgWirelessPage::fSsid, "adhoc-net");
        EXPECT_TRUE(model->SsidAccepted(wireless));
        EXPECT_NO_THROW(model->CheckPages());
    }
}

TEST_F(ConfigDevsim, AValueTheDeviceWouldRefuseStopsTheStoreBeforeTheFirstPage) {
    // The usual failure (a text too long for the device) on the sixth page of an import
    // leaves no page written.
    const std::map<QString, QString> before = DeviceValues(0);
    auto model = Dialog(0);
    QTemporaryDir dir;
    const QString path = dir.filePath("ap.cfg");
    // Exports, changes three sections of the file and reads it back, so the SSID arrives through
    // an import rather than an edit.
    model->WriteConfigFile(path, model->PlainLoader());
    TProfileFile file;
    file.Load(path);
    file.WriteString("IP", "Default Gateway", "127.0.0.66");
    file.WriteString("Filter", "IPX", "1");
    file.WriteString("Wireless", "SSID", QString(33, u's'));
    file.Save(path);
    model->ReadConfigFile(QList<bool>(8, true), path, model->PlainLoader());
    try {
        model->StoreAllPages();
        FAIL() << "stored";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Page, 5);
        EXPECT_EQ(e.FieldKey, "SSID");
    }
    // Page 5 was refused before the IP and Filter pages were written, so the device still matches
    // the first snapshot.
    EXPECT_EQ(DeviceValues(0), before);
}

// Three fixed addresses on the device, then a file with a count of 1. Only entries below the count
// are taken; rows 2 and 3 are cleared to zero even though the file also holds "Addr 2".
TEST_F(ConfigDevsim, AWebEthernetImportOfFewerAddressesClearsTheOthersOnTheDevice) {
    // The WEB holds three fixed client addresses (rows made as a store makes them).
    TMibRows rows;
    for (int row = 1; row <= 3; ++row) {
        TMibArray columns = DeviceMibs(WebClientAddressMibs, ptWEB);
        // Row n's address is hex text ending in n, e.g. row 3 gives "0a0000000003".
        columns[0].Value = QByteArray::fromHex("0a000000000" + QByteArray::number(row));
        rows.append(columns);
    }
    m_manager.SetTable(Address(3), rows, nullptr);
    ASSERT_EQ(StoredHex(3, kWeb + "5.4.1.2.3"), "0x0a0000000003");
    auto model = Dialog(3);
    const int ethernet = model->FindPage("Ethernet");
    TProfileFile file;
    file.SetData("[Header]\nDevice=WEB\n[Ethernet]\nAuto Detect=0\nCount=1\n"
                 "[WEP]\nAddr 0=0c:00:00:00:00:01\nAddr 2=0c:00:00:00:00:99\n");
    // Only the Ethernet page is chosen, so the store writes that page alone.
    QList<bool> chosen(model->PageCount(), false);
    chosen[ethernet] = true;
    model->ImportPages(file, chosen, model->PlainLoader());
    EXPECT_EQ(model->StoreAllPages(), QList<int>({ethernet}));
    EXPECT_EQ(StoredHex(3, kWeb + "5.4.1.2.1"), "0x0c0000000001");
    // Past the file's count: cleared, whatever the file holds beyond it.
    EXPECT_EQ(StoredHex(3, kWeb + "5.4.1.2.2"), "0x000000000000");
    EXPECT_EQ(StoredHex(3, kWeb + "5.4.1.2.3"), "0x000000000000");
    EXPECT_EQ(Stored(3, kWeb + "5.1.0"), "0"); // fixed addresses in use
}

// A silent device makes the first load fail with the manager's timeout text. IsOidNotFound does
// not count this as a missing variable, and the page stays unloaded.
TEST_F(ConfigDevsim, ATimeOutOnTheFirstLoadIsNoMissingVariable) {
    auto model = Dialog(2);
    ASSERT_EQ(m_sim.Command("silent " + Address(2)), "ok");
    try {
        model->LoadPage(0);
        FAIL() << "loaded";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), TOidManager::kTimeoutText);
        EXPECT_FALSE(TCfgDialogModel::IsOidNotFound(e.Message()));
    }
    EXPECT_FALSE(model->PageLoaded(0));
}

// Loads four trap rows from the Bridge and edits one. The store reports progress 0 twice and
// writes the edited row, and a second page reloads it.
TEST_F(ConfigDevsim, ATablePageWalksItsRowsAndWritesThemInGroupsOfFive) {
    TTestTrapPage page(Device(2));
    page.SetManager(&m_manager);
    page.LoadFromDevice();
    ASSERT_EQ(page.RowCount(), 4);
    EXPECT_EQ(page.Row(1), QStringList({"0.0.0.0", "Ethernet"}));
    QList<int> progress;
    page.Progress = [&progress](int step) { progress.append(step); };
    page.SetRow(1, {"127.0.0.9", "Wireless"});
    page.StoreToDevice();
    EXPECT_EQ(progress, QList<int>({0, 0})); // started, one group written
    EXPECT_EQ(Stored(2, kBridge + "1.9.1.2.2"), "127.0.0.9");
    EXPECT_EQ(Stored(2, kBridge + "1.9.1.3.2"), "1");
    TTestTrapPage again(Device(2));
    again.SetManager(&m_manager);
    again.LoadFromDevice();
    EXPECT_EQ(again.Row(1), QStringList({"127.0.0.9", "Wireless"}));
}

// A list of 5 entries reads without a panel; 6 entries show it. Hidden reports are stored negated,
// so one list records both visibility and position.
TEST_F(ConfigDevsim, AMacListLoadShowsThePanelFromSixEntries) {
    for (int entries : {5, 6}) {
        ASSERT_EQ(m_sim.Command(QStringLiteral("macs %1 %2").arg(Address(0)).arg(entries)), "ok");
        TCfgMacPage page(Device(0));
        page.SetManager(&m_manager);
        QList<TCfgProgress> panel;
        page.OnProgress = [&panel](const TCfgProgress& p) { panel.append(p); };
        page.LoadFromDevice();
        ASSERT_EQ(page.RowCount(), entries);
        EXPECT_EQ(page.Cell(entries - 1, TCfgMacPage::colIdentification),
                  QStringLiteral("station %1").arg(entries));
        if (entries == 5) {
            EXPECT_TRUE(panel.isEmpty());
            continue;
        }
        QList<int> positions;
        for (const TCfgProgress& p : panel) {
            EXPECT_EQ(p.Text, "Reading the MAC Access List ... ");
            EXPECT_EQ(p.Maximum, 6);
            positions.append(p.Visible ? p.Position : -p.Position);
        }
        // Shown at 0, the walk's start and each row index read, then hidden at the maximum.
        EXPECT_EQ(positions, QList<int>({0, 0, 1, 2, 3, 4, 5, 6, -6}));
        EXPECT_FALSE(page.ProgressPanel().Visible);
    }
}

// Shrinking from 12 entries to 2 stores a count of 2 but leaves rows beyond it on the device. A
// reload walks only up to the count: indices 0, 1, 2, and none at all for a count of 0.
TEST_F(ConfigDevsim, AfterAShrinkTheEntriesBeyondTheCountStayOnTheDeviceButAreNotShown) {
    ASSERT_EQ(m_sim.Command("macs " + Address(0) + " 12"), "ok");
    TCfgMacPage page(Device(0));
    page.SetManager(&m_manager);
    page.LoadFromDevice();
    ASSERT_EQ(page.RowCount(), 12);
    // Deletes from the end until two rows remain.
    while (page.RowCount() > 2)
        page.DeleteEntry(page.RowCount() - 1);
    page.StoreToDevice();
    EXPECT_EQ(Stored(0, kAp + "1.14.0"), "2");
    EXPECT_EQ(Stored(0, kAp + "1.15.1.4.12"), "station 12"); // still on the device

    TCfgMacPage again(Device(0));
    again.SetManager(&m_manager);
    QList<int> walk;
    again.Progress = [&walk](int index) { walk.append(index); };
    again.LoadFromDevice();
    EXPECT_EQ(again.RowCount(), 2);
    EXPECT_EQ(again.Cell(1, TCfgMacPage::colIdentification), "station 2");
    EXPECT_EQ(walk, QList<int>({0, 1, 2})); // the walk stops at the count
    // A count of 0 reads no row at all.
    ASSERT_EQ(m_sim.Command("set " + Address(0) + " " + kAp + "1.14.0 i 0"), "ok");
    walk.clear();
    again.LoadFromDevice();
    EXPECT_EQ(again.RowCount(), 0);
    EXPECT_TRUE(walk.isEmpty());
}

// Parameter: simulator device index.
class ConfigRoundTrip : public ConfigDevsim, public ::testing::WithParamInterface<int> {};

// Exports, changes every page and checks the device now differs. It then imports the export and
// stores, and the device must match the first snapshot again.
TEST_P(ConfigRoundTrip, ExportThenImportBringsTheDeviceBack) {
    const int device = GetParam();
    const std::map<QString, QString> before = DeviceValues(device);
    QTemporaryDir dir;
    const QString path = dir.filePath("device.cfg");
    {
        // The export and the edits use separate dialogs, so the export reflects the untouched
        // device.
        auto model = Dialog(device);
        model->WriteConfigFile(path, model->PlainLoader());
    }
    {
        // Change what the file holds, on every page the device has.
        auto model = Dialog(device);
        // Loads every active page first, so the store writes each page edited below.
        for (int page = 0; page < model->PageCount(); ++page)
            if (model->PageActive(page))
                model->LoadPage(page);
        const int wireless = PageOf(*model, "Wireless");
        model->Page(0)->SetText(TCfgIPPage::fDefaultGateway, "127.0.0.200");
        model->Page(wireless)->SetText(TCfgWirelessPage::fName, "changed");
        model->Page(wireless)->SetText(TCfgWirelessPage::fSsid, "changed");
        model->Page(wireless)->SetPosition(TCfgWirelessPage::fTxRate, 1);
        model->Page(PageOf(*model, "WEP"))->SetPosition(TCfgWepPage::fMethod, 0);
        model->Page(PageOf(*model, "Filter"))->SetChecked(TCfgFilterPage::fNetBEUI, true);
        auto* snmp = static_cast<TCfgSNMPPage*>(model->Page(PageOf(*model, "SNMP Access Ctrls")));
        snmp->EditRow(2, {"127.0.0.77", "changed", 1});
        snmp->ClearRow(0);
        static_cast<TCfgTrapPage*>(model->Page(PageOf(*model, "Trap Server")))
            ->EditRow(1, {"127.0.0.78", 1});
        // Pages only some kinds have are looked up and skipped when FindPage returns a negative
        // index.
        if (const int tftp = PageOf(*model, "TFTP"); tftp >= 0)
            model->Page(tftp)->SetText(TCfgTftpPage::fTimeOut, "60");
        // Also requires the page to be active, which it is not on device 4.
        if (const int mac = PageOf(*model, "Mac Access Ctrls");
            mac >= 0 && model->PageActive(mac)) {
            auto* macs = static_cast<TCfgMacPage*>(model->Page(mac));
            macs->DeleteEntry(0);
            macs->AddEntry({true, "0C:00:00:00:00:01", "new"});
            macs->SetPosition(TCfgMacPage::fAccessOption, 2);
        }
        if (const int bridge = PageOf(*model, "Bridge"); bridge >= 0) {
            model->Page(bridge)->SetText(TCfgBridgePage::fPeer, "0c:00:00:00:00:02");
            model->Page(PageOf(*model, "Advanced"))
                ->SetText(TCfgBridgeAdvancedPage::fRtsThreshold, "500");
        }
        if (const int ethernet = PageOf(*model, "Ethernet"); ethernet >= 0) {
            auto* page = static_cast<TCfgWebEthernetPage*>(model->Page(ethernet));
            // (With auto detect on, as exported, a store leaves the fixed list alone.)
            page->SetChecked(TCfgWebEthernetPage::fAutoDetect, false);
            page->SetChecked(TCfgWebEthernetPage::fIdleTimeSelect, true);
        }
        model->StoreAllPages();
        // Makes sure the import has something to restore; otherwise an equal snapshot would prove
        // nothing.
        ASSERT_NE(DeviceValues(device), before);
    }
    auto model = Dialog(device);
    QList<int> active;
    for (int page = 0; page < model->PageCount(); ++page)
        if (model->PageActive(page))
            active.append(page);
    // The import must cover exactly the active pages, and the store must write exactly those
    // pages.
    const QList<int> imported =
        model->ReadConfigFile(QList<bool>(model->PageCount(), true), path, model->PlainLoader());
    EXPECT_EQ(imported, active);
    EXPECT_EQ(model->StoreAllPages(), imported);
    EXPECT_EQ(DeviceValues(device), before);
}

// Indexed by device number. Slot 1 is empty because device 1 is not among the instantiated values.
std::string KindName(const ::testing::TestParamInfo<int>& info) {
    static const char* const names[] = {"ap", "", "bridge", "web", "ap_no_features"};
    return names[info.param];
}

INSTANTIATE_TEST_SUITE_P(Kinds, ConfigRoundTrip, ::testing::Values(0, 2, 3, 4), KindName);

// ---- what goes out on the wire -----------------------------------------------------------

// An agent that answers every read with a plausible value for the variable and records
// every request.
TestSupport::FakeAgent::Handler RecordingDevice(const TCfgDialogModel& model) {
    // Gives each variable any page reads a default value. Byte arrays become octet variables, and
    // other values become text typed by MibType: IP address, integer, otherwise octet string.
    std::map<QString, TSnmpVariable> values;
    for (int i = 0; i < model.PageCount(); ++i)
        for (const TMibArray& mibs : model.Page(i)->ReadArrays())
            for (const TMib& mib : mibs) {
                const QVariant value = DefaultValue(mib);
                values[mib.Oid] =
                    value.typeId() == QMetaType::QByteArray
                        ? TSnmpVariable::Bytes(mib.Oid, value.toByteArray())
                        : TSnmpVariable::Text(mib.Oid,
                                              mib.MibType == mibIpAddress ? snmpIpAddress
                                              : mib.MibType == mibInteger ? snmpInteger
                                                                          : snmpOctetString,
                                              value.toString());
            }
    // Echoes each request and replaces the values of GetRequest variables it knows. Sets are
    // answered as sent, and the agent records every request. The map is captured by copy, so the
    // handler does not depend on the local map.
    return [values](const TSnmpMessage& request) {
        TestSupport::FakeReply reply;
        reply.Message = TestSupport::FakeAgent::ResponseTo(request);
        if (request.PduType == pduGetRequest)
            for (TSnmpVariable& v : reply.Message.Variables) {
                const auto it = values.find(v.Oid);
                if (it != values.end())
                    v = it->second;
            }
        return std::vector<TestSupport::FakeReply>{reply};
    };
}

// One MAC list size and what its store should send.
struct TMacStoreCase {
    int Entries;
    std::vector<size_t> TableRequests; // variables per SetRequest of the rows
    // Expected panel maximum: in these cases, the number of row requests minus one.
    int PanelMaximum;                  // -1: no panel
};

class ConfigWireMacStore : public ::testing::TestWithParam<TMacStoreCase> {};

// Each row is three variables and rows go five per request: 5 entries give 15; 12 entries give 15,
// 15 and 6. Then the count and the access option follow as one-variable requests.
TEST_P(ConfigWireMacStore, RowsGoFivePerRequestThenCountThenOption) {
    const TMacStoreCase& c = GetParam();
    TOidManager::InitPseudoTypes();
    TestSupport::FakeAgent agent(TestSupport::FakeAgent::Echo());
    TOidManager manager;
    manager.AgentPort = agent.Port();
    manager.Open();
    // Builds a host without identifying a device, and loads an empty list with option 0, so every
    // entry stored comes from AddEntry.
    TCfgMacPage page(Host(ptLX310, kAllFeatures, "ap", "127.0.0.1"));
    page.SetManager(&manager);
    Load(page, {{"Count", "0"}, {"Option", "0"}});
    // Entries alternate the flag, and the last address octet is k in two hex digits, e.g. k = 12
    // gives "00:00:00:00:00:0c".
    for (int k = 1; k <= c.Entries; ++k)
        page.AddEntry({k % 2 == 0,
                       QStringLiteral("00:00:00:00:00:%1").arg(k, 2, 16, QLatin1Char('0')),
                       QStringLiteral("e%1").arg(k)});
    page.SetPosition(TCfgMacPage::fAccessOption, 2);
    QList<TCfgProgress> panel;
    page.OnProgress = [&panel](const TCfgProgress& p) { panel.append(p); };
    page.StoreToDevice();
    EXPECT_FALSE(page.Modified());

    const std::vector<TSnmpMessage> sent = agent.Received();
    // Row requests, then the count, then the option, and nothing else.
    ASSERT_EQ(sent.size(), c.TableRequests.size() + 2);
    for (size_t i = 0; i < c.TableRequests.size(); ++i) {
        EXPECT_EQ(sent[i].PduType, pduSetRequest);
        EXPECT_EQ(sent[i].Variables.size(), c.TableRequests[i]) << i;
    }
    if (!c.TableRequests.empty()) {
        // Row k goes to the column OIDs with index k.
        EXPECT_EQ(sent[0].Variables[0].Oid, kAp + "1.15.1.2.1");
        // Column 4 at index Entries is the last variable of the last row request.
        EXPECT_EQ(sent[c.TableRequests.size() - 1].Variables.back().Oid,
                  kAp + QStringLiteral("1.15.1.4.%1").arg(c.Entries));
    }
    const TSnmpMessage& count = sent[sent.size() - 2];
    ASSERT_EQ(count.Variables.size(), 1u);
    EXPECT_EQ(count.Variables[0].Oid, kAp + "1.14.0");
    EXPECT_EQ(count.Variables[0].ValueText, QString::number(c.Entries));
    const TSnmpMessage& option = sent.back();
    ASSERT_EQ(option.Variables.size(), 1u);
    EXPECT_EQ(option.Variables[0].Oid, kAp + "1.12.0");
    EXPECT_EQ(option.Variables[0].ValueText, "2");

    if (c.PanelMaximum < 0) {
        EXPECT_TRUE(panel.isEmpty());
        return;
    }
    ASSERT_FALSE(panel.isEmpty());
    EXPECT_EQ(panel.first().Text, "Updating the MAC Access List ... ");
    EXPECT_EQ(panel.first().Maximum, c.PanelMaximum);
    EXPECT_FALSE(panel.last().Visible);
    EXPECT_EQ(panel.last().Position, c.PanelMaximum);
}

INSTANTIATE_TEST_SUITE_P(Counts, ConfigWireMacStore,
                         ::testing::Values(TMacStoreCase{0, {}, -1}, TMacStoreCase{5, {15}, -1},
                                           TMacStoreCase{6, {15, 3}, 1},
                                           TMacStoreCase{12, {15, 15, 6}, 2}),
                         [](const ::testing::TestParamInfo<TMacStoreCase>& info) {
                             return "entries_" + std::to_string(info.param.Entries);
                         });

// The agent records everything sent, so the test counts requests: loading three pages takes four
// reads.
TEST(ConfigWire, OnlyModifiedPagesAreWrittenAndASecondVisitSendsNothing) {
    TOidManager::InitPseudoTypes();
    const TDeviceInfo host = Host(ptLX310, kAllFeatures, "ap", "127.0.0.1");
    TCfgDialogModel model(ApCfgDialog(), host);
    TestSupport::FakeAgent agent(RecordingDevice(model));
    TOidManager manager;
    manager.AgentPort = agent.Port();
    manager.Open();
    model.SetManager(&manager);

    for (int page : {0, 5, 6})
        model.LoadPage(page);
    const size_t reads = agent.Received().size();
    EXPECT_EQ(reads, 4u); // IP; channel list and wireless; WEP
    // Loading a page already loaded sends nothing.
    model.LoadPage(5);
    EXPECT_EQ(agent.Received().size(), reads);

    // Nothing is modified, so a store writes no page and sends nothing.
    EXPECT_TRUE(model.StoreAllPages().isEmpty());
    EXPECT_EQ(agent.Received().size(), reads);

    // After editing the SSID, one SetRequest is sent. It carries exactly the AP
    // wireless-with-aging write list, in that order, with the new SSID.
    model.Page(5)->SetText(TCfgWirelessPage::fSsid, "edited");
    EXPECT_EQ(model.StoreAllPages(), QList<int>({5}));
    const std::vector<TSnmpMessage> all = agent.Received();
    ASSERT_EQ(all.size(), reads + 1);
    const TSnmpMessage& set = all.back();
    EXPECT_EQ(set.PduType, pduSetRequest);
    QStringList oids;
    for (const TSnmpVariable& v : set.Variables)
        oids << v.Oid;
    QStringList expected;
    for (const TMib& mib : DeviceMibs(ApWirelessAgingWriteMibs, ptLX310))
        expected << mib.Oid;
    EXPECT_EQ(oids, expected);
    ASSERT_NE(set.ItemByOid(kAp + "4.1.1.17.0"), nullptr);
    EXPECT_EQ(set.ItemByOid(kAp + "4.1.1.17.0")->ValueText, "edited");
}

} // namespace
