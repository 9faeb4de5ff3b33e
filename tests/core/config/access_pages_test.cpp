// The list pages without a device: MAC access control, SNMP access control and trap servers.
// What a load shows from device rows, what a store would write, the row editors' checks, and
// the file sections.

#include "config_test_support.h"

#include "core/config/cfg_mac_page.h"
#include "core/config/cfg_mac_text.h"
#include "core/config/cfg_snmp_page.h"
#include "core/config/cfg_trap_page.h"
#include "core/config/profile_file.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

// Builds a profile file from literal section text, so imports and exports can be tested without a
// file on disk.
TProfileFile FileOf(const char* text) {
    TProfileFile file;
    file.SetData(QByteArray(text));
    return file;
}

// A device row of the page's table: the column template with these values, in column order.
TMibArray DeviceRow(const TCfgTablePageModel& page, const QList<QVariant>& values) {
    // The column template keeps each column's other fields, such as its OID, and only Value is
    // replaced; a missing value becomes a null QVariant, because QList::value returns a
    // default-constructed element past the end.
    TMibArray row = page.Columns();
    for (int i = 0; i < row.size(); ++i)
        row[i].Value = values.value(i);
    return row;
}

QByteArray MacBytes(const char* hex) {
    // The page gets the address as six raw bytes and shows it as colon-separated lowercase hex.
    return QByteArray::fromHex(hex);
}

// ---- MAC access control ----------------------------------------------------------------

TEST(CfgMacPage, ALoadShowsStatusAddressAndIdentification) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    // RowsChanged is expected once for the whole set of rows, not once per row.
    QSignalSpy rowsChanged(&page, &TCfgTablePageModel::RowsChanged);
    // The template's columns are the address bytes, the Disable code and the comment, in that
    // order; the page shows them as status, address and identification.
    page.ShowReadRows({DeviceRow(page, {MacBytes("00112233445A"), "1", "Lab"}),
                       DeviceRow(page, {MacBytes("0A0B0C0D0E0F"), "0", "desk"}),
                       DeviceRow(page, {MacBytes("020000000001"), "5", ""})});
    // Count and Option are the scalar fields loaded with the rows; Option 2 selects the third
    // choice, Denied List.
    Load(page, {{"Count", "3"}, {"Option", "2"}});
    EXPECT_EQ(rowsChanged.count(), 1);
    ASSERT_EQ(page.RowCount(), 3);
    EXPECT_EQ(page.ColumnTitles(), QStringList({"Status", "MAC Address", "Identification"}));
    // A Disable code of 1 shows as Disable and 0 as Enable.
    EXPECT_EQ(page.Row(0), QStringList({"Disable", "00:11:22:33:44:5a", "Lab"}));
    EXPECT_EQ(page.Row(1), QStringList({"Enable", "0a:0b:0c:0d:0e:0f", "desk"}));
    // Any value but 1 is an entry in use.
    EXPECT_EQ(page.Cell(2, TCfgMacPage::colStatus), "Enable");
    EXPECT_EQ(page.Position(TCfgMacPage::fAccessOption), 2);
    EXPECT_EQ(page.State(TCfgMacPage::fAccessOption).Items,
              QStringList({"Disabled", "Accepted List", "Denied List"}));
    EXPECT_EQ(page.Text(TCfgMacPage::fCount), "3");
    // Showing device values is not a user edit, so the page stays unmodified.
    EXPECT_FALSE(page.Modified());
}

TEST(CfgMacPage, AStoreWritesTheRowsInListOrderThenCountAndOption) {
    TCfgMacPage page(Host(ptLX4810, kAllFeatures));
    Load(page, {{"Count", "0"}, {"Option", "7"}});
    EXPECT_EQ(page.Position(TCfgMacPage::fAccessOption), 0); // an unknown code: "Disabled"
    // A TEntry holds the not-in-use flag, the address text and the comment; true here is written
    // back as Disable 1.
    page.AddEntry({true, "00:11:22:33:44:55", "Lab"});
    page.AddEntry({false, "0a:0B:0c:0D:0e:0F", ""});
    page.SetPosition(TCfgMacPage::fAccessOption, 1);
    EXPECT_TRUE(page.Modified());
    // Rows are built in list order, and each keeps the OIDs of the template.
    const TMibRows rows = page.BuildWriteRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][0].Oid, "1.3.6.1.4.1.6923.6.1.15.1.2");
    // Stored addresses lose their colons and come out in capitals, whatever case was typed.
    EXPECT_EQ(ValueText(rows[0], "MAC Address"), "001122334455");
    EXPECT_EQ(ValueText(rows[0], "Disable"), "1");
    EXPECT_EQ(ValueText(rows[0], "Comment"), "Lab");
    EXPECT_EQ(ValueText(rows[1], "MAC Address"), "0A0B0C0D0E0F");
    EXPECT_EQ(ValueText(rows[1], "Disable"), "0");
    // The scalar Count comes from the list, 2 rows, not from the 0 that was loaded, and Option is
    // the chosen position, 1.
    const TMibArray write = page.BuildWriteArray();
    EXPECT_EQ(ValueText(write, "Count"), "2");
    EXPECT_EQ(ValueText(write, "Option"), "1");
}

// A text from the masked address editor and the refusal expected for it.
struct TMacEditCase {
    const char* Text;
    const char* Refusal; // "" when taken
};

class CfgMacNewEdit : public ::testing::TestWithParam<TMacEditCase> {};

TEST_P(CfgMacNewEdit, RefusesAnEmptyOrPartAddress) {
    const TMacEditCase& c = GetParam();
    // The page's check and the editor's check must give the same refusal for the same text: an
    // all-blank mask or an empty text is empty, any blank place or a non-hex digit is invalid, and
    // lowercase hex is taken.
    EXPECT_EQ(TCfgMacPage::CheckEntry({false, c.Text, "x"}), QString::fromLatin1(c.Refusal));
    EXPECT_EQ(MacEditError(c.Text), QString::fromLatin1(c.Refusal));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CfgMacNewEdit,
    ::testing::Values(TMacEditCase{"__:__:__:__:__:__", "Mac Address is Empty"},
                      TMacEditCase{"", "Mac Address is Empty"},
                      TMacEditCase{"12:34:__:__:__:__", "Invalid Mac Address!"},
                      TMacEditCase{"12:34:56:78:9A:BG", "Invalid Mac Address!"},
                      TMacEditCase{"12:34:56:78:9A:BC", ""},
                      TMacEditCase{"0a:0b:0c:0d:0e:0f", ""}));

TEST(CfgMacText, TheKeyFilterPassesHexDigitsAsCapitals) {
    // Hex letters come back in capitals, and any other key gives a null QChar.
    EXPECT_EQ(FilterMacKey(u'a'), QChar(u'A'));
    EXPECT_EQ(FilterMacKey(u'F'), QChar(u'F'));
    EXPECT_EQ(FilterMacKey(u'7'), QChar(u'7'));
    EXPECT_TRUE(FilterMacKey(u'g').isNull());
    EXPECT_TRUE(FilterMacKey(u'G').isNull());
    EXPECT_TRUE(FilterMacKey(u'z').isNull());
}

TEST(CfgMacPage, TheEditorsActionsAndTheSort) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    QSignalSpy modified(&page, &TCfgPageModel::PageModified);
    // Each add emits PageModified once, so three adds give a count of 3.
    page.AddEntry({false, "00:00:00:00:00:03", "c"});
    page.AddEntry({false, "00:00:00:00:00:01", "a"});
    page.AddEntry({true, "00:00:00:00:00:02", "b"});
    EXPECT_EQ(modified.count(), 3);
    // EntryOfRow reads an entry back from the shown texts, with Disable in the status column
    // meaning NotUse.
    const TCfgMacPage::TEntry entry = TCfgMacPage::EntryOfRow(page.Row(2));
    EXPECT_TRUE(entry.NotUse);
    EXPECT_EQ(entry.Mac, "00:00:00:00:00:02");
    EXPECT_EQ(entry.Comment, "b");
    page.EditEntry(2, entry); // the same texts: nothing changes
    EXPECT_EQ(modified.count(), 3);
    page.EditEntry(2, {false, "00:00:00:00:00:02", "b2"});
    EXPECT_EQ(page.Row(2), QStringList({"Enable", "00:00:00:00:00:02", "b2"}));
    // The order of the list is the order of the entries on the device: a sort is an edit.
    page.SortRows(TCfgMacPage::colMacAddress);
    EXPECT_EQ(page.Cell(0, TCfgMacPage::colIdentification), "a");
    // The edit took the count from 3 to 4 and the sort took it to 5.
    EXPECT_EQ(modified.count(), 5);
    // DeleteEntry returns the row to select next: with three rows, deleting row 0 moves the old
    // row 1 up to 0; with two left, deleting the last row has no follower, so -1.
    EXPECT_EQ(page.DeleteEntry(0), 0); // the entry that followed is selected
    EXPECT_EQ(page.DeleteEntry(1), -1);
    EXPECT_EQ(page.RowCount(), 1);
    // The count field follows the number of rows left.
    EXPECT_EQ(page.Text(TCfgMacPage::fCount), "1");
}

TEST(CfgMacPage, TheStoreCheckRefusesAnEntryWithoutAWholeAddress) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // Row 0 is whole, row 1 has no address and row 2 only part of one, yet the import takes all
    // three.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Mac Access Ctrls]\nCount=3\nMac 0=Enable\t00:11:22:"
                                           "33:44:55\tok\nMac 1=Enable\t\tno address\n"
                                           "Mac 2=Disable\t00:11\tpart\n")));
    try {
        // Check names the first bad row in 1-based form, so the row without an address is Row 2.
        page.Check();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        EXPECT_EQ(e.Message(), "Row 2: Mac Address is Empty");
    }
    page.DeleteEntry(1);
    // With the empty row gone, the part address sits at index 1, and BuildWriteRows fails to
    // convert it into write rows.
    EXPECT_THROW(page.BuildWriteRows(), EConvertError);
    page.DeleteEntry(1);
    // With only the whole entry left, the check passes.
    EXPECT_NO_THROW(page.Check());
}

TEST(CfgMacPage, ItsSectionIsErasedBeforeItIsWritten) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    Load(page, {{"Option", "1"}});
    page.AddEntry({false, "00:11:22:33:44:55", "Lab"});
    page.AddEntry({true, "00:11:22:33:44:66", "tab\there"});
    // The old section has keys past the new count and a stray key, and the IP section after it
    // must survive.
    TProfileFile file = FileOf("[Mac Access Ctrls]\nCount=5\nMac 2=old\nMac 4=old\nStray=1\n"
                               "[IP]\nDHCP=1\n");
    // The export clears the whole section first, so only the option, the count and one key per
    // entry remain; each entry is status, address and comment joined by tabs, and a tab inside the
    // comment becomes a space.
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("Mac Access Ctrls"),
              QStringList({"Access Option", "Count", "Mac 0", "Mac 1"}));
    EXPECT_EQ(file.ReadString("Mac Access Ctrls", "Access Option", {}), "1");
    EXPECT_EQ(file.ReadString("Mac Access Ctrls", "Count", {}), "2");
    EXPECT_EQ(file.ReadString("Mac Access Ctrls", "Mac 0", {}), "Enable\t00:11:22:33:44:55\tLab");
    EXPECT_EQ(file.ReadString("Mac Access Ctrls", "Mac 1", {}),
              "Disable\t00:11:22:33:44:66\ttab here");
    EXPECT_EQ(file.ReadString("IP", "DHCP", {}), "1");
}

TEST(CfgMacPage, AnImportReadsAtMost1023KeysAndSkipsEmptyOnes) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    TProfileFile file;
    file.WriteInteger("Mac Access Ctrls", "Access Option", 9);
    // The Count in the file is not used as a limit: 2000 is given, yet the key one past Mac 1022
    // is not read.
    file.WriteInteger("Mac Access Ctrls", "Count", 2000);
    file.WriteString("Mac Access Ctrls", "Mac 0", "Disable\t00:00:00:00:00:01");
    // An empty value is skipped and gives no row, so three rows come in.
    file.WriteString("Mac Access Ctrls", "Mac 1", "");
    // Fields after the third are ignored.
    file.WriteString("Mac Access Ctrls", "Mac 5", "Enable\t00:00:00:00:00:05\tfive\textra");
    file.WriteString("Mac Access Ctrls", "Mac 1022", "Enable\t00:00:00:00:03:FE\tlast");
    file.WriteString("Mac Access Ctrls", "Mac 1023", "Enable\t00:00:00:00:03:FF\tbeyond");
    ASSERT_TRUE(page.ImportFromFile(file));
    // An import counts as an edit, so the page is modified.
    EXPECT_TRUE(page.Modified());
    // An Access Option of 9 in the file lands on position 2, while the unknown device code 7
    // earlier landed on position 0.
    EXPECT_EQ(page.Position(TCfgMacPage::fAccessOption), 2);
    ASSERT_EQ(page.RowCount(), 3);
    EXPECT_EQ(page.Row(0), QStringList({"Disable", "00:00:00:00:00:01", ""}));
    EXPECT_EQ(page.Row(1), QStringList({"Enable", "00:00:00:00:00:05", "five"}));
    EXPECT_EQ(page.Cell(2, TCfgMacPage::colIdentification), "last");
    EXPECT_EQ(page.Text(TCfgMacPage::fCount), "3");
}

TEST(CfgMacPage, AnIdentificationLongerThanTheDeviceTakesIsRefusedBeforeAnythingIsSent) {
    TCfgMacPage page(Host(ptLX310, kAllFeatures));
    Load(page);
    // 32 characters is the longest identification taken; one more makes Check fail, naming the
    // 1-based row and the field.
    const QString longest(32, u'i');
    page.AddEntry({false, "00:11:22:33:44:55", longest});
    EXPECT_NO_THROW(page.Check());
    page.AddEntry({false, "00:11:22:33:44:56", longest + u'i'});
    try {
        page.Check();
        FAIL() << "an identification of 33 characters was taken";
    } catch (const EInvalidParameter& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Row 2: Identification: at most 32 characters"));
    }
}

// ---- SNMP access control ---------------------------------------------------------------

struct TRightsCase {
    // Code is the rights value read from the device, Shown the cell text for it, and Stored the
    // value written back.
    const char* Code;
    const char* Shown;
    const char* Stored;
};

class CfgSnmpRights : public ::testing::TestWithParam<TRightsCase> {};

TEST_P(CfgSnmpRights, AnUnknownCodeIsShownDisabledAndStoredThree) {
    const TRightsCase& c = GetParam();
    TCfgSNMPPage page(Host(ptBridge, 0x1A0));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "public", c.Code})});
    EXPECT_EQ(page.Cell(0, TCfgSNMPPage::colAccessRights), c.Shown);
    // The written code comes from the shown text, so every code shown as Disabled, whatever it
    // was, is written as 3.
    page.SetModified(true);
    EXPECT_EQ(ValueText(page.BuildWriteRows().at(0), "Access Rights"), c.Stored);
}

INSTANTIATE_TEST_SUITE_P(Codes, CfgSnmpRights,
                         ::testing::Values(TRightsCase{"1", "Read", "1"},
                                           TRightsCase{"2", "Read/Write", "2"},
                                           TRightsCase{"3", "Disabled", "3"},
                                           TRightsCase{"7", "Disabled", "3"},
                                           TRightsCase{"0", "Disabled", "3"}));

TEST(CfgSNMPPage, EditAndClearOfARow) {
    TCfgSNMPPage page(Host(ptLX310, kAllFeatures));
    page.ShowReadRows(
        {DeviceRow(page, {"127.0.0.1", "public", "2"}), DeviceRow(page, {"0.0.0.0", "", "3"})});
    // Rows on this page can't be inserted, only edited or cleared.
    EXPECT_FALSE(page.CanInsertRows());
    const TCfgSNMPPage::TEdit edit = TCfgSNMPPage::EditOfRow(page.Row(0));
    EXPECT_EQ(edit.Address, "127.0.0.1");
    EXPECT_EQ(edit.Password, "public");
    EXPECT_EQ(edit.Rights, 2);
    // RightsPosition turns a code into an index into RightsTexts: code 2 is index 1, Read/Write.
    EXPECT_EQ(TCfgSNMPPage::RightsPosition(edit.Rights), 1);
    // A TEdit holds the address, the community and the rights code; code 1 shows as Read.
    page.EditRow(1, {"10.1.2.3", "secret", 1});
    EXPECT_EQ(page.Row(1), QStringList({"10.1.2.3", "secret", "Read"}));
    EXPECT_TRUE(page.Modified());
    // ClearRow puts back the no-manager values: the all-zero address, an empty community and
    // Disabled, which is written as code 3.
    page.ClearRow(0);
    EXPECT_EQ(page.Row(0), QStringList({"0.0.0.0", "", "Disabled"}));
    const TMibRows rows = page.BuildWriteRows();
    EXPECT_EQ(ValueText(rows[0], "IP Address"), "0.0.0.0");
    EXPECT_EQ(ValueText(rows[0], "Community"), "");
    EXPECT_EQ(ValueText(rows[0], "Access Rights"), "3");
    EXPECT_EQ(ValueText(rows[1], "Community"), "secret");
}

TEST(CfgSNMPPage, TheEditorRefusesAnEmptyPasswordAndTakesAnyAddress) {
    // An empty community is refused whatever the rights, and the address is not checked here.
    EXPECT_EQ(TCfgSNMPPage::CheckEdit({"0.0.0.0", "", 1}), "Password is Empty");
    EXPECT_EQ(TCfgSNMPPage::CheckEdit({"0.0.0.0", "x", 3}), "");
    // A row imported from a missing key: the editor opens at 0.0.0.0 (no error).
    const TCfgSNMPPage::TEdit edit = TCfgSNMPPage::EditOfRow({"", "", ""});
    EXPECT_EQ(edit.Address, "0.0.0.0");
    EXPECT_EQ(edit.Rights, 3);
    // An unknown code opens the editor at index 0, Read, although the table shows such a code as
    // Disabled.
    EXPECT_EQ(TCfgSNMPPage::RightsPosition(7), 0);
    EXPECT_EQ(TCfgSNMPPage::RightsTexts(), QStringList({"Read", "Read/Write", "Disabled"}));
}

TEST(CfgSNMPPage, ThePasswordIsShownMaskedAndNeverInAnErrorText) {
    TCfgSNMPPage page(Host(ptWEB, 0x1A0));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "s3cr3t-community", "2"})});
    // DisplayCell shows one asterisk per character of the community, 16 here, while Cell still
    // gives the real text.
    EXPECT_EQ(page.DisplayCell(0, TCfgSNMPPage::colPassword), "****************");
    EXPECT_EQ(page.Cell(0, TCfgSNMPPage::colPassword), "s3cr3t-community");
    EXPECT_EQ(page.DisplayCell(0, TCfgSNMPPage::colIpAddress), "10.0.0.1");
    page.EditRow(0, {"10.0.0.1", "s3cr3t-community", 2});
    // SetRow puts texts in without the editor's checks, so the bad address only reaches Check.
    page.SetRow(0, {"10.0.0.999", "s3cr3t-community", "Read"});
    try {
        page.Check();
        FAIL() << "accepted";
    } catch (const EInvalidParameter& e) {
        // The error must name the bad address but contain no part of the community.
        EXPECT_TRUE(e.Message().contains("10.0.0.999")) << e.Message().toStdString();
        EXPECT_FALSE(e.Message().contains("s3cr3t")) << e.Message().toStdString();
    }
    // The file keeps it: an export must import again.
    page.SetRow(0, {"10.0.0.9", "s3cr3t-community", "Read"});
    TProfileFile file;
    page.ExportToFile(file);
    // The export writes the community in plain text, joined by tabs with the address and the
    // rights text.
    EXPECT_EQ(file.ReadString("SNMP Access Ctrls", "IP 0", {}), "10.0.0.9\ts3cr3t-community\tRead");
}

TEST(CfgSNMPPage, TheFileHoldsFourRowsAndAMissingKeyIsStoredAsNoManager) {
    TCfgSNMPPage page(Host(ptLX310, kAllFeatures));
    TMibRows device;
    // Five device rows are shown, but only the first four reach the file.
    for (int i = 1; i <= 5; ++i)
        device.append(DeviceRow(page, {QStringLiteral("10.0.0.%1").arg(i), "c", "1"}));
    page.ShowReadRows(device);
    TProfileFile file;
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("SNMP Access Ctrls"), QStringList({"IP 0", "IP 1", "IP 2", "IP 3"}));

    // An import always gives four rows: a key with only an address gets an empty community and no
    // rights text, and a missing key gives an all-empty row.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[SNMP Access Ctrls]\nIP 0=10.0.0.7\tpw\tRead/Write\n"
                                           "IP 1=10.0.0.8\n")));
    ASSERT_EQ(page.RowCount(), 4);
    EXPECT_EQ(page.Row(1), QStringList({"10.0.0.8", "", ""}));
    EXPECT_EQ(page.Row(2), QStringList({"", "", ""}));
    const TMibRows rows = page.BuildWriteRows();
    EXPECT_EQ(ValueText(rows[0], "Access Rights"), "2");
    EXPECT_EQ(ValueText(rows[1], "Access Rights"), "3"); // no rights text: "Disabled"
    // All-empty rows are written as the all-zero address, no community and code 3.
    for (int i : {2, 3}) {
        EXPECT_EQ(ValueText(rows[i], "IP Address"), "0.0.0.0");
        EXPECT_EQ(ValueText(rows[i], "Community"), "");
        EXPECT_EQ(ValueText(rows[i], "Access Rights"), "3");
    }
}

TEST(CfgSNMPPage, ACommunityLongerThanTheDeviceTakesIsRefusedWithoutQuotingIt) {
    TCfgSNMPPage page(Host(ptLX310, kAllFeatures));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "public", "1"})});
    const QString community(33, u'c');
    // SetRow skips the editor, and Check refuses 33 characters, naming the field Password and not
    // quoting the text.
    page.SetRow(0, {"10.0.0.1", community, "Read"});
    try {
        page.Check();
        FAIL() << "a community of 33 characters was taken";
    } catch (const EInvalidParameter& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("Row 1: Password: at most 32 characters"));
        EXPECT_FALSE(error.Message().contains(community));
    }
}

TEST(CfgSNMPPage, ItsSectionIsErasedBeforeItIsWritten) {
    TCfgSNMPPage page(Host(ptLX310, kAllFeatures));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "public", "1"}),
                       DeviceRow(page, {"10.0.0.2", "private", "2"})});
    // Keys IP 2 and IP 3 left from an older export must go, and other sections must stay.
    TProfileFile file = FileOf("[SNMP Access Ctrls]\nIP 2=10.9.9.2\told\tRead\n"
                               "IP 3=10.9.9.3\told\tRead\n[IP]\nDHCP=1\n");
    page.ExportToFile(file);
    EXPECT_EQ(file.Keys("SNMP Access Ctrls"), QStringList({"IP 0", "IP 1"}));
    EXPECT_EQ(file.ReadString("IP", "DHCP", {}), "1");
    // An import of that file holds no manager in rows 2 and 3.
    ASSERT_TRUE(page.ImportFromFile(file));
    EXPECT_EQ(page.Row(2), QStringList({"", "", ""}));
}

// ---- Trap servers ----------------------------------------------------------------------

TEST(CfgTrapPage, PortTextsFollowTheAddressAndTheCode) {
    TCfgTrapPage page(Host(ptBridge, 0x1A0));
    // Code 0 shows Ethernet and 1 shows Wireless; any other code, or the all-zero address with any
    // code, shows no port type.
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "0"}), DeviceRow(page, {"10.0.0.2", "1"}),
                       DeviceRow(page, {"10.0.0.3", "2"}), DeviceRow(page, {"0.0.0.0", "1"})});
    EXPECT_EQ(page.Row(0), QStringList({"10.0.0.1", "Ethernet"}));
    EXPECT_EQ(page.Row(1), QStringList({"10.0.0.2", "Wireless"}));
    EXPECT_EQ(page.Row(2), QStringList({"10.0.0.3", ""}));
    EXPECT_EQ(page.Row(3), QStringList({"0.0.0.0", ""}));
}

TEST(CfgTrapPage, EditClearAndRowsWithoutAddressOrPortStoreZero) {
    TCfgTrapPage page(Host(ptLX310, kAllFeatures));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "1"}), DeviceRow(page, {"10.0.0.2", "0"})});
    // EditOfRow reads the port type back as its code.
    const TCfgTrapPage::TEdit edit = TCfgTrapPage::EditOfRow(page.Row(0));
    EXPECT_EQ(edit.Address, "10.0.0.1");
    EXPECT_EQ(edit.PortType, 1);
    // 0.0.0.0 with "Wireless" chosen shows no port type and stores 0.
    page.EditRow(0, {"0.0.0.0", 1});
    EXPECT_EQ(page.Row(0), QStringList({"0.0.0.0", ""}));
    // ClearRow gives the same no-receiver row.
    page.ClearRow(1);
    EXPECT_EQ(page.Row(1), QStringList({"0.0.0.0", ""}));
    EXPECT_TRUE(page.Modified());
    TMibRows rows = page.BuildWriteRows();
    // Both rows are written as the all-zero address on port type 0.
    for (const TMibArray& row : rows) {
        EXPECT_EQ(ValueText(row, "Trap Server"), "0.0.0.0");
        EXPECT_EQ(ValueText(row, "Port Type"), "0");
    }
    // A file without the keys: four rows, each stored as no receiver on port type 0.
    ASSERT_TRUE(page.ImportFromFile(FileOf("[Trap Server]\nServer 1=10.9.9.9\tWireless\n")));
    ASSERT_EQ(page.RowCount(), 4);
    rows = page.BuildWriteRows();
    // Server 0 is missing from the file, so row 0 is a no-receiver row; the Wireless text of
    // Server 1 comes back as code 1.
    EXPECT_EQ(ValueText(rows[0], "Trap Server"), "0.0.0.0");
    EXPECT_EQ(ValueText(rows[0], "Port Type"), "0");
    EXPECT_EQ(ValueText(rows[1], "Trap Server"), "10.9.9.9");
    EXPECT_EQ(ValueText(rows[1], "Port Type"), "1");
    TProfileFile file;
    page.ExportToFile(file);
    // A no-receiver row exports as two empty fields, that is a lone tab, and each of the four rows
    // gets a key.
    EXPECT_EQ(file.ReadString("Trap Server", "Server 0", "<none>"), "\t");
    EXPECT_EQ(file.Keys("Trap Server").size(), 4);
}

TEST(CfgTrapPage, ItsSectionIsErasedBeforeItIsWritten) {
    TCfgTrapPage page(Host(ptBridge, 0x1A0));
    page.ShowReadRows({DeviceRow(page, {"10.0.0.1", "0"})});
    TProfileFile file = FileOf("[Trap Server]\nServer 3=10.9.9.3\tWireless\n[IP]\nDHCP=1\n");
    page.ExportToFile(file);
    // Only the key for the single shown row is left, and the IP section is untouched.
    EXPECT_EQ(file.Keys("Trap Server"), QStringList({"Server 0"}));
    EXPECT_EQ(file.ReadString("IP", "DHCP", {}), "1");
}

} // namespace
