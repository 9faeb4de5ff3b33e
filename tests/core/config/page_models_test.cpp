// The IP, Wireless and Encryption page models without a device: what a load shows, what a
// store would send, what the file gets and what an import does.

#include "config_test_support.h"

#include "core/config/cfg_ip_page.h"
#include "core/config/cfg_placeholder_page.h"
#include "core/config/cfg_wep_page.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/profile_file.h"
#include "core/config/wep_keys.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

// Builds a profile from raw file text, so a test can give section and key names spelled exactly as
// a file would hold them.
TProfileFile FileOf(const char* text) {
    TProfileFile file;
    file.SetData(QByteArray(text));
    return file;
}

// Upper-case hex of the bytes, the form in which the key vectors below are written.
QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex().toUpper());
}

// ---- IP -------------------------------------------------------------------------------

TEST(CfgIPPage, WithoutDhcpFeatureTheBoxIsHiddenAndNeverReadWrittenOrImported) {
    // Feature mask 0 leaves out the DHCP client.
    TCfgIPPage page(Host(ptLX310, 0));
    EXPECT_FALSE(page.State(TCfgIPPage::fDhcp).Visible);
    // Without the box, the first read array asks for three variables, the addresses alone.
    EXPECT_EQ(page.ReadArrays().at(0).size(), 3);
    Load(page);
    // The file says DHCP=1, yet the box stays unchecked and the addresses stay shown, because the
    // page has no box to set.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[IP]\nDHCP=1\nIP Address=10.1.1.1\n"
                                           "Subnet Mask=255.255.0.0\nDefault Gateway=10.1.0.1\n")));
    EXPECT_FALSE(page.Checked(TCfgIPPage::fDhcp));
    EXPECT_FALSE(page.AddressesHidden());
    // Three variables are written, none of them for DHCP.
    const TMibArray write = page.BuildWriteArray();
    ASSERT_EQ(write.size(), 3);
    EXPECT_EQ(ValueText(write, "IP Address"), "10.1.1.1");
    // The box's state is still exported, as it always was.
    TProfileFile out;
    page.ExportToFile(out);
    // The export writes "0" for the hidden, unchecked box.
    EXPECT_EQ(out.ReadString("IP", "DHCP", "<none>"), "0");
}

TEST(CfgIPPage, DhcpValueTwoShowsCheckedHidesTheAddressesAndIsWrittenAsOne) {
    TCfgIPPage page(Host(ptLX310, ftDhcpClient));
    QSignalSpy modified(&page, &TCfgPageModel::PageModified);
    // The device answers 2 for the DHCP variable. The load shows the box checked and hides the
    // addresses, without marking the page modified or emitting the signal.
    Load(page, {{"DHCP Client", "2"}});
    EXPECT_TRUE(page.Checked(TCfgIPPage::fDhcp));
    EXPECT_TRUE(page.AddressesHidden());
    EXPECT_FALSE(page.Modified());
    EXPECT_EQ(modified.count(), 0);
    // Editing one field marks the page and emits PageModified exactly once.
    page.SetText(TCfgIPPage::fDefaultGateway, "10.0.0.254");
    EXPECT_TRUE(page.Modified());
    EXPECT_EQ(modified.count(), 1);
    const TMibArray write = page.BuildWriteArray();
    // Four variables are written: the DHCP state, sent as 1, and the three addresses.
    ASSERT_EQ(write.size(), 4);
    EXPECT_EQ(ValueText(write, "DHCP Client"), "1");
    // The addresses are written also while DHCP is on.
    EXPECT_EQ(ValueText(write, "IP Address"), "10.0.0.5");
    EXPECT_EQ(ValueText(write, "Default Gateway"), "10.0.0.254");
    // Unchecking the box shows the addresses again.
    page.SetChecked(TCfgIPPage::fDhcp, false);
    EXPECT_FALSE(page.AddressesHidden());
}

TEST(CfgIPPage, ImportWithoutDhcpKeyChecksDhcpAndWithoutSectionChangesNothing) {
    // A Bridge that has the DHCP client feature.
    TCfgIPPage page(Host(ptBridge, ftDhcpClient));
    Load(page);
    // A file without an IP section makes the import return false and leaves the page as loaded.
    EXPECT_FALSE(page.ImportFromFile(FileOf("[Wireless]\nSSID=x\n")));
    EXPECT_FALSE(page.Modified());
    EXPECT_EQ(page.Text(TCfgIPPage::fIpAddress), "10.0.0.5");
    // Section and key names match regardless of case. A missing DHCP key counts as checked, and a
    // missing mask is read as 0.0.0.0.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[ip]\nip address=10.9.9.9\n")));
    EXPECT_TRUE(page.Modified());
    EXPECT_TRUE(page.Checked(TCfgIPPage::fDhcp));
    EXPECT_TRUE(page.AddressesHidden());
    EXPECT_EQ(page.Text(TCfgIPPage::fIpAddress), "10.9.9.9");
    EXPECT_EQ(page.Text(TCfgIPPage::fSubnetMask), "0.0.0.0");
}

TEST(CfgIPPage, ABadAddressInAFileEndsTheImportWithoutAChange) {
    TCfgIPPage page(Host(ptBridge, ftDhcpClient));
    Load(page);
    // "10.0.0" is not a full address, so the whole import throws, and even DHCP=0 is not applied.
    EXPECT_THROW(page.ImportFromFile(FileOf("[IP]\nDHCP=0\nIP Address=10.0.0\n")), EConvertError);
    EXPECT_FALSE(page.Modified());
    EXPECT_FALSE(page.Checked(TCfgIPPage::fDhcp));
    EXPECT_EQ(page.Text(TCfgIPPage::fIpAddress), "10.0.0.5");
}

// One row of the check table. RefusedField is the field key that the thrown error must name.
struct TIpCheckCase {
    const char* Name;
    bool Dhcp;
    const char* Ip;
    const char* Mask;
    const char* Gateway;
    const char* RefusedField; // nullptr: accepted
};

class CfgIPPageCheck : public ::testing::TestWithParam<TIpCheckCase> {};

TEST_P(CfgIPPageCheck, RefusesWhatTheDeviceCouldNotUse) {
    const TIpCheckCase& c = GetParam();
    TCfgIPPage page(Host(ptLX310, ftDhcpClient));
    Load(page);
    // The fields are set directly after a load, so Check sees exactly these four values.
    page.SetChecked(TCfgIPPage::fDhcp, c.Dhcp);
    page.SetText(TCfgIPPage::fIpAddress, c.Ip);
    page.SetText(TCfgIPPage::fSubnetMask, c.Mask);
    page.SetText(TCfgIPPage::fDefaultGateway, c.Gateway);
    if (!c.RefusedField) {
        EXPECT_NO_THROW(page.Check());
        return;
    }
    // Only EInvalidParameter is caught; any other exception escapes, and gtest reports the test as
    // failed.
    try {
        page.Check();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.FieldKey, QString::fromLatin1(c.RefusedField)) << e.Message().toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CfgIPPageCheck,
    ::testing::Values(
        TIpCheckCase{"good", false, "10.0.0.1", "255.255.255.0", "10.0.0.254", nullptr},
        TIpCheckCase{"no_gateway", false, "10.0.0.1", "255.255.255.0", "0.0.0.0", nullptr},
        TIpCheckCase{"host_mask", false, "10.0.0.1", "255.255.255.255", "0.0.0.0", nullptr},
        TIpCheckCase{"zero_address", false, "0.0.0.0", "255.0.0.0", "0.0.0.0", "IP Address"},
        TIpCheckCase{"holey_mask", false, "10.0.0.1", "255.0.255.0", "0.0.0.0", "Subnet Mask"},
        TIpCheckCase{"zero_mask", false, "10.0.0.1", "0.0.0.0", "0.0.0.0", "Subnet Mask"},
        TIpCheckCase{"half_typed", false, "10.0.0", "255.0.0.0", "0.0.0.0", "IP Address"},
        TIpCheckCase{"out_of_range", true, "10.0.0.1", "255.0.0.0", "10.0.0.256",
                     "Default Gateway"},
        TIpCheckCase{"dhcp_takes_any", true, "0.0.0.0", "0.0.0.0", "0.0.0.0", nullptr}),
    [](const ::testing::TestParamInfo<TIpCheckCase>& info) {
        // Each case's name becomes its test name, so a failure names its row.
        return std::string(info.param.Name);
    });

TEST(CfgIPPage, ContiguousMasks) {
    // A contiguous mask is a run of ones from the top bit followed only by zeros. 0xFF00FF00 has a
    // gap, and 0x00FFFFFF starts with zeros.
    EXPECT_TRUE(IsContiguousMask(0xFFFFFF00u));
    EXPECT_TRUE(IsContiguousMask(0xFFFFFFFFu));
    EXPECT_TRUE(IsContiguousMask(0x80000000u));
    EXPECT_FALSE(IsContiguousMask(0xFF00FF00u));
    EXPECT_FALSE(IsContiguousMask(0x00FFFFFFu));
}

// ---- Wireless -------------------------------------------------------------------------

struct TChannelCase {
    // List is the channel list the device reports and Value its channel number variable; Items and
    // Position are what the page should show.
    const char* Name;
    TCfgWirelessPage::TVariant Variant;
    const char* List;
    const char* Value;
    QStringList Items;
    int Position;
};

class CfgWirelessChannel : public ::testing::TestWithParam<TChannelCase> {};

TEST_P(CfgWirelessChannel, ItemsComeFromTheChannelListAndTheValueIsTheItemPosition) {
    const TChannelCase& c = GetParam();
    std::unique_ptr<TCfgWirelessPage> page;
    if (c.Variant == TCfgWirelessPage::wlAP)
        page = std::make_unique<TCfgAPWirelessPage>(Host(ptLX310, kAllFeatures));
    else
        page = std::make_unique<TCfgBridgeWirelessPage>(Host(ptBridge, 0x1A0));
    // Only the two channel variables are overridden; the rest come from the load helper.
    Load(*page, {{"Channel List", c.List}, {"Channel Number", c.Value}});
    EXPECT_EQ(page->State(TCfgWirelessPage::fChannel).Items, c.Items);
    EXPECT_EQ(page->Position(TCfgWirelessPage::fChannel), c.Position);
    // What the store writes is the item's position (counted from 1 on the Bridge).
    page->SetText(TCfgWirelessPage::fName, "edited");
    // On the AP, Auto is position 0, so the position is written as it is. A Bridge has no Auto and
    // adds 1, so bridge_7ff writes position 5 as 6. An empty list writes 0.
    const int expected =
        c.Items.isEmpty() ? 0 : c.Position + (c.Variant == TCfgWirelessPage::wlAP ? 0 : 1);
    EXPECT_EQ(ValueText(page->BuildWriteArray(), "Channel Number"), QString::number(expected));
}

// Item texts for channels 1 to 11.
const QStringList kEleven = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};

// 2047 sets bits 0 to 10 and gives channels 1 to 11, and 12 sets bits 2 and 3 and gives 3 and 4.
// 73729 sets bits 0, 13 and 16, and only channels 1 and 14 appear. A value that is not in the
// list, such as 13, falls back to position 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgWirelessChannel,
    ::testing::Values(
        TChannelCase{"ap_7ff", TCfgWirelessPage::wlAP, "2047", "6", QStringList{"Auto"} + kEleven,
                     6},
        TChannelCase{"bridge_7ff", TCfgWirelessPage::wlBridge, "2047", "6", kEleven, 5},
        TChannelCase{"ap_auto", TCfgWirelessPage::wlAP, "2047", "0", QStringList{"Auto"} + kEleven,
                     0},
        TChannelCase{"ap_unknown_value", TCfgWirelessPage::wlAP, "2047", "13",
                     QStringList{"Auto"} + kEleven, 0},
        // A list that starts above channel 1: the position, not the channel, goes on the wire.
        TChannelCase{"ap_from_3", TCfgWirelessPage::wlAP, "12", "1", {"Auto", "3", "4"}, 1},
        TChannelCase{"high_bits_ignored", TCfgWirelessPage::wlBridge, "73729", "2", {"1", "14"}, 1},
        TChannelCase{"bridge_empty", TCfgWirelessPage::wlBridge, "0", "3", {}, 0}),
    [](const ::testing::TestParamInfo<TChannelCase>& info) {
        return std::string(info.param.Name);
    });

TEST(CfgWirelessPage, BasicRatesAreReadFromOneVariableAndWrittenToTwo) {
    TCfgAPWirelessPage page(Host(ptLX310, 0));
    // The variable holds four raw bytes; a first byte of 3 shows as position 0.
    Load(page, {{"Basic Rates", QByteArray("\x03\x00\x00\x00", 4)}});
    EXPECT_EQ(page.Position(TCfgWirelessPage::fBasicRate), 0);
    // Choosing position 1 writes 15 into both rate variables.
    page.SetPosition(TCfgWirelessPage::fBasicRate, 1);
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(write.size(), 7); // no aging timer without $80
    EXPECT_EQ(ValueText(write, "Basic Rates1"), "15");
    EXPECT_EQ(ValueText(write, "Basic Rates2"), "15");
    EXPECT_EQ(ValueText(write, "Aging Timer"), "<absent>");
    EXPECT_FALSE(page.State(TCfgWirelessPage::fAgingTimer).Visible);
}

struct TAgingCase {
    const char* Typed;
    const char* Written;
};

class CfgWirelessAging : public ::testing::TestWithParam<TAgingCase> {};

TEST_P(CfgWirelessAging, IsClampedTo600Through65535) {
    // ftAgingTimer gives the page its timer field.
    TCfgAPWirelessPage page(Host(ptLX310, ftAgingTimer));
    Load(page);
    page.SetText(TCfgWirelessPage::fAgingTimer, GetParam().Typed);
    // Marks the page, so that the store builds its write array.
    page.SetModified(true);
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Aging Timer"), GetParam().Written);
}

// Values below 600 and a blank become 600, values above 65535 become 65535, spaces around a number
// are dropped, and both bounds are kept as they are.
INSTANTIATE_TEST_SUITE_P(Cases, CfgWirelessAging,
                         ::testing::Values(TAgingCase{"30", "600"}, TAgingCase{"70000", "65535"},
                                           TAgingCase{"", "600"}, TAgingCase{" 1200 ", "1200"},
                                           TAgingCase{"600", "600"}, TAgingCase{"65535", "65535"}));

TEST(CfgWirelessPage, AnAgingTimerThatIsNoNumberIsRefusedAndNotExported) {
    TCfgAPWirelessPage page(Host(ptLX310, ftAgingTimer));
    Load(page);
    // "6 0" has a space inside the number, not only around it, so the store refuses it as an
    // invalid field and the export refuses it as a conversion error.
    page.SetText(TCfgWirelessPage::fAgingTimer, "6 0");
    EXPECT_THROW(page.BuildWriteArray(), EInvalidParameter);
    TProfileFile file;
    EXPECT_THROW(page.ExportToFile(file), EConvertError);
}

struct TImportPositionCase {
    const char* Key;
    const char* Value;
    int Field;
    int Position;
};

class CfgWirelessImport : public ::testing::TestWithParam<TImportPositionCase> {};

TEST_P(CfgWirelessImport, PositionsAreKeptWithinTheItems) {
    const TImportPositionCase& c = GetParam();
    TCfgAPWirelessPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    TProfileFile file;
    // The file holds only this one key; the import keeps the position within the field's items.
    file.WriteString("Wireless", c.Key, c.Value);
    ASSERT_TRUE(page.ImportFromFile(file));
    EXPECT_EQ(page.Position(c.Field), c.Position);
}

// Tx Rate 9 is lowered to 5 and -1 is raised to 0. Channel 50 becomes 11, the last of Auto plus
// eleven channels. "0x1" is read as hex 1, and SecureSSID 7 becomes 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgWirelessImport,
    ::testing::Values(TImportPositionCase{"Tx Rate", "9", TCfgWirelessPage::fTxRate, 5},
                      TImportPositionCase{"Tx Rate", "-1", TCfgWirelessPage::fTxRate, 0},
                      TImportPositionCase{"Tx Rate", "3", TCfgWirelessPage::fTxRate, 3},
                      TImportPositionCase{"Channel", "50", TCfgWirelessPage::fChannel, 11},
                      TImportPositionCase{"Basic Rate", "0x1", TCfgWirelessPage::fBasicRate, 1},
                      TImportPositionCase{"SecureSSID", "7", TCfgWirelessPage::fSecureSsid, 1}));

// A position that is no number is refused (a default would go to the device), as every number
// of a file is (device_pages_test).
TEST(CfgWirelessPage, APositionThatIsNoNumberRefusesTheImport) {
    TCfgAPWirelessPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // SSID=new comes first in the file but is not applied either: the bad key throws before
    // anything changes, so the SSID stays the loaded "lab".
    try {
        page.ImportFromFile(FileOf("[Wireless]\nSSID=new\nSecureSSID=x\n"));
        FAIL() << "imported";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message(), "[Wireless] SecureSSID: \"x\" is not a number");
    }
    EXPECT_EQ(page.Text(TCfgWirelessPage::fSsid), "lab");
    EXPECT_FALSE(page.Modified());
}

TEST(CfgWirelessPage, ImportDefaultsAndTheAgingTimer) {
    TCfgAPWirelessPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // An empty section sets each key to its default: no name, the SSID "Any" and an aging timer of
    // 600.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Wireless]\n")));
    EXPECT_EQ(page.Text(TCfgWirelessPage::fName), "");
    EXPECT_EQ(page.Text(TCfgWirelessPage::fSsid), "Any");
    EXPECT_EQ(page.Text(TCfgWirelessPage::fAgingTimer), "600");
    // A timer of 30 is imported as written.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Wireless]\nAging Timer=30\n")));
    // Limited only when it is stored.
    EXPECT_EQ(page.Text(TCfgWirelessPage::fAgingTimer), "30");
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Aging Timer"), "600");
}

TEST(CfgWirelessPage, AnEmptySsidShowsAnyOnBridgeAndWebButNotOnTheAP) {
    TCfgAPWirelessPage ap(Host(ptLX310, 0));
    // The access point shows an empty SSID as empty, while the Bridge shows "Any", which CheckSsid
    // refuses.
    Load(ap, {{"Domain Name(SSID)", ""}});
    EXPECT_EQ(ap.Text(TCfgWirelessPage::fSsid), "");
    TCfgBridgeWirelessPage bridge(Host(ptBridge, 0x1A0));
    Load(bridge, {{"Domain Name(SSID)", ""}});
    EXPECT_EQ(bridge.Text(TCfgWirelessPage::fSsid), "Any");
    EXPECT_FALSE(bridge.CheckSsid());
    // Editing the name marks the page; the store then checks the SSID and throws with the SSID
    // field key and the shared refusal text.
    bridge.SetText(TCfgWirelessPage::fName, "x");
    try {
        bridge.BuildWriteArray();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Message(), TCfgWirelessPage::SsidRefusedText());
        EXPECT_EQ(e.FieldKey, "SSID");
    }
    // "any" in lower case is refused too, while a real network name passes.
    bridge.SetText(TCfgWirelessPage::fSsid, "any");
    EXPECT_FALSE(bridge.CheckSsid());
    bridge.SetText(TCfgWirelessPage::fSsid, "bridge-lan");
    EXPECT_TRUE(bridge.CheckSsid());
}

TEST(CfgWirelessPage, WebSsidFollowsTheNetworkModeAndDontCare) {
    // The web page has no channel field to show.
    TCfgWebWirelessPage web(Host(ptWEB, 0x1A0));
    EXPECT_FALSE(web.State(TCfgWirelessPage::fChannel).Visible);
    // Ad-hoc with an empty SSID: "Any" is shown, then emptied by the SSID state.
    Load(web, {{"Network Mode", "0"}, {"Domain Name(SSID)", ""}});
    // Network mode 0 with an empty SSID leaves the field empty and the don't-care box disabled,
    // and CheckSsid refuses.
    EXPECT_EQ(web.Text(TCfgWirelessPage::fSsid), "");
    EXPECT_FALSE(web.State(TCfgWirelessPage::fDontCare).Enabled);
    EXPECT_FALSE(web.CheckSsid());
    // The mode is changed only by an import.
    web.SetPosition(TCfgWirelessPage::fNetworkMode, 1);
    EXPECT_EQ(web.Position(TCfgWirelessPage::fNetworkMode), 0);
    // The import switches to mode 1, which enables the don't-care box.
    ASSERT_TRUE(web.ImportFromFile(FileOf("[Wireless]\nNetwork Mode=1\nSSID=corp\n")));
    EXPECT_TRUE(web.State(TCfgWirelessPage::fDontCare).Enabled);
    EXPECT_TRUE(web.CheckSsid());
    // Checking don't-care puts "Any" into the SSID and disables the field; the write then sends
    // "Any" and mode 1 among seven variables.
    web.SetChecked(TCfgWirelessPage::fDontCare, true);
    EXPECT_EQ(web.Text(TCfgWirelessPage::fSsid), "Any");
    EXPECT_FALSE(web.State(TCfgWirelessPage::fSsid).Enabled);
    const TMibArray write = web.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Domain Name(SSID)"), "Any");
    EXPECT_EQ(ValueText(write, "Network Mode"), "1");
    EXPECT_EQ(write.size(), 7);
    // Back to ad-hoc by an import: "ANY" in any case is emptied, the check refuses it.
    ASSERT_TRUE(web.ImportFromFile(FileOf("[Wireless]\nNetwork Mode=0\nSSID=aNy\n")));
    EXPECT_EQ(web.Text(TCfgWirelessPage::fSsid), "");
    EXPECT_THROW(web.Check(), EInvalidParameter);
}

TEST(CfgWirelessPage, ALongDeviceTextIsKeptWholeAndOnlyTypingIsLimited) {
    TCfgAPWirelessPage page(Host(ptLX310, 0));
    const QString longName = QStringLiteral("a-name-longer-than-twenty-characters");
    // The device's name is longer than twenty characters and is loaded whole. The name's typing
    // limit grows to its length, while the SSID's limit stays 32.
    Load(page, {{"AP Name", longName}});
    EXPECT_EQ(page.Text(TCfgWirelessPage::fName), longName);
    EXPECT_EQ(page.TypingLimit(TCfgWirelessPage::fName), longName.size());
    EXPECT_EQ(page.TypingLimit(TCfgWirelessPage::fSsid), 32);
    // An edit of another field marks the page, and the store writes the long name back unchanged.
    page.SetPosition(TCfgWirelessPage::fTxRate, 2);
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "AP Name"), longName);
}

TEST(CfgWirelessPage, ATextLongerThanTheDeviceTakesIsRefusedUnlessTheDeviceGaveIt) {
    TCfgBridgeWirelessPage page(Host(ptBridge, 0));
    const QString longName = QStringLiteral("a-bridge-name-of-thirty-six-letters");
    Load(page, {{"Bridge Name", longName}, {"Domain Name(SSID)", "lab"}});
    // 32 characters is the SSID limit. The long name passes because the device gave it.
    page.SetText(TCfgWirelessPage::fSsid, QString(32, u's'));
    EXPECT_NO_THROW(page.Check()); // the name is the device's own
    // One more character is refused, with the field key and a message naming the limit.
    page.SetText(TCfgWirelessPage::fSsid, QString(33, u's'));
    try {
        page.Check();
        FAIL() << "an SSID of 33 characters was taken";
    } catch (const EInvalidParameter& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("SSID: at most 32 characters"));
        EXPECT_EQ(error.FieldKey, "SSID");
    }
    // The same from a file.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Wireless]\nSSID=lab\nName=a-bridge-name-of-"
                                           "thirty-seven-letters\n")));
    // The imported name is not the one the device gave, so its length counts and Check throws.
    EXPECT_THROW(page.Check(), EInvalidParameter);
}

TEST(CfgWirelessPage, ExportKeepsKeyOrderAndFoldsDeviceTexts) {
    TCfgAPWirelessPage ap(Host(ptLX310, kAllFeatures));
    // The tab and the CR LF pair each become spaces, keeping the name on one line: "lobby ap  2".
    Load(ap, {{"AP Name", "lobby\tap\r\n2"}});
    TProfileFile file;
    ap.ExportToFile(file);
    // Keys come out in this fixed order. The web page writes Network Mode and Authentication and
    // has no channel or aging timer.
    EXPECT_EQ(file.Keys("Wireless"), QStringList({"Name", "SSID", "SecureSSID", "Tx Rate",
                                                  "Basic Rate", "Channel", "Aging Timer"}));
    EXPECT_EQ(file.ReadString("Wireless", "Name", {}), "lobby ap  2");
    EXPECT_EQ(file.ReadString("Wireless", "Channel", {}), "6");
    EXPECT_EQ(file.ReadString("Wireless", "Tx Rate", {}), "5");
    TCfgWebWirelessPage web(Host(ptWEB, 0x1A0));
    Load(web);
    TProfileFile webFile;
    web.ExportToFile(webFile);
    EXPECT_EQ(webFile.Keys("Wireless"), QStringList({"Name", "Network Mode", "SSID",
                                                     "Authentication", "Tx Rate", "Basic Rate"}));
}

TEST(CfgWirelessPage, RegulatoryDomainIsShownOnly) {
    TCfgBridgeWirelessPage page(Host(ptBridge, 0x1A0));
    Load(page);
    // The domain text is fixed by the load: SetText is ignored and the page stays unmodified.
    EXPECT_EQ(page.Text(TCfgWirelessPage::fRegulatoryDomain), "US,Canada");
    page.SetText(TCfgWirelessPage::fRegulatoryDomain, "Japan");
    EXPECT_EQ(page.Text(TCfgWirelessPage::fRegulatoryDomain), "US,Canada");
    EXPECT_FALSE(page.Modified());
}

// ---- Encryption -----------------------------------------------------------------------

struct TWepVector {
    // A null key means the row is checked for the other size only.
    const char* Passphrase;
    const char* Key40;
    const char* Key128;
};

class WepKeyGenerators : public ::testing::TestWithParam<TWepVector> {};

TEST_P(WepKeyGenerators, GiveTheKnownKeys) {
    const TWepVector& v = GetParam();
    const QByteArray passphrase(v.Passphrase);
    if (v.Key40) {
        // Keys are compared as upper-case hex: 40 characters, that is 20 bytes, for each
        // generator.
        EXPECT_EQ(Hex(GenerateWep40(passphrase)), v.Key40);
    }
    if (v.Key128) {
        EXPECT_EQ(Hex(GenerateWep128(passphrase)), v.Key128);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, WepKeyGenerators,
    ::testing::Values(TWepVector{"a", "63CACE42D9F201F42A09D275059AF9B4721C60FD", nullptr},
                      TWepVector{"Hello", "34726246738FC0521C6AEBDC9CCE5323880ADD0A",
                                 "8808850624936C235594C5ED8F00000000000000"},
                      TWepVector{"abcde", "1167739413E2C1B3E03BAE3A9A618423E3BB1DAB", nullptr},
                      TWepVector{"secret passphrase", "01A52F8DBC6075C4C84FEAFE44F116807BA2ECAA",
                                 nullptr},
                      TWepVector{"abc", nullptr, "EFEFEEDAE197ED614B582E149000000000000000"}));

TEST(WepKeyGenerators, FollowTheirDefinitions) {
    // One character: the seed is its code before the first step.
    const quint32 first = 0x61u * 214013u + 2531011u;
    EXPECT_EQ(static_cast<quint8>(GenerateWep40("a")[0]), (first >> 16) & 0xFF);
    // The fifth byte is XORed into the lowest byte again.
    EXPECT_EQ(GenerateWep40("abcde"), GenerateWep40(QByteArray("\x04\x62\x63\x64", 4)));
    // Only the first 64 bytes count.
    EXPECT_EQ(GenerateWep128(QByteArray(70, 'x')), GenerateWep128(QByteArray(64, 'x')));
    // The 128-bit output is 20 bytes even for a passphrase of three bytes, and an empty passphrase
    // gives 20 zero bytes.
    EXPECT_EQ(GenerateWep128(QByteArray(3, 'k')).size(), 20);
    EXPECT_EQ(GenerateWep128({}), QByteArray(20, '\0'));
}

// Types the bytes into consecutive key boxes, starting at firstBox.
void TypeKey(TCfgWepPage& page, int firstBox, const QStringList& bytes) {
    for (int i = 0; i < bytes.size(); ++i)
        page.SetText(TCfgWepPage::KeyField(firstBox + i), bytes[i]);
}

TEST(CfgWepPage, ALoadShowsUnknownKeysAndNoPassphrase) {
    TCfgWepPage page(Host(ptLX310, kAllFeatures));
    // Text typed before a load is cleared by the load.
    page.SetText(TCfgWepPage::fPassphrase, "typed before");
    Load(page);
    // Keys are never read back, so every box shows "**" for unknown.
    for (int box = 0; box < TCfgWepPage::kKeyBoxes; ++box)
        EXPECT_EQ(page.Text(TCfgWepPage::KeyField(box)), "**");
    EXPECT_EQ(page.Text(TCfgWepPage::fPassphrase), "");
    // The default load gives the 40-bit method and default key position 1.
    EXPECT_EQ(page.Position(TCfgWepPage::fMethod), TCfgWepPage::wm40Bit);
    EXPECT_EQ(page.Position(TCfgWepPage::fDefault), 1);
    EXPECT_TRUE(page.State(TCfgWepPage::fDefault).Enabled);
    EXPECT_FALSE(page.Modified());
}

TEST(CfgWepPage, OnlyKeysThatWereTypedAreWritten) {
    TCfgWepPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // Changing only the default key writes no key at all.
    page.SetPosition(TCfgWepPage::fDefault, 3);
    TMibArray write = page.BuildWriteArray();
    // Key Id takes the chosen position 3, and the 40-bit method is written as 2.
    EXPECT_EQ(ValueText(write, "Wep Key Id"), "3");
    EXPECT_EQ(ValueText(write, "Wep New Method"), "2");
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(ValueText(write, QStringLiteral("Wep Key Value%1").arg(k)), "<absent>");
    // An access point with the new method also gets Authentication 3.
    EXPECT_EQ(ValueText(write, "Authentication"), "3");
    // Boxes 5 to 9 make up the second key. Lower-case hex is upper-cased, and only that key is
    // written, four variables in all.
    TypeKey(page, 5, {"0a", "0B", "0c", "0D", "0E"});
    write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Wep Key Value2"), "0A0B0C0D0E");
    EXPECT_EQ(ValueText(write, "Wep Key Value1"), "<absent>");
    EXPECT_EQ(write.size(), 4);
}

TEST(CfgWepPage, APartlyTypedKeyOrABadByteIsRefused) {
    TCfgWepPage page(Host(ptBridge, 0x1A0));
    Load(page);
    // The passphrase is set so that the test can check it never appears in an error message.
    page.SetText(TCfgWepPage::fPassphrase, "do-not-show");
    // Boxes 10 and 11 start the third key, but boxes 12 to 14 stay "**", so the store refuses and
    // names box 10.
    TypeKey(page, 10, {"01", "02"});
    try {
        page.BuildWriteArray();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.FieldKey, "Key 10");
        EXPECT_FALSE(e.Message().contains("do-not-show"));
    }
    // "G5" is not hex, so Check refuses as well.
    TypeKey(page, 12, {"03", "04", "G5"});
    EXPECT_THROW(page.Check(), EInvalidParameter);
    // Once box 14 is filled the third key is whole and is written as Value3.
    page.SetText(TCfgWepPage::KeyField(14), "05");
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Wep Key Value3"), "0102030405");
    // No authentication variable outside access points.
    EXPECT_EQ(ValueText(write, "Authentication"), "<absent>");
}

TEST(CfgWepPage, A128BitKeyRunsOnOverTheKeyVariables) {
    TCfgWepPage page(Host(ptLX4810, kAllFeatures));
    // New Method 3 loads as 128-bit. That forces the default key to position 0, disables the
    // choice and shows only boxes 0 to 12.
    Load(page, {{"Wep New Method", "3"}, {"Wep Key Id", "2"}});
    EXPECT_EQ(page.Position(TCfgWepPage::fMethod), TCfgWepPage::wm128Bit);
    EXPECT_EQ(page.Position(TCfgWepPage::fDefault), 0); // forced to key 1
    EXPECT_FALSE(page.State(TCfgWepPage::fDefault).Enabled);
    EXPECT_TRUE(page.State(TCfgWepPage::KeyField(12)).Visible);
    EXPECT_FALSE(page.State(TCfgWepPage::KeyField(13)).Visible);
    QStringList bytes;
    for (int i = 1; i <= 13; ++i)
        bytes << QStringLiteral("%1").arg(i, 2, 16, QLatin1Char('0'));
    // The thirteen bytes 01 to 0D run over the five-byte key variables: 01 to 05, 06 to 0A, then
    // 0B to 0D padded with two zeros. Value4 is all zeros.
    TypeKey(page, 0, bytes);
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Wep New Method"), "3");
    EXPECT_EQ(ValueText(write, "Wep Key Id"), "0");
    EXPECT_EQ(ValueText(write, "Wep Key Value1"), "0102030405");
    EXPECT_EQ(ValueText(write, "Wep Key Value2"), "060708090A");
    EXPECT_EQ(ValueText(write, "Wep Key Value3"), "0B0C0D0000");
    EXPECT_EQ(ValueText(write, "Wep Key Value4"), "0000000000");
}

TEST(CfgWepPage, DisabledWritesFourZeroKeysWithTheOldMethodVariable) {
    TCfgWepPage page(Host(ptLX310, 0));
    // An old method value of 129 loads as 128-bit on a page without features.
    Load(page, {{"Wep Old Method", "129"}});
    EXPECT_EQ(page.Position(TCfgWepPage::fMethod), TCfgWepPage::wm128Bit);
    // Disabling turns off the passphrase and hides the key boxes. The write holds six variables:
    // the old method set to 1, Key Id 0 and four zero keys.
    page.SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wmDisabled);
    EXPECT_FALSE(page.State(TCfgWepPage::fPassphrase).Enabled);
    EXPECT_FALSE(page.State(TCfgWepPage::KeyField(0)).Visible);
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(write.size(), 6);
    EXPECT_EQ(ValueText(write, "Wep Old Method"), "1");
    EXPECT_EQ(ValueText(write, "Wep Key Id"), "0");
    for (int k = 1; k <= 4; ++k)
        EXPECT_EQ(ValueText(write, QStringLiteral("Wep Key Value%1").arg(k)), "0000000000");
}

TEST(CfgWepPage, GenerateFillsTheBoxesOfTheMethod) {
    TCfgWepPage page(Host(ptBridge, 0x1A0));
    Load(page);
    // Without a passphrase nothing can be generated, and the call changes nothing.
    EXPECT_FALSE(page.CanGenerate());
    page.GenerateKeys();
    EXPECT_FALSE(page.Modified());
    page.SetText(TCfgWepPage::fPassphrase, "Hello");
    EXPECT_TRUE(page.CanGenerate());
    EXPECT_TRUE(page.Modified()); // typing a passphrase alone marks the page
    page.GenerateKeys();
    // The 40-bit method fills all 20 boxes with the "Hello" vector. After switching to 128-bit,
    // only the first 13 bytes of GenerateWep128 fill boxes 0 to 12.
    QString boxes;
    for (int box = 0; box < TCfgWepPage::kKeyBoxes; ++box)
        boxes += page.Text(TCfgWepPage::KeyField(box));
    EXPECT_EQ(boxes, "34726246738FC0521C6AEBDC9CCE5323880ADD0A");
    page.SetPosition(TCfgWepPage::fMethod, TCfgWepPage::wm128Bit);
    page.GenerateKeys();
    boxes.clear();
    for (int box = 0; box < 13; ++box)
        boxes += page.Text(TCfgWepPage::KeyField(box));
    EXPECT_EQ(boxes, "8808850624936C235594C5ED8F");
}

TEST(CfgWepPage, ThePassphraseNeverReachesTheFile) {
    TCfgWepPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    page.SetText(TCfgWepPage::fPassphrase, "correct horse");
    page.GenerateKeys();
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_FALSE(file.Data().contains("correct horse"));
    // The WEP section holds 22 keys, starting with Method and ending with Key 19. Key 0 holds the
    // first generated byte.
    EXPECT_EQ(file.Keys("WEP").size(), 22);
    EXPECT_EQ(file.Keys("WEP").first(), "Method");
    EXPECT_EQ(file.Keys("WEP").last(), "Key 19");
    EXPECT_EQ(file.ReadString("WEP", "Key 0", {}), Hex(GenerateWep40("correct horse").left(1)));
}

TEST(CfgWepPage, ImportTakesKeyBytesAndRefusesBadOnes) {
    TCfgWepPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // ZZ is not hex, so the import throws and the page stays unmodified.
    EXPECT_THROW(page.ImportFromFile(FileOf("[WEP]\nMethod=1\nKey 3=ZZ\n")), EConvertError);
    EXPECT_FALSE(page.Modified());
    // Key 0 is upper-cased, and keys missing from the file stay "**". Method 2 is 128-bit, so
    // Default 3 is forced to 0.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[WEP]\nMethod=2\nDefault=3\nKey 0=ab\n")));
    EXPECT_EQ(page.Text(TCfgWepPage::KeyField(0)), "AB");
    EXPECT_EQ(page.Text(TCfgWepPage::KeyField(1)), "**");
    EXPECT_EQ(page.Position(TCfgWepPage::fDefault), 0);
    // One byte of a 128-bit key typed, the rest unknown: refused.
    EXPECT_THROW(page.Check(), EInvalidParameter);
    // An exported file of unknown keys imports and writes no key.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[WEP]\nMethod=1\nDefault=2\n")));
    // With only the method and the default in the file, the write holds three variables and no
    // key, and Key Id carries 2.
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(write.size(), 3);
    EXPECT_EQ(ValueText(write, "Wep Key Id"), "2");
}

TEST(CfgPlaceholderPage, TakesNoPart) {
    // A placeholder imports nothing, even from a section of its own name, stays unmodified and
    // exports no section.
    TCfgPlaceholderPage page(Host(ptLX310, 0), "Filter");
    EXPECT_FALSE(page.ImportFromFile(FileOf("[Filter]\nIP=1\n")));
    EXPECT_FALSE(page.Modified());
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_TRUE(file.Sections().isEmpty());
}

} // namespace
