// The filter, TFTP, Bridge mode, Bridge advanced and WEB Ethernet pages without a device:
// what a load shows, what a store would send, the rules between the controls, and the file.

#include "config_test_support.h"

#include "core/config/cfg_bridge_page.h"
#include "core/config/cfg_filter_page.h"
#include "core/config/cfg_tftp_page.h"
#include "core/config/cfg_web_ethernet_page.h"
#include "core/config/profile_file.h"

#include <gtest/gtest.h>
#include <memory>

using namespace ConfigTest;

namespace {

// Builds a profile file from INI-style text, so each test can state its import input inline.
TProfileFile FileOf(const char* text) {
    TProfileFile file;
    file.SetData(QByteArray(text));
    return file;
}

// Starts from the page's column variables so each row carries their names and OIDs, then sets
// values by position. A position beyond the end of `values` gets an invalid QVariant from
// QList::value.
TMibArray DeviceRow(const TCfgTablePageModel& page, const QList<QVariant>& values) {
    TMibArray row = page.Columns();
    for (int i = 0; i < row.size(); ++i)
        row[i].Value = values.value(i);
    return row;
}

// ---- Filter ----------------------------------------------------------------------------

TEST(CfgFilterPage, OnlyOneIsCheckedAndAnUncheckedBoxWritesTwo) {
    TCfgFilterPage page(Host(ptBridge, 0x1A0));
    ASSERT_EQ(page.FieldCount(), TCfgFilterPage::kBoxes);
    EXPECT_EQ(page.Field(TCfgFilterPage::fMulticast).Key, "Internet Multicast Frame");
    // Only "1" checks a box. The values "2", "0" and "3" all leave it clear, as the expected array
    // below shows box by box.
    Load(page, {{"IP", "1"},
                {"IPX", "2"},
                {"NetBEUI", "0"},
                {"Apple Talk", "1"},
                {"Other Protocols", "3"},
                {"Internet Multicast Frame", "2"}});
    const bool expected[] = {true, false, false, true, false, false};
    for (int box = 0; box < TCfgFilterPage::kBoxes; ++box)
        EXPECT_EQ(page.Checked(box), expected[box]) << box;
    // On store each clear box writes "2" and each checked box writes "1", whatever was read. For
    // example, NetBEUI read as "0" goes out as "2".
    page.SetChecked(TCfgFilterPage::fIP, false);
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "IP"), "2");
    EXPECT_EQ(ValueText(write, "NetBEUI"), "2");
    EXPECT_EQ(ValueText(write, "Apple Talk"), "1");
    // Pinning the first written variable's OID fixes the order in which the page builds its write
    // array.
    EXPECT_EQ(write[0].Oid, "1.3.6.1.4.1.6923.5.3.1.0");
    // The file uses a third encoding, "1" for checked and "0" for clear, with the keys in box
    // order under the Filter section.
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("Filter"), QStringList({"IP", "IPX", "NetBEUI", "Apple Talk",
                                                "Other Protocols", "Internet Multicast Frame"}));
    EXPECT_EQ(file.ReadString("Filter", "Apple Talk", {}), "1");
    EXPECT_EQ(file.ReadString("Filter", "IP", {}), "0");
    // Apple Talk was checked before this import and ends up clear, so the import sets every box
    // rather than only the keys it finds.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Filter]\nNetBEUI=1\n")));
    EXPECT_TRUE(page.Checked(TCfgFilterPage::fNetBEUI));
    EXPECT_FALSE(page.Checked(TCfgFilterPage::fAppleTalk)); // a missing key is false
}

// ---- TFTP ------------------------------------------------------------------------------

struct TTimeOutCase {
    // The text typed into the Time Out box before the store.
    const char* Typed;
    const char* Stored; // nullptr: refused
};

class CfgTftpTimeOut : public ::testing::TestWithParam<TTimeOutCase> {};

// Loading "10" first ensures the expected values come from the store's own clamping, not from what
// was read.
TEST_P(CfgTftpTimeOut, IsStoredWithin3To255) {
    TCfgTftpPage page(Host(ptLX310, kAllFeatures));
    Load(page, {{"Time Out", "10"}});
    page.SetText(TCfgTftpPage::fTimeOut, GetParam().Typed);
    page.SetModified(true);
    // A null Stored means the store must throw EInvalidParameter, and the case ends there.
    if (!GetParam().Stored) {
        EXPECT_THROW(page.BuildWriteArray(), EInvalidParameter);
        return;
    }
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Time Out"), GetParam().Stored);
}

// Worked cases: "0" and empty become the minimum 3, and "999" becomes 255. A leading space is
// trimmed, so " 10" gives 10. "1 0", with an inner space, is no number and is refused.
INSTANTIATE_TEST_SUITE_P(Cases, CfgTftpTimeOut,
                         ::testing::Values(TTimeOutCase{"0", "3"}, TTimeOutCase{"", "3"},
                                           TTimeOutCase{"999", "255"}, TTimeOutCase{" 10", "10"},
                                           TTimeOutCase{"255", "255"},
                                           TTimeOutCase{"1 0", nullptr}));

TEST(CfgTftpPage, PrivateIsOnForAnyValueButZeroAndAnImportWithoutTimeOutShowsThree) {
    TCfgTftpPage page(Host(ptLX310, kAllFeatures));
    // Any nonzero Private Transfer number checks the box, here "5".
    Load(page, {{"Private Transfer", "5"}, {"Time Out", "30"}});
    EXPECT_TRUE(page.Checked(TCfgTftpPage::fPrivate));
    EXPECT_EQ(page.Text(TCfgTftpPage::fTimeOut), "30");
    // The Time Out edit takes at most three characters, which is enough for 255.
    EXPECT_EQ(page.TypingLimit(TCfgTftpPage::fTimeOut), 3);
    page.SetChecked(TCfgTftpPage::fPrivate, false);
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Private Transfer"), "0");
    // The file has no Time Out key, so the box shows the minimum 3 instead of keeping the loaded
    // 30.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[TFTP]\nPrivate Transfer=1\n")));
    EXPECT_EQ(page.Text(TCfgTftpPage::fTimeOut), "3");
    EXPECT_TRUE(page.Checked(TCfgTftpPage::fPrivate));
    // Export writes both keys in this order, with Time Out carrying the value the import supplied.
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("TFTP"), QStringList({"Private Transfer", "Time Out"}));
    EXPECT_EQ(file.ReadString("TFTP", "Time Out", {}), "3");
}

struct TNotANumberCase {
    // Used as the case's name in the test listing.
    const char* Name;
    // Product type of the host; ptWEB selects the WEB Ethernet page and any other type the TFTP
    // page.
    uint8_t Type;
    // Profile text whose last bad key must stop the import.
    const char* File;
    const char* Place; // the section and key the refusal names
};

class CfgImportNotANumber : public ::testing::TestWithParam<TNotANumberCase> {};

// A key that holds no number where a number belongs refuses the import and changes nothing;
// a default in its place would go to the device.
TEST_P(CfgImportNotANumber, RefusesTheImportNamingSectionAndKey) {
    const TNotANumberCase& c = GetParam();
    const TDeviceInfo host = Host(c.Type, c.Type == ptWEB ? 0x1A0 : kAllFeatures);
    // Held through the base class so one test body can drive either page.
    std::unique_ptr<TCfgPageModel> page;
    if (c.Type == ptWEB)
        page = std::make_unique<TCfgWebEthernetPage>(host);
    else
        page = std::make_unique<TCfgTftpPage>(host);
    // One map serves both pages. Reads looks up only the names each page reads, so the other
    // entries are simply never used.
    Load(*page, {{"Time Out", "30"}, {"Address Mode", "1"}, {"Idle Time", "900"}});
    // The snapshot records each field's text and check state before the import, so the loop below
    // can show that nothing changed.
    const TCfgPageModel::TSnapshot before = page->Snapshot();
    try {
        page->ImportFromFile(FileOf(c.File));
        // Reaching this line means ImportFromFile returned without throwing, which counts as a
        // failure whatever it returned.
        FAIL() << "the import was taken";
    } catch (const EConvertError& error) {
        EXPECT_TRUE(error.Message().contains(QLatin1String(c.Place)))
            << error.Message().toStdString();
    }
    // Compares field by field, so an import that changed even one field before reaching the bad
    // key fails here.
    for (int i = 0; i < page->FieldCount(); ++i) {
        EXPECT_EQ(page->Text(i), before.States[i].Text) << i;
        EXPECT_EQ(page->Checked(i), before.States[i].Checked) << i;
    }
    // A refused import must not set the modified flag either.
    EXPECT_FALSE(page->Modified());
}

// In most cases the bad value follows a valid key in the same section, such as Private Transfer=1
// before Time Out=ten, so an import that applied keys one at a time would be caught.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgImportNotANumber,
    ::testing::Values(
        TNotANumberCase{"tftp_time_out", ptLX310, "[TFTP]\nPrivate Transfer=1\nTime Out=ten\n",
                        "[TFTP] Time Out"},
        TNotANumberCase{"tftp_private", ptLX310, "[TFTP]\nPrivate Transfer=yes\nTime Out=10\n",
                        "[TFTP] Private Transfer"},
        TNotANumberCase{"web_idle_time", ptWEB,
                        "[Ethernet]\nAuto Detect=1\nIdle Time Select=1\nIdle Time Value=1 0\n",
                        "[Ethernet] Idle Time Value"},
        TNotANumberCase{"web_count", ptWEB, "[Ethernet]\nAuto Detect=0\nCount=two\n",
                        "[Ethernet] Count"}),
    [](const ::testing::TestParamInfo<TNotANumberCase>& info) {
        // gtest requires parameter names made only of letters, digits and underscores, which the
        // Name fields follow.
        return std::string(info.param.Name);
    });

// ---- Bridge mode -----------------------------------------------------------------------

QVariant Six(const char* hex) {
    // Turns a hex string into a byte array variant, the same form DefaultValue uses for binary
    // variables.
    return QByteArray::fromHex(hex);
}

// Six 6-byte addresses back to back, 72 hex digits in all, which differ only in their last byte,
// from 01 to 06.
const char* kSixMacs = "020000000001"
                       "020000000002"
                       "020000000003"
                       "020000000004"
                       "020000000005"
                       "020000000006";

TEST(CfgBridgePage, AlwaysPointToPointWhateverTheDeviceSays) {
    TCfgBridgePage page(Host(ptBridge, 0x1A0));
    Load(page, {{"Bridge Mode", "1"},
                {"Peer Mac", QByteArray::fromHex("0A0000000001")},
                {"Private", "0"},
                {"SixMACs", Six(kSixMacs)}});
    // Although the device reported mode "1", the page shows point-to-point checked and disabled,
    // with point-to-multipoint hidden, so the operator cannot change the mode.
    EXPECT_TRUE(page.Checked(TCfgBridgePage::fPointToPoint));
    EXPECT_FALSE(page.State(TCfgBridgePage::fPointToPoint).Enabled);
    EXPECT_FALSE(page.State(TCfgBridgePage::fPointToMultipoint).Visible);
    EXPECT_TRUE(page.State(TCfgBridgePage::fPeer).Enabled);
    // Loaded MAC bytes are shown in lowercase colon form.
    EXPECT_EQ(page.Text(TCfgBridgePage::fPeer), "0a:00:00:00:00:01");
    EXPECT_EQ(page.Text(TCfgBridgePage::AddressField(5)), "02:00:00:00:00:06");
    EXPECT_FALSE(page.State(TCfgBridgePage::AddressField(0)).Enabled);
    // The peer is typed in uppercase. The store writes bytes, which ValueText shows as uppercase
    // hex.
    page.SetText(TCfgBridgePage::fPeer, "0A:00:00:00:00:02");
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(write[0].Oid, "1.3.6.1.4.1.6923.5.8.1");
    // Mode is written as "0" although "1" was read, and Private as "1" although "0" was read. The
    // six addresses go back unchanged.
    EXPECT_EQ(ValueText(write, "Bridge Mode"), "0");
    EXPECT_EQ(ValueText(write, "Private"), "1");
    EXPECT_EQ(ValueText(write, "Peer Mac"), "0A0000000002");
    EXPECT_EQ(ValueText(write, "SixMACs"), QString(kSixMacs).toUpper());
}

struct TGroupCase {
    // The MAC text typed into the peer box.
    const char* Text;
    bool Group;         // the exit check refuses it
    bool StoreAccepted; // the store's check takes it
};

class CfgBridgeGroupAddress : public ::testing::TestWithParam<TGroupCase> {};

TEST_P(CfgBridgeGroupAddress, IsRefusedOnLeavingTheBoxAndAgainByTheStore) {
    const TGroupCase& c = GetParam();
    // GroupAddressError is static and returns the message only for a group address. An empty
    // result means the exit check lets the text pass.
    EXPECT_EQ(TCfgBridgePage::GroupAddressError(c.Text), c.Group ? "Invalid Mac Address!" : "");
    TCfgBridgePage page(Host(ptBridge, 0x1A0));
    Load(page, {{"SixMACs", Six(kSixMacs)}});
    page.SetText(TCfgBridgePage::fPeer, c.Text);
    // Check either passes or throws EInvalidParameter naming the peer field. Its message is the
    // group message exactly for group addresses; incomplete text gets some other message.
    if (c.StoreAccepted) {
        EXPECT_NO_THROW(page.Check());
        return;
    }
    try {
        page.Check();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.FieldKey, "Peer Bridge MAC Address");
        EXPECT_EQ(e.Message() == "Invalid Mac Address!", c.Group) << e.Message().toStdString();
    }
}

// A first byte with its lowest bit set marks an Ethernet group address, so 01, 0B and FF are
// refused while 0A is taken. Text with underscores, or empty text, is not a group address, but the
// store still refuses it.
INSTANTIATE_TEST_SUITE_P(Cases, CfgBridgeGroupAddress,
                         ::testing::Values(TGroupCase{"01:00:00:00:00:00", true, false},
                                           TGroupCase{"0A:00:00:00:00:00", false, true},
                                           TGroupCase{"0B:00:00:00:00:00", true, false},
                                           TGroupCase{"ff:ff:ff:ff:ff:ff", true, false},
                                           TGroupCase{"__:__:__:__:__:__", false, false},
                                           TGroupCase{"0A:00:__:__:__:__", false, false},
                                           TGroupCase{"", false, false}));

TEST(CfgBridgePage, AnImportCannotLeaveThePageInAModeTheOperatorCannotLeave) {
    TCfgBridgePage page(Host(ptBridge, 0x1A0));
    Load(page, {{"SixMACs", Six(kSixMacs)}});
    // The file asks for mode 0 and sets only the peer and the third address.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Bridge]\nBridge Mode=0\n"
                                           "Peer Bridge MAC Address=0a:0b:0c:0d:0e:0f\n"
                                           "Address 3=0c:00:00:00:00:03\n")));
    EXPECT_TRUE(page.Checked(TCfgBridgePage::fPointToPoint));
    EXPECT_FALSE(page.Checked(TCfgBridgePage::fPointToMultipoint));
    EXPECT_TRUE(page.State(TCfgBridgePage::fPeer).Enabled);
    EXPECT_EQ(page.Text(TCfgBridgePage::fPeer), "0a:0b:0c:0d:0e:0f");
    EXPECT_EQ(page.Text(TCfgBridgePage::AddressField(2)), "0c:00:00:00:00:03");
    // The first address is missing from the file and now shows zeros instead of the loaded
    // 02:00:00:00:00:01, so the import replaces every address rather than merging.
    EXPECT_EQ(page.Text(TCfgBridgePage::AddressField(0)), "00:00:00:00:00:00");
    EXPECT_NO_THROW(page.Check());
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("Bridge"),
              QStringList({"Bridge Mode", "Peer Bridge MAC Address", "Address 1", "Address 2",
                           "Address 3", "Address 4", "Address 5", "Address 6"}));
    // The file stores point-to-point as "1", while the store sends "0" to the device for the same
    // mode.
    EXPECT_EQ(file.ReadString("Bridge", "Bridge Mode", {}), "1");
    // An address that is no address ends the import without a change.
    EXPECT_THROW(page.ImportFromFile(FileOf("[Bridge]\nAddress 1=nonsense\n")), EConvertError);
    // The refused import left the first address at the zeros the earlier import put there.
    EXPECT_EQ(page.Text(TCfgBridgePage::AddressField(0)), "00:00:00:00:00:00");
}

// ---- Bridge advanced -------------------------------------------------------------------

TEST(CfgBridgeAdvancedPage, ThresholdsAreShownAndStoredWithinTheirRanges) {
    TCfgBridgeAdvancedPage page(Host(ptBridge, 0x1A0));
    // Out-of-range device values are clamped on load: RTS 3000 shows as the maximum 2347, and
    // fragment 100 as the minimum 256. Any nonzero Never Expired, here 4, checks the box.
    Load(page, {{"RTS Threshold", "3000"}, {"Fragment Threshold", "100"}, {"Never Expired", "4"}});
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fRtsThreshold), "2347");
    // The track bar position follows the same clamped number as the edit.
    EXPECT_EQ(page.TrackPosition(TCfgBridgeAdvancedPage::fRtsThreshold), 2347);
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fFragmentThreshold), "256");
    EXPECT_TRUE(page.Checked(TCfgBridgeAdvancedPage::fNeverExpired));
    page.SetChecked(TCfgBridgeAdvancedPage::fNeverExpired, false);
    TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "RTS Threshold"), "2347");
    EXPECT_EQ(ValueText(write, "Fragment Threshold"), "256");
    EXPECT_EQ(ValueText(write, "Never Expired"), "0");
    // Pinning the third written variable's OID fixes the array's order.
    EXPECT_EQ(write[2].Oid, "1.3.6.1.4.1.6923.5.8.4");

    ASSERT_TRUE(page.ImportFromFile(
        FileOf("[Advanced]\nRTS Threshold=-5\nFragment Threshold=100\nNever Expired=1\n")));
    // An import clamps too, but RTS -5 shows as 0, so the RTS lower bound is 0 while the fragment
    // bound is 256.
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fRtsThreshold), "0");
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fFragmentThreshold), "256");
    write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Fragment Threshold"), "256");
    EXPECT_EQ(ValueText(write, "Never Expired"), "1");
    // An empty section sets each threshold to its maximum, 2347 and 2346, rather than keeping the
    // previous values.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Advanced]\n")));
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fRtsThreshold), "2347");
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fFragmentThreshold), "2346");
    // The track bar's position as an edit: kept within the range.
    page.SetText(TCfgBridgeAdvancedPage::fFragmentThreshold, "5000");
    EXPECT_EQ(page.Text(TCfgBridgeAdvancedPage::fFragmentThreshold), "2346");
}

// ---- WEB Ethernet ----------------------------------------------------------------------

struct TIdleCase {
    const char* Device; // "Idle Time" read from the device
    // Whether the idle-time choice should be selected after the load.
    bool IdleChosen;
    // The idle box text expected after the load.
    const char* Shown;
};

class CfgWebEthernetLoad : public ::testing::TestWithParam<TIdleCase> {};

TEST_P(CfgWebEthernetLoad, TheIdleBoxIsEnabledExactlyWhenIdleTimeIsChosen) {
    const TIdleCase& c = GetParam();
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    Load(page, {{"Address Mode", "1"}, {"Idle Time", c.Device}});
    EXPECT_EQ(page.Checked(TCfgWebEthernetPage::fIdleTimeSelect), c.IdleChosen);
    EXPECT_EQ(page.Checked(TCfgWebEthernetPage::fAlwaysConnect), !c.IdleChosen);
    EXPECT_EQ(page.State(TCfgWebEthernetPage::fIdleTime).Enabled, c.IdleChosen);
    EXPECT_EQ(page.Text(TCfgWebEthernetPage::fIdleTime), c.Shown);
}

// A device value of "0" means always connect, and the idle box then shows 600 instead of 0. Any
// nonzero value, even 99999 above the range the edit enforces, is shown as read and selects idle
// time.
INSTANTIATE_TEST_SUITE_P(Cases, CfgWebEthernetLoad,
                         ::testing::Values(TIdleCase{"0", false, "600"},
                                           TIdleCase{"30", true, "30"},
                                           TIdleCase{"99999", true, "99999"},
                                           TIdleCase{"600", true, "600"}));

struct TLeaveCase {
    // The text typed into the idle box.
    const char* Typed;
    // The box text after LeaveIdleTime.
    const char* After;
    const char* Stored; // nullptr: the store refuses it
};

class CfgWebEthernetIdle : public ::testing::TestWithParam<TLeaveCase> {};

TEST_P(CfgWebEthernetIdle, LeavingTheBoxKeepsANumberWithin60To60000) {
    const TLeaveCase& c = GetParam();
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    Load(page, {{"Address Mode", "1"}, {"Idle Time", "600"}});
    page.SetText(TCfgWebEthernetPage::fIdleTime, c.Typed);
    // LeaveIdleTime trims spaces and clamps a number to the range 60 to 60000, without throwing.
    // Text that is no number, like "1 2", stays as typed for the store to refuse.
    ASSERT_NO_THROW(page.LeaveIdleTime());
    EXPECT_EQ(page.Text(TCfgWebEthernetPage::fIdleTime), c.After);
    if (!c.Stored) {
        EXPECT_THROW(page.BuildWriteArray(), EInvalidParameter);
        // Not while "Always Connect" is chosen: the box is disabled then.
        page.SetChecked(TCfgWebEthernetPage::fAlwaysConnect, true);
        EXPECT_EQ(ValueText(page.BuildWriteArray(), "Idle Time"), "0");
        return;
    }
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Idle Time"), c.Stored);
}

// Worked cases: 30 becomes 60, 99999 becomes 60000, " 1200 " trims to 1200, and empty or "0"
// become 60.
INSTANTIATE_TEST_SUITE_P(Cases, CfgWebEthernetIdle,
                         ::testing::Values(TLeaveCase{"30", "60", "60"},
                                           TLeaveCase{"99999", "60000", "60000"},
                                           TLeaveCase{" 1200 ", "1200", "1200"},
                                           TLeaveCase{"", "60", "60"}, TLeaveCase{"0", "60", "60"},
                                           TLeaveCase{"1 2", "1 2", nullptr}));

TEST(CfgWebEthernetPage, TheChoicesAreRadioButtonsAndAlwaysConnectWritesZero) {
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    Load(page, {{"Address Mode", "1"}, {"Idle Time", "900"}, {"Connect with AP on Startup", "1"}});
    // Checking always connect clears idle time and disables the box, and the store then writes 0
    // in place of the box's 900.
    page.SetChecked(TCfgWebEthernetPage::fAlwaysConnect, true);
    EXPECT_FALSE(page.Checked(TCfgWebEthernetPage::fIdleTimeSelect));
    EXPECT_FALSE(page.State(TCfgWebEthernetPage::fIdleTime).Enabled);
    TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Idle Time"), "0");
    EXPECT_EQ(ValueText(write, "Address Mode"), "1");
    // Address Mode and the startup value go out exactly as they were loaded.
    EXPECT_EQ(ValueText(write, "Connect with AP on Startup"), "1"); // as read
    // Choosing idle time again brings back the box's 900, so the text survived while the box was
    // disabled.
    page.SetChecked(TCfgWebEthernetPage::fIdleTimeSelect, true);
    EXPECT_FALSE(page.Checked(TCfgWebEthernetPage::fAlwaysConnect));
    EXPECT_TRUE(page.State(TCfgWebEthernetPage::fIdleTime).Enabled);
    write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Idle Time"), "900");
}

struct TImportChoiceCase {
    // Profile text to import.
    const char* File;
    // The choice expected to be selected after the import.
    bool IdleChosen;
};

class CfgWebEthernetImport : public ::testing::TestWithParam<TImportChoiceCase> {};

TEST_P(CfgWebEthernetImport, LeavesExactlyOneChoiceAndTheBoxEnabledWithIdle) {
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    // Loading idle "0" starts the page on always connect, so any idle selection must come from the
    // import.
    Load(page, {{"Idle Time", "0"}});
    ASSERT_TRUE(page.ImportFromFile(FileOf(GetParam().File)));
    EXPECT_EQ(page.Checked(TCfgWebEthernetPage::fIdleTimeSelect), GetParam().IdleChosen);
    EXPECT_EQ(page.Checked(TCfgWebEthernetPage::fAlwaysConnect), !GetParam().IdleChosen);
    EXPECT_EQ(page.State(TCfgWebEthernetPage::fIdleTime).Enabled, GetParam().IdleChosen);
}

// In these cases Idle Time Select "1" wins. Otherwise Always Connect "1" selects always connect,
// and when neither selects anything, as with both "0" or an empty section, idle time is chosen.
// Exactly one choice is set each time.
INSTANTIATE_TEST_SUITE_P(
    Cases, CfgWebEthernetImport,
    ::testing::Values(TImportChoiceCase{"[Ethernet]\nAlways Connect=1\nIdle Time Select=1\n", true},
                      TImportChoiceCase{"[Ethernet]\nAlways Connect=1\nIdle Time Select=0\n",
                                        false},
                      TImportChoiceCase{"[Ethernet]\nAlways Connect=0\nIdle Time Select=0\n", true},
                      TImportChoiceCase{"[Ethernet]\n", true}));

TEST(CfgWebEthernetPage, FixedAddressesComeFromTheWepSectionAndTheCountIsLimited) {
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    Load(page, {{"Address Mode", "1"}});
    // Address Mode "1" keeps the fixed list hidden.
    EXPECT_FALSE(page.FixedAddressesShown());
    // Count 5000 is cut to 1023 rows. The WEP section supplies the addresses under keys Addr 0,
    // Addr 1 and so on.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Ethernet]\nAuto Detect=0\nCount=5000\n"
                                           "[WEP]\nAddr 0=0a:00:00:00:00:01\nAddr 2=\n")));
    EXPECT_TRUE(page.FixedAddressesShown());
    ASSERT_EQ(page.RowCount(), 1023);
    EXPECT_EQ(page.Row(0), QStringList({"0a:00:00:00:00:01"}));
    EXPECT_EQ(page.Row(1), QStringList({"00:00:00:00:00:00"})); // a missing key
    EXPECT_EQ(page.Row(2), QStringList({""}));                  // an empty one
    EXPECT_EQ(page.Text(TCfgWebEthernetPage::fCount), "1023");
    const TMibRows rows = page.BuildWriteRows();
    // An empty row is stored as six zero bytes, just like a missing one.
    EXPECT_EQ(ValueText(rows[2], "Client Address"), "000000000000");
    // A negative count gives no rows, and this file's missing Auto Detect hides the list again.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Ethernet]\nCount=-3\n")));
    EXPECT_EQ(page.RowCount(), 0);
    EXPECT_FALSE(page.FixedAddressesShown()); // "Auto Detect" defaults to true
}

TEST(CfgWebEthernetPage, EditAndClearOfAFixedAddressAndTheFile) {
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    // Device rows are shown before the scalar values are loaded; the second row is six zero bytes.
    page.ShowReadRows({DeviceRow(page, {QByteArray::fromHex("0A4001000001")}),
                       DeviceRow(page, {QByteArray(6, '\0')})});
    Load(page, {{"Address Mode", "0"}, {"Idle Time", "120"}});
    EXPECT_TRUE(page.FixedAddressesShown());
    EXPECT_FALSE(page.CanInsertRows());
    page.ClearRow(1); // already clear
    // Clearing a row that already holds zeros does not mark the page modified.
    EXPECT_FALSE(page.Modified());
    // CheckEdit is static and separates a completely blank mask from a partly typed one.
    EXPECT_EQ(TCfgWebEthernetPage::CheckEdit("__:__:__:__:__:__"), "Mac Address is Empty");
    EXPECT_EQ(TCfgWebEthernetPage::CheckEdit("0A:__:__:__:__:__"), "Invalid Mac Address!");
    page.EditRow(1, "0C:00:00:00:00:02");
    EXPECT_TRUE(page.Modified());
    page.ClearRow(0);
    EXPECT_EQ(page.Row(0), QStringList({"00:00:00:00:00:00"}));
    TProfileFile file;
    // The export gives Auto Detect "0" for Address Mode "0", Count as the row count 2, and the
    // idle value 120. Each row goes to the WEP section as Addr <index>, in the text as edited.
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("Ethernet"), QStringList({"Auto Detect", "Count", "Always Connect",
                                                  "Idle Time Select", "Idle Time Value"}));
    EXPECT_EQ(file.ReadString("Ethernet", "Auto Detect", {}), "0");
    EXPECT_EQ(file.ReadString("Ethernet", "Count", {}), "2");
    EXPECT_EQ(file.ReadString("Ethernet", "Idle Time Value", {}), "120");
    EXPECT_EQ(file.ReadString("WEP", "Addr 1", {}), "0C:00:00:00:00:02");
    // With auto detect the hidden list takes no part in the store's check.
    page.SetRow(1, {"not an address"});
    // A bad row makes Check throw only while the fixed list is in use.
    EXPECT_THROW(page.Check(), EInvalidParameter);
    page.SetChecked(TCfgWebEthernetPage::fAutoDetect, true);
    EXPECT_NO_THROW(page.Check());
    // Checking auto detect writes Address Mode "1".
    EXPECT_EQ(ValueText(page.BuildWriteArray(), "Address Mode"), "1");
}

TEST(CfgWebEthernetPage, AnImportOfFewerAddressesClearsTheRowsTheDeviceHeld) {
    TCfgWebEthernetPage page(Host(ptWEB, 0x1A0));
    // The device holds three addresses before the import.
    page.ShowReadRows({DeviceRow(page, {QByteArray::fromHex("0A4001000001")}),
                       DeviceRow(page, {QByteArray::fromHex("0A4001000002")}),
                       DeviceRow(page, {QByteArray::fromHex("0A4001000003")})});
    Load(page, {{"Address Mode", "0"}});
    // The file names one address and a count of 1.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Ethernet]\nAuto Detect=0\nCount=1\n"
                                           "[WEP]\nAddr 0=0c:00:00:00:00:01\n")));
    // Rows the file does not name are written as no address, so the old ones go.
    ASSERT_EQ(page.RowCount(), 3);
    EXPECT_EQ(page.Row(0), QStringList({"0c:00:00:00:00:01"}));
    EXPECT_EQ(page.Row(1), QStringList({"00:00:00:00:00:00"}));
    EXPECT_EQ(page.Row(2), QStringList({"00:00:00:00:00:00"}));
    // All three rows are written, with the two the file did not name as zeros.
    const TMibRows rows = page.BuildWriteRows();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(ValueText(rows[2], "Client Address"), "000000000000");
    // More rows than the device held stay as the file has them.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Ethernet]\nAuto Detect=0\nCount=4\n")));
    EXPECT_EQ(page.RowCount(), 4);
}

} // namespace
