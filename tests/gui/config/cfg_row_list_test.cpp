// The list pages' parts without a device: the item model over a table page (checked with
// QAbstractItemModelTester), the list with its actions and keys, the MAC box's key filter and
// the row editors' checks.

#include "cfg_test_pages.h"

#include "core/config/cfg_mac_page.h"
#include "core/config/cfg_snmp_page.h"
#include "core/config/cfg_trap_page.h"
#include "core/config/cfg_web_ethernet_page.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/cfg_table_item_model.h"
#include "gui/config/mac_address_edit.h"
#include "gui/config/pages/form_addr_edit.h"
#include "gui/config/pages/form_mac_new_edit.h"
#include "gui/config/pages/form_snmp_new_edit.h"
#include "gui/config/pages/form_trap_new_edit.h"
#include "support/scripted_dialog_services.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

using namespace CfgTest;

namespace {

// Tests the list pages' parts without a device, using a host whose Features are set to
// ftMacAccess. The table item model over MAC and SNMP pages is checked with
// QAbstractItemModelTester in fatal mode; changes in the row count reset the model, while edits
// and sorts at the same count emit dataChanged, and the password column is masked in every role. A
// bench builds a TCfgRowList with New, Edit and Remove actions inside a dialog with a default
// button, to check that selection enables actions, that keys and double clicks run them without
// reaching the button, and that header clicks sort. The MAC box's input filter and the row
// editors' refusal of OK through scripted message boxes are checked last.
TDeviceInfo ApHost() {
    TDeviceInfo host = TestHost();
    host.Features = ftMacAccess;
    return host;
}

// Each row starts from a fresh copy of the page's Columns and fills Values by position;
// row.value(i) gives an empty string for a missing value.
TMibRows SnmpRows(const TCfgSNMPPage& page, const QList<QStringList>& values) {
    TMibRows rows;
    for (const QStringList& row : values) {
        TMibArray mibs = page.Columns();
        for (int i = 0; i < mibs.size(); ++i)
            mibs[i].Value = row.value(i);
        rows.append(mibs);
    }
    return rows;
}

// Two additions change the row count and give two resets; the edit and the sort that follow keep
// two rows, so they emit two dataChanged and no reset.
TEST(CfgTableItemModel, FollowsThePageRowsAsAConsistentModel) {
    TCfgMacPage page(ApHost());
    TCfgTableItemModel items(page);
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(items.rowCount(), 0);
    EXPECT_EQ(items.columnCount(), 3);
    EXPECT_EQ(items.headerData(1, Qt::Horizontal).toString(), "MAC Address");
    QSignalSpy reset(&items, &QAbstractItemModel::modelReset);
    QSignalSpy changed(&items, &QAbstractItemModel::dataChanged);
    page.AddEntry({false, "00:00:00:00:00:0B", "b"});
    page.AddEntry({true, "00:00:00:00:00:0A", "a"});
    EXPECT_EQ(reset.count(), 2);
    ASSERT_EQ(items.rowCount(), 2);
    // The second entry was added with its first field true, which column 0 shows as "Disable".
    EXPECT_EQ(items.index(1, 0).data().toString(), "Disable");
    EXPECT_EQ(items.index(1, 2).data().toString(), "a");
    // The same number of rows: the cells change in place.
    page.EditEntry(0, {false, "00:00:00:00:00:0C", "c"});
    page.SortRows(1);
    EXPECT_EQ(reset.count(), 2);
    EXPECT_EQ(changed.count(), 2);
    // After sorting on the MAC column, "0A" comes first and the edited "0C" entry, commented "c",
    // is second.
    EXPECT_EQ(items.index(0, 1).data().toString(), "00:00:00:00:00:0A");
    EXPECT_EQ(items.index(1, 2).data().toString(), "c");
    page.DeleteEntry(0);
    EXPECT_EQ(items.rowCount(), 1);
    page.DeleteEntry(0);
    EXPECT_EQ(items.rowCount(), 0);
    // On an empty model index(0, 0) is invalid, and its flags still must not say editable.
    EXPECT_FALSE(items.flags(items.index(0, 0)).testFlag(Qt::ItemIsEditable));
}

TEST(CfgTableItemModel, AShownPasswordIsMaskedInEveryRole) {
    TCfgSNMPPage page(ApHost());
    TCfgTableItemModel items(page);
    QAbstractItemModelTester tester(&items, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Row 0 has a password and rights "2"; row 1 has an empty password, which must show as empty
    // rather than masked.
    page.ShowReadRows(SnmpRows(page, {{"10.0.0.1", "topsecret", "2"}, {"0.0.0.0", "", "3"}}));
    ASSERT_EQ(items.rowCount(), 2);
    EXPECT_EQ(items.index(0, 0).data().toString(), "10.0.0.1");
    EXPECT_EQ(items.index(0, 1).data().toString(), "*********");
    EXPECT_EQ(items.index(0, 2).data().toString(), "Read/Write");
    EXPECT_EQ(items.index(1, 1).data().toString(), "");
    // Every role up to UserRole + 8 in every column is searched, so the plain password cannot leak
    // through a tooltip or custom role.
    for (int role = 0; role < Qt::UserRole + 8; ++role)
        for (int column = 0; column < items.columnCount(); ++column)
            EXPECT_FALSE(items.index(0, column).data(role).toString().contains("topsecret"))
                << role;
    EXPECT_EQ(page.Cell(0, TCfgSNMPPage::colPassword), "topsecret"); // kept by the page
}

// A list over a MAC page with the page's three actions, as the MAC page builds it.
struct TListBench {
    // Members are built in declaration order: Page and Window exist before the list that takes
    // them, and the list exists before the actions added to it.
    TCfgMacPage Page{ApHost()};
    // A dialog whose default button would take an Enter that left the list.
    QDialog Window;
    QPushButton* Default = new QPushButton("OK", &Window);
    // Counts clicks on the default button; any Enter that escaped the list into the dialog would
    // raise it.
    int DefaultClicks = 0;
    TCfgRowList* List = new TCfgRowList(Page, "lvTest", "tbTest", "ppmTest", Qt::Vertical, &Window);
    QStringList Runs;
    // The fourth argument marks an action as needing a selected row: Edit and Delete pass true and
    // are disabled with nothing selected, New passes false.
    QAction* New = List->AddAction("acNew", "&New", "New Entry", false, [this] { Runs << "new"; });
    QAction* Edit =
        List->AddAction("acEdit", "&Edit", "Edit Entry", true, [this] { Runs << "edit"; });
    QAction* Delete =
        List->AddAction("acDelete", "&Remove", "Remove Entry", true, [this] { Runs << "delete"; });

    TListBench() {
        List->SetInsertAction(New);
        List->SetOpenAction(Edit);
        List->SetDeleteAction(Delete);
        List->SetSortable(true);
        Page.AddEntry({false, "00:00:00:00:00:0B", "b"});
        Page.AddEntry({false, "00:00:00:00:00:0A", "a"});
        // Seeding marked the page modified; clearing it lets the sort test see that a header click
        // sets it again.
        Page.SetModified(false);
        Default->setDefault(true);
        QObject::connect(Default, &QPushButton::clicked, [this] { ++DefaultClicks; });
        List->setGeometry(0, 40, 500, 260);
        Window.resize(500, 300);
        // The window is shown so key and mouse events reach real, visible widgets.
        Window.show();
    }
};

TEST(CfgRowList, ActionsFollowTheSelectionAndTheKeysRunThem) {
    TListBench b;
    QTableView* view = b.List->View;
    EXPECT_EQ(view->objectName(), "lvTest");
    EXPECT_EQ(b.List->ToolBar->actions(), QList<QAction*>({b.New, b.Edit, b.Delete}));
    EXPECT_EQ(b.List->Menu->actions(), QList<QAction*>({b.New, b.Edit, b.Delete}));
    EXPECT_EQ(b.Edit->toolTip(), "Edit Entry");
    EXPECT_EQ(b.Edit->statusTip(), "Edit Entry");
    // Nothing selected: only New works; Enter and Delete do nothing, and stay in the list.
    EXPECT_TRUE(b.New->isEnabled());
    EXPECT_FALSE(b.Edit->isEnabled());
    EXPECT_FALSE(b.Delete->isEnabled());
    // With no selection, Return, Enter and Delete run nothing and are not passed on: the default
    // button is never clicked and the window stays open.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Delete})
        QTest::keyClick(view, key);
    EXPECT_TRUE(b.Runs.isEmpty());
    EXPECT_EQ(b.DefaultClicks, 0);
    EXPECT_TRUE(b.Window.isVisible());
    // Insert runs New whether or not a row is selected.
    QTest::keyClick(view, Qt::Key_Insert);
    EXPECT_EQ(b.Runs, QStringList({"new"}));
    b.List->SelectRow(1);
    EXPECT_EQ(b.List->SelectedRow(), 1);
    EXPECT_TRUE(b.Edit->isEnabled());
    EXPECT_TRUE(b.Delete->isEnabled());
    // With row 1 selected, Return and keypad Enter each run Edit and Delete runs Remove.
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_Enter, Qt::KeypadModifier);
    QTest::keyClick(view, Qt::Key_Delete);
    // The MAC cell of row 0, used as the target of a double click that selects that row and runs
    // Edit.
    const QRect cell = view->visualRect(b.List->Items->index(0, 1));
    // A double click: the first click, then the second one as a double click.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(b.Runs, QStringList({"new", "edit", "edit", "delete", "edit"}));
    EXPECT_EQ(b.DefaultClicks, 0);
    EXPECT_EQ(b.List->SelectedRow(), 0);
    // A reset of the rows clears the selection, and the row actions with it.
    b.Page.AddEntry({false, "00:00:00:00:00:0C", "c"});
    EXPECT_EQ(b.List->SelectedRow(), -1);
    EXPECT_FALSE(b.Edit->isEnabled());
}

// A click on header section 1 sorts the page's own rows by MAC address ascending and marks the
// page modified; with sorting off, a click on section 2 changes neither order nor flag.
TEST(CfgRowList, AHeaderClickSortsThePageRowsAndMarksItModified) {
    TListBench b;
    QHeaderView* header = b.List->View->horizontalHeader();
    EXPECT_TRUE(header->sectionsClickable());
    EXPECT_FALSE(b.Page.Modified());
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 4, header->height() / 2));
    EXPECT_EQ(b.Page.Cell(0, TCfgMacPage::colMacAddress), "00:00:00:00:00:0A");
    EXPECT_EQ(b.Page.Cell(1, TCfgMacPage::colMacAddress), "00:00:00:00:00:0B");
    EXPECT_TRUE(b.Page.Modified());
    // Not sortable: a click changes nothing.
    b.List->SetSortable(false);
    b.Page.SetModified(false);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 4, header->height() / 2));
    EXPECT_EQ(b.Page.Cell(0, TCfgMacPage::colMacAddress), "00:00:00:00:00:0A");
    EXPECT_FALSE(b.Page.Modified());
}

TEST(MacAddressEdit, TypedLettersBecomeCapitalsAndOnlyHexDigitsPass) {
    QLineEdit box;
    // With nothing typed the text is five colons, while the display shows underscores as
    // placeholders.
    InitMacAddressEdit(&box);
    EXPECT_EQ(box.text(), ":::::"); // nothing typed
    EXPECT_EQ(box.displayText(), "__:__:__:__:__:__");
    box.show();
    box.setFocus();
    box.home(false);
    // "g" and "z" are dropped as non-hex, the letters kept become capitals, and the colons are
    // skipped over as typing goes on.
    QTest::keyClicks(&box, "0a1gBz2f");
    EXPECT_EQ(box.text(), "0A:1B:2F:::");
    // Only twelve hex digits fit, so "f6" past the last group is dropped.
    QTest::keyClicks(&box, "c3d4e5f6");
    EXPECT_EQ(box.text(), "0A:1B:2F:C3:D4:E5");
    EXPECT_TRUE(box.hasAcceptableInput());
    // A text set by code is shown as it is.
    box.setText("00:11:22:33:44:5a");
    EXPECT_EQ(box.text(), "00:11:22:33:44:5a");
}

// One editor case: how to build it with the scripted services, what to enter for OK to refuse, the
// expected message text, and what to enter for OK to accept.
struct TEditorCheck {
    const char* Name;
    std::function<std::unique_ptr<TCfgRowEditor>(TScriptedDialogServices&)> Create;
    std::function<void(TCfgRowEditor&)> Refused; // fills the editor with what OK refuses
    QString RefusalText;
    std::function<void(TCfgRowEditor&)> Accepted; // then with what it takes
};

class CfgRowEditors : public ::testing::TestWithParam<TEditorCheck> {};

// A refused OK shows one OK-only box with the case's text and the editor's caption, and leaves the
// editor visible with result 0; after the accepted input, OK closes with Accepted and shows no
// further box.
TEST_P(CfgRowEditors, OkIsRefusedWithItsTextAndTheEditorStaysOpen) {
    const TEditorCheck& c = GetParam();
    TScriptedDialogServices services;
    std::unique_ptr<TCfgRowEditor> editor = c.Create(services);
    editor->show();
    c.Refused(*editor);
    editor->bbtnOk->click();
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Text, c.RefusalText);
    EXPECT_EQ(services.Boxes[0].Caption, "Invalid Paramater");
    EXPECT_EQ(services.Boxes[0].Buttons, QMessageBox::Ok);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->result(), 0);
    c.Accepted(*editor);
    editor->bbtnOk->click();
    EXPECT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

INSTANTIATE_TEST_SUITE_P(
    Editors, CfgRowEditors,
    ::testing::Values(
        TEditorCheck{"mac_empty",
                     [](TScriptedDialogServices& s) {
                         auto e = std::make_unique<TFormMacNewEdit>(s);
                         // An empty entry leaves the MAC empty, which OK refuses as empty.
                         e->SetEntry({});
                         return e;
                     },
                     [](TCfgRowEditor&) {}, "Mac Address is Empty",
                     [](TCfgRowEditor& e) {
                         static_cast<TFormMacNewEdit&>(e).medtMac->setText("02:00:00:00:00:01");
                     }},
        TEditorCheck{"mac_part",
                     [](TScriptedDialogServices& s) {
                         auto e = std::make_unique<TFormMacNewEdit>(s);
                         // A MAC of only two groups is not empty but is refused as invalid.
                         e->SetEntry({false, "02:00", ""});
                         return e;
                     },
                     [](TCfgRowEditor&) {}, "Invalid Mac Address!",
                     [](TCfgRowEditor& e) {
                         static_cast<TFormMacNewEdit&>(e).medtMac->setText("02:00:00:00:00:02");
                     }},
        TEditorCheck{
            "snmp_password",
            [](TScriptedDialogServices& s) {
                auto e = std::make_unique<TFormSNMPNewEdit>(s);
                // An empty password with rights code 3 is what OK refuses here.
                e->SetEdit({"0.0.0.0", "", 3});
                return e;
            },
            [](TCfgRowEditor&) {}, "Password is Empty",
            [](TCfgRowEditor& e) { static_cast<TFormSNMPNewEdit&>(e).edtPassword->setText("x"); }},
        TEditorCheck{"fixed_address",
                     [](TScriptedDialogServices& s) {
                         auto e = std::make_unique<TFormAddrEdit>(s);
                         e->SetAddress("00:11:22:33:44:55");
                         return e;
                     },
                     [](TCfgRowEditor& e) { static_cast<TFormAddrEdit&>(e).medtMac->clear(); },
                     "Mac Address is Empty",
                     [](TCfgRowEditor& e) {
                         static_cast<TFormAddrEdit&>(e).medtMac->setText("00:11:22:33:44:66");
                     }}),
    [](const ::testing::TestParamInfo<TEditorCheck>& info) {
        return std::string(info.param.Name);
    });

TEST(CfgRowEditors, EditorsShowAndGiveBackTheirValues) {
    TScriptedDialogServices services;
    TFormMacNewEdit mac(services);
    EXPECT_EQ(mac.windowTitle(), "New/Edit Address");
    EXPECT_EQ(mac.chkMacDisable->text(), "Not Use");
    // The identification here is longer than kCommentLength; Entry gives the MAC back as shown,
    // lower-case letters kept.
    mac.SetEntry({true, "00:11:22:33:44:5a", "a-long-identification"});
    // A longer identification from the device is shown whole; typing is limited to 7.
    EXPECT_EQ(mac.edtComment->text(), "a-long-identification");
    const TCfgMacPage::TEntry entry = mac.Entry();
    EXPECT_TRUE(entry.NotUse);
    EXPECT_EQ(entry.Mac, "00:11:22:33:44:5a");
    // An empty entry brings the comment's limit back to kCommentLength.
    mac.SetEntry({});
    EXPECT_EQ(mac.edtComment->maxLength(), TCfgMacPage::kCommentLength);

    TFormSNMPNewEdit snmp(services);
    EXPECT_EQ(snmp.edtPassword->echoMode(), QLineEdit::Password);
    EXPECT_EQ(snmp.cbxAccessRights->count(), 3);
    EXPECT_EQ(snmp.cbxAccessRights->currentText(), "Disabled");
    // Rights code 2 selects "Read/Write"; Edit reads address, password and rights back from the
    // controls.
    snmp.SetEdit({"10.1.2.3", "pw", 2});
    EXPECT_EQ(snmp.cbxAccessRights->currentText(), "Read/Write");
    const TCfgSNMPPage::TEdit edit = snmp.Edit();
    EXPECT_EQ(edit.Address, "10.1.2.3");
    EXPECT_EQ(edit.Password, "pw");
    EXPECT_EQ(edit.Rights, 2);
    // The password edit's echo mode hides it, so its display text differs from "pw".
    EXPECT_NE(snmp.edtPassword->displayText(), "pw");

    TFormTrapNewEdit trap(services);
    EXPECT_EQ(trap.windowTitle(), "New/Edit Trap Server");
    // Port type 1 shows as "Wireless"; Edit reads the combo when called, so changing the index to
    // 0 changes PortType.
    trap.SetEdit({"10.0.0.9", 1});
    EXPECT_EQ(trap.cbxPortType->currentText(), "Wireless");
    EXPECT_EQ(trap.Edit().Address, "10.0.0.9");
    EXPECT_EQ(trap.Edit().PortType, 1);
    trap.cbxPortType->setCurrentIndex(0);
    EXPECT_EQ(trap.Edit().PortType, 0);
    // None of the editors showed a message box while values were set and read.
    EXPECT_TRUE(services.Boxes.empty());
}

} // namespace
