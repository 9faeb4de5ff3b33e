// The access list, filter, TFTP, Bridge and WEB Ethernet pages in their dialogs, offscreen
// against the device simulator: each page from load through an edit in its widgets and OK to
// the device holding the value and a new dialog showing it; the MAC list's keys, menu, sort
// and progress panel; the SNMP password kept out of every text; the Bridge's group-address
// check that never traps the focus; the WEB's idle box after loads and imports.

#include "cfg_dialog_fixture.h"

#include "core/config/cfg_bridge_page.h"
#include "core/config/cfg_mac_page.h"
#include "core/config/profile_file.h"
#include "gui/config/cfg_page_forms.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/cfg_table_item_model.h"
#include "gui/config/pages/form_addr_edit.h"
#include "gui/config/pages/form_cfg_bridge.h"
#include "gui/config/pages/form_cfg_bridge_advanced.h"
#include "gui/config/pages/form_cfg_filter.h"
#include "gui/config/pages/form_cfg_mac.h"
#include "gui/config/pages/form_cfg_snmp.h"
#include "gui/config/pages/form_cfg_tftp.h"
#include "gui/config/pages/form_cfg_trap.h"
#include "gui/config/pages/form_cfg_web_ethernet.h"
#include "gui/config/pages/form_mac_new_edit.h"
#include "gui/config/pages/form_snmp_new_edit.h"
#include "gui/config/pages/form_trap_new_edit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

using namespace CfgTest;

namespace {

// Indexes of the pages in their dialogs.
enum : int { apFilter = 1, apTftp = 2, apSnmp = 3, apMac = 4, apTrap = 7 };
// Indexes into the Bridge dialog's pages, in the order EveryTabOfEveryDialogHasItsOwnPage lists
// them: 3 is TFormCfgBridge, 5 TFormCfgSNMP and 7 TFormCfgBridgeAdvanced.
enum : int { bridgeMode = 3, bridgeSnmp = 5, bridgeAdvanced = 7 };
// In the WEB dialog, index 3 is TFormCfgWebEthernet. Its trap page sits at 6 and is used by that
// literal number further down.
enum : int { webEthernet = 3 };

// What a list shows in row `row`, cell by cell.
QStringList ListRow(QTableView* view, int row) {
    // Reads every column the model reports, hidden or not, through the display role. A masked
    // password therefore comes back as the stars the list paints, not as the stored text.
    QStringList cells;
    for (int column = 0; column < view->model()->columnCount(); ++column)
        cells << view->model()->index(row, column).data().toString();
    return cells;
}

// Sets both the current index and the row selection, so a key handler or action that looks at
// either one finds the same row.
void SelectRow(QTableView* view, int row) {
    view->setCurrentIndex(view->model()->index(row, 0));
    view->selectRow(row);
}

// A script for the next modal dialog: `fill` sets the editor's controls, then OK.
template <typename TEditor>
TScriptedDialogServices::TDialogScript Editor(std::function<void(TEditor&)> fill) {
    // The returned script is consumed by the next modal dialog the services open. The dynamic_cast
    // on a reference throws if that dialog is of another class, so a script taken by the wrong
    // dialog fails loudly instead of filling foreign widgets. It hands back whatever result() the
    // dialog's own OK handling left, so an editor that refuses its input reports as not accepted.
    return [fill](QDialog& dialog) {
        auto& editor = dynamic_cast<TEditor&>(dialog);
        fill(editor);
        editor.bbtnOk->click();
        return editor.result();
    };
}

// Shared fixture for the page tests; it adds only the text collector used by the password checks.
class CfgPages : public CfgDialogs {
protected:
    // Every text a widget of `root` shows or offers (texts, tool tips, status tips).
    static QStringList WidgetTexts(QWidget* root) {
        // findChildren does not return the root itself, so the root is appended to cover the
        // dialog's own title and tips. Line edits contribute displayText(), not text(). A box in
        // password echo mode therefore yields its mask, which is how the SNMP editor can hold the
        // secret and still pass the check.
        QStringList texts;
        QList<QWidget*> widgets = root->findChildren<QWidget*>();
        widgets << root;
        for (QWidget* widget : widgets) {
            texts << widget->toolTip() << widget->statusTip() << widget->whatsThis()
                  << widget->windowTitle();
            if (auto* edit = qobject_cast<QLineEdit*>(widget))
                texts << edit->displayText();
            if (auto* label = qobject_cast<QLabel*>(widget))
                texts << label->text();
        }
        // Only actions parented under root are found; an action owned elsewhere but added to a
        // menu here is not read.
        for (QAction* action : root->findChildren<QAction*>())
            texts << action->text() << action->toolTip() << action->statusTip();
        return texts;
    }
};

// One row of the parametrized edit test. Device picks the simulator, and Tab is the page made
// current before Edit runs. Edit changes widgets and may queue editor scripts. Oid and Value are
// what the device must hold afterwards, and Reopened checks a fresh dialog.
struct TPageCase {
    const char* Name;
    int Device;
    int Tab;
    std::function<void(TFormCfgDialog&, TScriptedDialogServices&)> Edit;
    QString Oid;
    QString Value; // "0x..." compares the octets
    std::function<void(TFormCfgDialog&)> Reopened;
};

class CfgPageEdits : public CfgPages, public ::testing::WithParamInterface<TPageCase> {};

// Every case follows the same path: open, load the page, edit, OK, read the device, then load the
// page again in a second dialog.
TEST_P(CfgPageEdits, LoadEditOkTheDeviceHoldsItAndANewDialogShowsIt) {
    const TPageCase& c = GetParam();
    {
        // The block ends the first dialog's life before the device is read and a second dialog
        // opened, so whatever the reopened page shows can only come from the device.
        auto dialog = Open(c.Device);
        ASSERT_TRUE(dialog);
        ASSERT_TRUE(ShowActive(*dialog));
        // Making the tab current is what loads the page; PageLoaded confirms it read its values.
        // For the TFTP case Tab is 0, and the case loads its hidden page itself.
        dialog->PageControl()->setCurrentIndex(c.Tab);
        ASSERT_TRUE(dialog->PageLoaded(c.Tab));
        c.Edit(*dialog, m_services);
        Drain();
        // OK is enabled here after the edit and disabled on the fresh dialog at the end, so the
        // pair checks that OK follows the pages' modified state.
        EXPECT_TRUE(dialog->bbtnOK->isEnabled());
        PressOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted)
            << m_services.BoxLines().join('\n').toStdString();
        // Exactly one box is expected over the whole run. Any error box from the edit or from OK's
        // checks would make two, and the joined lines are printed to show which ones appeared.
        EXPECT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    }
    EXPECT_TRUE(m_services.DialogScripts.empty()); // every editor was opened
    // The expected value picks the reader: a value starting with 0x is compared against the octets
    // as hex, any other against the stored text.
    EXPECT_EQ(c.Value.startsWith("0x") ? StoredHex(c.Device, c.Oid) : Stored(c.Device, c.Oid),
              c.Value);
    auto again = Open(c.Device);
    again->PageControl()->setCurrentIndex(c.Tab);
    ASSERT_TRUE(again->PageLoaded(c.Tab));
    c.Reopened(*again);
    EXPECT_FALSE(again->bbtnOK->isEnabled());
}

// Each case is named after its Name field, so a failure reports as
// Pages/CfgPageEdits.LoadEditOk.../ap_filter and so on.
INSTANTIATE_TEST_SUITE_P(
    Pages, CfgPageEdits,
    ::testing::Values(
        TPageCase{"ap_filter", devAp, apFilter,
                  [](TFormCfgDialog& d, TScriptedDialogServices&) {
                      // The filter page holds six check boxes. Only the third one is clicked, and
                      // the reopened dialog also checks its neighbours 0 and 3, so a click that
                      // changed other boxes would show.
                      auto* filter = Form<TFormCfgFilter>(d, apFilter);
                      ASSERT_EQ(filter->FilterBoxes.size(), 6);
                      EXPECT_EQ(filter->FilterBoxes[2]->text(), "NetBEUI");
                      EXPECT_FALSE(filter->FilterBoxes[2]->isChecked()); // 2 on the device
                      filter->FilterBoxes[2]->click();
                  },
                  kAp + "3.3.0", "1",
                  [](TFormCfgDialog& d) {
                      auto* filter = Form<TFormCfgFilter>(d, apFilter);
                      EXPECT_TRUE(filter->FilterBoxes[0]->isChecked());
                      EXPECT_TRUE(filter->FilterBoxes[2]->isChecked());
                      EXPECT_FALSE(filter->FilterBoxes[3]->isChecked());
                  }},
        // The TFTP tab is never shown: an export, an import or code loads the page.
        TPageCase{"ap_tftp", devAp, 0,
                  [](TFormCfgDialog& d, TScriptedDialogServices&) {
                      // The TFTP tab is hidden, so the case's Tab is 0 and LoadPage reads this
                      // page without showing it.
                      EXPECT_FALSE(d.TabVisible(apTftp));
                      ASSERT_TRUE(d.LoadPage(apTftp));
                      auto* tftp = Form<TFormCfgTftp>(d, apTftp);
                      EXPECT_EQ(tftp->medtTftpTimeout->text(), "10");
                      tftp->medtTftpTimeout->setText("999"); // stored as 255
                      tftp->chkPrivate->click();
                  },
                  kAp + "1.19.0", "255",
                  [](TFormCfgDialog& d) {
                      // Opening at tab 0 loads only the first page, so the reopened dialog has to
                      // load the hidden TFTP page again before reading it. It must show the stored
                      // 255, not the 999 that was typed.
                      ASSERT_TRUE(d.LoadPage(apTftp));
                      EXPECT_EQ(Form<TFormCfgTftp>(d, apTftp)->medtTftpTimeout->text(), "255");
                      EXPECT_TRUE(Form<TFormCfgTftp>(d, apTftp)->chkPrivate->isChecked());
                  }},
        TPageCase{"ap_snmp", devAp, apSnmp,
                  [](TFormCfgDialog& d, TScriptedDialogServices& s) {
                      // Row 1 is selected, so Return opens the editor on the second entry; the
                      // stored value checked is the new password.
                      auto* snmp = Form<TFormCfgSNMP>(d, apSnmp);
                      SelectRow(snmp->lvSNMPAccessCtrls, 1);
                      s.DialogScripts.push_back(Editor<TFormSNMPNewEdit>([](TFormSNMPNewEdit& e) {
                          TypeAddress(e.phIPAddress1, {"127", "0", "0", "5"});
                          e.edtPassword->setText("n3w-pw");
                          e.cbxAccessRights->setCurrentIndex(1);
                      }));
                      // Return on the selected row opens the editor, which consumes the queued
                      // script and takes OK.
                      QTest::keyClick(snmp->lvSNMPAccessCtrls, Qt::Key_Return);
                  },
                  kAp + "1.10.1.3.2", "n3w-pw",
                  [](TFormCfgDialog& d) {
                      // The list masks the password with one star per character: the six
                      // characters of n3w-pw become six stars.
                      EXPECT_EQ(ListRow(Form<TFormCfgSNMP>(d, apSnmp)->lvSNMPAccessCtrls, 1),
                                QStringList({"127.0.0.5", "******", "Read/Write"}));
                  }},
        TPageCase{"ap_mac_new", devAp, apMac,
                  [](TFormCfgDialog& d, TScriptedDialogServices& s) {
                      // Insert appends a third entry, and the access option is set to index 1. The
                      // value checked is the one the panel test compares with the number of
                      // entries, here 2 before and 3 after the insert.
                      auto* mac = Form<TFormCfgMac>(d, apMac);
                      EXPECT_EQ(mac->lvMacAccessCtrls->model()->rowCount(), 2);
                      s.DialogScripts.push_back(Editor<TFormMacNewEdit>([](TFormMacNewEdit& e) {
                          e.medtMac->setText("02:0A:0B:0C:0D:0E");
                          e.edtComment->setText("desk");
                          e.chkMacDisable->click();
                      }));
                      QTest::keyClick(mac->lvMacAccessCtrls, Qt::Key_Insert);
                      mac->cbxAccessOpt->setCurrentIndex(1);
                  },
                  kAp + "1.14.0", "3",
                  [](TFormCfgDialog& d) {
                      auto* mac = Form<TFormCfgMac>(d, apMac);
                      ASSERT_EQ(mac->lvMacAccessCtrls->model()->rowCount(), 3);
                      // The editor showed the typed address in capitals; read back from the
                      // device, the list shows it in lower case.
                      EXPECT_EQ(ListRow(mac->lvMacAccessCtrls, 2),
                                QStringList({"Disable", "02:0a:0b:0c:0d:0e", "desk"}));
                      EXPECT_EQ(mac->cbxAccessOpt->currentText(), "Accepted List");
                  }},
        TPageCase{"ap_trap", devAp, apTrap,
                  [](TFormCfgDialog& d, TScriptedDialogServices& s) {
                      auto* trap = Form<TFormCfgTrap>(d, apTrap);
                      s.DialogScripts.push_back(Editor<TFormTrapNewEdit>([](TFormTrapNewEdit& e) {
                          EXPECT_EQ(e.Edit().Address, "0.0.0.0");
                          TypeAddress(e.phIPAddress1, {"127", "0", "0", "9"});
                          e.cbxPortType->setCurrentIndex(1);
                      }));
                      // Clicks land at the centre of the first cell of row 1, in viewport
                      // coordinates, as mouse events on an item view need.
                      const QRect cell =
                          trap->lvTrapList->visualRect(trap->lvTrapList->model()->index(1, 0));
                      QTest::mouseClick(trap->lvTrapList->viewport(), Qt::LeftButton, {},
                                        cell.center());
                      QTest::mouseDClick(trap->lvTrapList->viewport(), Qt::LeftButton, {},
                                         cell.center());
                  },
                  kAp + "1.9.1.2.2", "127.0.0.9",
                  [](TFormCfgDialog& d) {
                      EXPECT_EQ(ListRow(Form<TFormCfgTrap>(d, apTrap)->lvTrapList, 1),
                                QStringList({"127.0.0.9", "Wireless"}));
                  }},
        TPageCase{"bridge_peer", devBridge, bridgeMode,
                  [](TFormCfgDialog& d, TScriptedDialogServices&) {
                      // On this device point-to-point mode is fixed: it is checked and disabled,
                      // and the point-to-multipoint choice and its group stay hidden.
                      auto* bridge = Form<TFormCfgBridge>(d, bridgeMode);
                      EXPECT_TRUE(bridge->rdoPTP->isChecked());
                      EXPECT_FALSE(bridge->rdoPTP->isEnabled());
                      EXPECT_TRUE(bridge->rdoPTM->isHidden());
                      EXPECT_TRUE(bridge->grpPTM->isHidden());
                      // selectAll before typing makes the twelve hex digits replace the whole
                      // mask. The field shows them in capitals with colons, and the device stores
                      // the six octets.
                      bridge->medtPeerBridge->setFocus();
                      bridge->medtPeerBridge->selectAll();
                      QTest::keyClicks(bridge->medtPeerBridge, "0a1b2c3d4e5f");
                      EXPECT_EQ(bridge->medtPeerBridge->text(), "0A:1B:2C:3D:4E:5F");
                  },
                  kBridge + "8.2", "0x0a1b2c3d4e5f",
                  [](TFormCfgDialog& d) {
                      EXPECT_EQ(Form<TFormCfgBridge>(d, bridgeMode)->medtPeerBridge->text(),
                                "0a:1b:2c:3d:4e:5f");
                  }},
        TPageCase{"bridge_advanced", devBridge, bridgeAdvanced,
                  [](TFormCfgDialog& d, TScriptedDialogServices&) {
                      // The RTS text box follows the slider: moving it from 2347 to 1000 updates
                      // the text without typing. The reopened dialog also checks the fragment
                      // slider at 2346, so only RTS moved.
                      auto* advanced = Form<TFormCfgBridgeAdvanced>(d, bridgeAdvanced);
                      EXPECT_EQ(advanced->edtRTS->text(), "2347");
                      advanced->trkRTS->setValue(1000);
                      EXPECT_EQ(advanced->edtRTS->text(), "1000");
                      advanced->chkNeverExpired->click();
                  },
                  kBridge + "4.1.5.3.0", "1000",
                  [](TFormCfgDialog& d) {
                      auto* advanced = Form<TFormCfgBridgeAdvanced>(d, bridgeAdvanced);
                      EXPECT_EQ(advanced->trkRTS->value(), 1000);
                      EXPECT_EQ(advanced->edtRTS->text(), "1000");
                      EXPECT_EQ(advanced->trkFragment->value(), 2346);
                      EXPECT_TRUE(advanced->chkNeverExpired->isChecked());
                  }},
        TPageCase{"web_idle_time", devWeb, webEthernet,
                  [](TFormCfgDialog& d, TScriptedDialogServices&) {
                      // The idle-time box is enabled only while the idle-time choice is selected.
                      // The click turns it on before the value is typed.
                      auto* ethernet = Form<TFormCfgWebEthernet>(d, webEthernet);
                      EXPECT_TRUE(ethernet->rdoAlwaysConnect->isChecked());
                      EXPECT_FALSE(ethernet->medtIdleTime->isEnabled());
                      ethernet->rdoIdleTime->click();
                      EXPECT_TRUE(ethernet->medtIdleTime->isEnabled());
                      ethernet->medtIdleTime->setText("300");
                  },
                  kWeb + "5.2.0", "300",
                  [](TFormCfgDialog& d) {
                      auto* ethernet = Form<TFormCfgWebEthernet>(d, webEthernet);
                      EXPECT_TRUE(ethernet->rdoIdleTime->isChecked());
                      EXPECT_TRUE(ethernet->medtIdleTime->isEnabled());
                      EXPECT_EQ(ethernet->medtIdleTime->text(), "300");
                  }},
        TPageCase{"web_fixed_address", devWeb, webEthernet,
                  [](TFormCfgDialog& d, TScriptedDialogServices& s) {
                      // The fixed-address panel is hidden while auto detect is checked. Clicking
                      // it clears the check and shows the panel with its address list.
                      auto* ethernet = Form<TFormCfgWebEthernet>(d, webEthernet);
                      EXPECT_TRUE(ethernet->pnlFixedAddr->isHidden());
                      ethernet->chkAutoDetect->click();
                      EXPECT_FALSE(ethernet->pnlFixedAddr->isHidden());
                      SelectRow(ethernet->lvMacAddress, 0);
                      s.DialogScripts.push_back(Editor<TFormAddrEdit>(
                          [](TFormAddrEdit& e) { e.medtMac->setText("02:00:00:00:00:07"); }));
                      // acAddrEdit opens the address editor on the selected row 0 and consumes the
                      // queued script.
                      ethernet->acAddrEdit->trigger();
                  },
                  kWeb + "5.4.1.2.1", "0x020000000007",
                  [](TFormCfgDialog& d) {
                      auto* ethernet = Form<TFormCfgWebEthernet>(d, webEthernet);
                      EXPECT_FALSE(ethernet->chkAutoDetect->isChecked());
                      EXPECT_FALSE(ethernet->pnlFixedAddr->isHidden());
                      EXPECT_EQ(ListRow(ethernet->lvMacAddress, 0),
                                QStringList({"02:00:00:00:00:07"}));
                  }}),
    [](const ::testing::TestParamInfo<TPageCase>& info) { return std::string(info.param.Name); });

// For each device, the page classes in the order the dialog holds them. className() reports the
// most derived class only for classes declaring Q_OBJECT, so a page without it would show up under
// its base class name.
TEST_F(CfgPages, EveryTabOfEveryDialogHasItsOwnPage) {
    const std::map<int, QStringList> forms = {
        {devAp,
         {"TFormCfgIP", "TFormCfgFilter", "TFormCfgTftp", "TFormCfgSNMP", "TFormCfgMac",
          "TFormCfgAPWireless", "TFormCfgWep", "TFormCfgTrap"}},
        {devBridge,
         {"TFormCfgIP", "TFormCfgFilter", "TFormCfgBridgeWireless", "TFormCfgBridge", "TFormCfgWep",
          "TFormCfgSNMP", "TFormCfgTrap", "TFormCfgBridgeAdvanced"}},
        {devWeb,
         {"TFormCfgIP", "TFormCfgFilter", "TFormCfgWebWireless", "TFormCfgWebEthernet",
          "TFormCfgWep", "TFormCfgSNMP", "TFormCfgTrap"}}};
    for (const auto& [device, classes] : forms) {
        auto dialog = Open(device);
        QStringList shown;
        for (TFormCfgChild* page : dialog->Pages())
            shown << QString::fromLatin1(page->metaObject()->className());
        EXPECT_EQ(shown, classes);
        // Each page's form class named by the model must also be registered with HasCfgPageForm;
        // the index is printed on failure.
        for (int i = 0; i < dialog->PageCount(); ++i)
            EXPECT_TRUE(HasCfgPageForm(dialog->Model().PageInfo(i).FormClass)) << i;
    }
}

// The editor dialogs are driven through keys, the popup menu and actions, and a header click
// decides the order entries are written back in.
TEST_F(CfgPages, TheMacListIsEditedWithKeysAndMenuAndSortedByAHeader) {
    auto dialog = Open(devAp);
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(apMac);
    auto* mac = Form<TFormCfgMac>(*dialog, apMac);
    QTableView* list = mac->lvMacAccessCtrls;
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(list->model()->headerData(2, Qt::Horizontal).toString(), "Identification");
    // The popup menu's action order is fixed: new, edit, remove. The removal further down picks
    // the third action by position and relies on it.
    EXPECT_EQ(mac->ppmMacAccessCtrls->actions(),
              QList<QAction*>({mac->acMacNew, mac->acMacEdit, mac->acMacDelete}));
    EXPECT_EQ(mac->acMacDelete->text(), "&Remove MacAddress");
    EXPECT_EQ(mac->acMacDelete->toolTip(), "Remove Mac Address");
    const QStringList first = ListRow(list, 0);
    const QStringList second = ListRow(list, 1);
    EXPECT_EQ(first[0], "Enable");
    EXPECT_EQ(first[2], "station 1");

    // Without a selection Enter and Delete do nothing (Enter does not press OK either).
    EXPECT_FALSE(mac->acMacEdit->isEnabled());
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Return);
    QTest::keyClick(list, Qt::Key_Delete);
    Drain();
    EXPECT_TRUE(m_services.Dialogs.isEmpty());
    EXPECT_TRUE(m_services.Boxes.empty());
    EXPECT_FALSE(dialog->bbtnOK->isEnabled());

    // Insert: the editor refuses an empty address, then takes a typed one (capitals).
    m_services.DialogScripts.push_back([this](QDialog& d) {
        auto& editor = dynamic_cast<TFormMacNewEdit&>(d);
        EXPECT_EQ(editor.Entry().Mac, ":::::");
        editor.bbtnOk->click();
        EXPECT_EQ(m_services.BoxLines(), QStringList({"Invalid Paramater: Mac Address is Empty"}));
        editor.medtMac->setFocus();
        // home(false) puts the cursor at the mask's first digit. The g in 00ff00ff00g01 is not a
        // hex digit and is dropped, so the twelve remaining digits fill 00:FF:00:FF:00:01.
        editor.medtMac->home(false);
        QTest::keyClicks(editor.medtMac, "00ff00ff00g01");
        EXPECT_EQ(editor.medtMac->text(), "00:FF:00:FF:00:01");
        editor.edtComment->setText("printer");
        editor.bbtnOk->click();
        return editor.result();
    });
    QTest::keyClick(list, Qt::Key_Insert);
    // The new entry is appended as row 2 and becomes the selected row.
    ASSERT_EQ(list->model()->rowCount(), 3);
    EXPECT_EQ(ListRow(list, 2), QStringList({"Enable", "00:FF:00:FF:00:01", "printer"}));
    EXPECT_EQ(mac->MacList->SelectedRow(), 2);

    // Enter edits the selected entry, shown as it is.
    SelectRow(list, 0);
    // The script captures first by reference, so the editor is compared with row 0 as the list
    // showed it before the edit.
    m_services.DialogScripts.push_back(Editor<TFormMacNewEdit>([&](TFormMacNewEdit& e) {
        EXPECT_FALSE(e.chkMacDisable->isChecked());
        EXPECT_EQ(e.medtMac->text(), first[1]);
        EXPECT_EQ(e.edtComment->text(), "station 1");
        e.chkMacDisable->click();
    }));
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(ListRow(list, 0), QStringList({"Disable", first[1], first[2]}));

    // Cancel in the editor changes nothing.
    m_services.DialogScripts.push_back([](QDialog& d) {
        dynamic_cast<TFormMacNewEdit&>(d).medtMac->setText("0E:00:00:00:00:00");
        return int(QDialog::Rejected);
    });
    mac->acMacEdit->trigger();
    EXPECT_EQ(ListRow(list, 0)[1], first[1]);

    // The menu's Remove takes the selected entry; the one after it is selected.
    mac->ppmMacAccessCtrls->actions().at(2)->trigger();
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(ListRow(list, 0), second);
    EXPECT_EQ(mac->MacList->SelectedRow(), 0);

    // A header click sorts by that column: the order the entries are written in.
    QHeaderView* header = list->horizontalHeader();
    // The click lands four pixels inside the Identification header at half its height, which sorts
    // ascending by that column: printer, then station 2.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + 4, header->height() / 2));
    EXPECT_EQ(ListRow(list, 0)[2], "printer");
    EXPECT_EQ(ListRow(list, 1)[2], "station 2");
    // A result of 0 means none of the Return presses closed the dialog.
    EXPECT_EQ(dialog->result(), 0);
    // Three editors were opened: the insert, the edit and the cancelled edit. The Return without a
    // selection opened none.
    EXPECT_EQ(m_services.Dialogs,
              QStringList({"TFormMacNewEdit", "TFormMacNewEdit", "TFormMacNewEdit"}));

    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The two remaining entries are written in the sorted order: printer first with its address,
    // station 2 second.
    EXPECT_EQ(Stored(devAp, kAp + "1.14.0"), "2");
    EXPECT_EQ(StoredHex(devAp, kAp + "1.15.1.2.1"), "0x00ff00ff0001");
    EXPECT_EQ(Stored(devAp, kAp + "1.15.1.4.1"), "printer");
    EXPECT_EQ(Stored(devAp, kAp + "1.15.1.4.2"), "station 2");
}

// Entries is how many MAC entries the simulator is given before the dialog opens. Shown says
// whether the progress panel is expected while they are read.
struct TPanelCase {
    int Entries;
    bool Shown;
};

class CfgMacPanel : public CfgPages, public ::testing::WithParamInterface<TPanelCase> {};

TEST_P(CfgMacPanel, ShowsOverLoadsAndStoresOfMoreThanFiveEntries) {
    const TPanelCase& c = GetParam();
    // The simulator command macs replaces the device's list with c.Entries entries before the
    // dialog reads it.
    ASSERT_EQ(Command(QStringLiteral("macs %1 %2").arg(Address(devAp)).arg(c.Entries)), "ok");
    auto dialog = Open(devAp);
    ASSERT_TRUE(ShowActive(*dialog));
    auto* mac = Form<TFormCfgMac>(*dialog, apMac);
    // The event loop runs while the device is read or written: a timer looks at the panel
    // meanwhile, and when it shows, clicks Cancel (input is dropped while the transfer runs).
    struct TSeen {
        // What the timer saw the first time the panel was visible: its text and the progress bar's
        // maximum.
        bool Visible = false;
        QString Text;
        int Maximum = -1;
    };
    QTimer watcher;
    // watch drops the previous timeout handler first, so the load's handler cannot overwrite the
    // load record during the store. The Visible guard keeps only the first sighting, and Cancel is
    // clicked once per transfer.
    auto watch = [&](TSeen& seen) {
        watcher.disconnect();
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            if (seen.Visible || !mac->epnlMacLoading->isVisible())
                return;
            seen = {true, mac->lbMacWorking->text(), mac->prgMacAccess->maximum()};
            QTest::mouseClick(dialog->bbtnCancel, Qt::LeftButton);
        });
        watcher.start(1);
    };
    // Each request takes a while, as on a network: the panel stays up between them.
    ASSERT_EQ(Command("slow " + Address(devAp) + " 20"), "ok");
    TSeen load;
    watch(load);
    dialog->PageControl()->setCurrentIndex(apMac);
    Drain();
    // The panel appears only for more than five entries: 5 never shows it, while 6 and 12 do, and
    // for a load its maximum is the number of entries.
    EXPECT_EQ(load.Visible, c.Shown);
    if (c.Shown) {
        EXPECT_EQ(load.Text, "Reading the MAC Access List ... ");
        EXPECT_EQ(load.Maximum, c.Entries);
    }
    EXPECT_FALSE(mac->epnlMacLoading->isVisible());
    EXPECT_EQ(mac->lvMacAccessCtrls->model()->rowCount(), c.Entries);
    // The Cancel click during the read was dropped, so the dialog is still open and holds every
    // entry.
    ASSERT_TRUE(dialog->isVisible()); // Cancel came while the list was read
    if (!c.Shown)
        return;

    // A store of all of them.
    mac->cbxAccessOpt->setCurrentIndex(2);
    TSeen store;
    watch(store);
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(store.Visible);
    EXPECT_EQ(store.Text, "Updating the MAC Access List ... ");
    // For a store the maximum is the entry count divided by five with integer division: 6 entries
    // give 1 and 12 give 2.
    EXPECT_EQ(store.Maximum, c.Entries / 5);
    EXPECT_FALSE(mac->epnlMacLoading->isVisible());
    EXPECT_EQ(Stored(devAp, kAp + "1.14.0"), QString::number(c.Entries));
    EXPECT_EQ(Stored(devAp, kAp + "1.12.0"), "2");
}

INSTANTIATE_TEST_SUITE_P(Entries, CfgMacPanel,
                         ::testing::Values(TPanelCase{5, false}, TPanelCase{6, true},
                                           TPanelCase{12, true}),
                         [](const ::testing::TestParamInfo<TPanelCase>& info) {
                             return "entries" + std::to_string(info.param.Entries);
                         });

// The secret is written into row 1 through the simulator so that the dialog loads it from the
// device.
TEST_F(CfgPages, TheSnmpPasswordIsMaskedAndInNoTextOfTheDialog) {
    const QString secret = QStringLiteral("hush-hush-1234");
    ASSERT_EQ(Command("set " + Address(devBridge) + " " + kBridge + "1.10.1.3.1 s " + secret),
              "ok");
    auto dialog = Open(devBridge);
    ASSERT_TRUE(ShowActive(*dialog));
    // Every hint the dialog emits is kept and checked at the end for any of the passwords.
    QStringList hints;
    QObject::connect(dialog.get(), &TFormCfgDialog::HintChanged,
                     [&](const QString& hint) { hints << hint; });
    dialog->PageControl()->setCurrentIndex(bridgeSnmp);
    auto* snmp = Form<TFormCfgSNMP>(*dialog, bridgeSnmp);
    QTableView* list = snmp->lvSNMPAccessCtrls;
    // The secret's 14 characters appear as 14 stars, and the raw text is absent from every widget
    // even with the row selected.
    EXPECT_EQ(ListRow(list, 0),
              QStringList({"127.0.0.1", QString(secret.size(), '*'), "Read/Write"}));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "Password");
    SelectRow(list, 0);
    for (const QString& text : WidgetTexts(dialog.get()))
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();

    // The editor holds it in a password box; OK refuses an empty one.
    m_services.DialogScripts.push_back([&](QDialog& d) {
        auto& editor = dynamic_cast<TFormSNMPNewEdit&>(d);
        EXPECT_EQ(editor.edtPassword->echoMode(), QLineEdit::Password);
        EXPECT_EQ(editor.edtPassword->text(), secret); // longer than 9: shown whole
        for (const QString& text : WidgetTexts(&editor))
            EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        editor.edtPassword->clear();
        editor.bbtnOk->click();
        editor.edtPassword->setText("n3w-pw");
        editor.bbtnOk->click();
        return editor.result();
    });
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(ListRow(list, 0)[1], "******");
    EXPECT_EQ(m_services.BoxLines(), QStringList({"Invalid Paramater: Password is Empty"}));

    // Delete clears the row.
    SelectRow(list, 1);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(ListRow(list, 1), QStringList({"0.0.0.0", "", "Disabled"}));

    // A community the device cannot hold: OK refuses it before anything is sent, and the
    // refusal names no password.
    const QString tooLong = QStringLiteral("a-community-far-too-long-for-the-device-0123");
    SelectRow(list, 2);
    m_services.DialogScripts.push_back([&](QDialog& d) {
        auto& editor = dynamic_cast<TFormSNMPNewEdit&>(d);
        editor.edtPassword->setMaxLength(64);
        editor.edtPassword->setText(tooLong);
        editor.bbtnOk->click();
        return editor.result();
    });
    snmp->acSNMPEdit->trigger();
    // The device's value for the third row is read before OK so it can be compared once OK is
    // refused.
    const QString stored = Stored(devBridge, kBridge + "1.10.1.3.3");
    PressOk(*dialog);
    // Two boxes in all: the empty-password refusal from earlier and this one. The message counts
    // rows from 1, so list row 2 is Row 3.
    ASSERT_EQ(m_services.Boxes.size(), 2u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.BoxLines().last(),
              "Invalid Paramater: Row 3: Password: at most 32 characters");
    EXPECT_EQ(dialog->result(), 0); // no question, nothing written
    EXPECT_EQ(Stored(devBridge, kBridge + "1.10.1.3.3"), stored);
    // Box texts, hints and widget texts together must not contain the loaded secret, the accepted
    // new password or the refused community.
    for (const QString& text : m_services.BoxTexts() + hints + WidgetTexts(dialog.get()))
        for (const QString& password : {secret, QStringLiteral("n3w-pw"), tooLong})
            EXPECT_FALSE(text.contains(password)) << text.toStdString();
}

// The WEB dialog has no named index for its trap page; 6 is TFormCfgTrap in the WEB page list.
TEST_F(CfgPages, TheTrapListClearsARowWithDelete) {
    ASSERT_EQ(Command("set " + Address(devWeb) + " " + kWeb + "1.9.1.2.1 a 127.0.0.3"), "ok");
    auto dialog = Open(devWeb);
    dialog->PageControl()->setCurrentIndex(6);
    auto* trap = Form<TFormCfgTrap>(*dialog, 6);
    EXPECT_EQ(ListRow(trap->lvTrapList, 0), QStringList({"127.0.0.3", "Ethernet"}));
    EXPECT_EQ(ListRow(trap->lvTrapList, 1), QStringList({"0.0.0.0", ""}));
    SelectRow(trap->lvTrapList, 0);
    QTest::keyClick(trap->lvTrapList, Qt::Key_Delete);
    EXPECT_EQ(ListRow(trap->lvTrapList, 0), QStringList({"0.0.0.0", ""}));
    Drain();
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(devWeb, kWeb + "1.9.1.2.1"), "0.0.0.0");
    EXPECT_EQ(Stored(devWeb, kWeb + "1.9.1.3.1"), "0");
}

// The peer address is read first so the refused OK at the end can be checked against it.
TEST_F(CfgPages, TheGroupAddressCheckNeverTrapsTheFocus) {
    const QString peer = Stored(devBridge, kBridge + "8.2");
    auto dialog = Open(devBridge);
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(bridgeMode);
    auto* bridge = Form<TFormCfgBridge>(*dialog, bridgeMode);
    // The page's other boxes are hidden; a probe stands for another control of the page.
    auto* probe = new QLineEdit(bridge);
    probe->show();
    // leaveTo puts text in the peer box, focuses it, then tabs to target, draining events in
    // between. It returns how many boxes that move raised.
    auto leaveTo = [&](const QString& text, QWidget* target) {
        bridge->medtPeerBridge->setText(text);
        m_services.Boxes.clear();
        bridge->medtPeerBridge->setFocus(Qt::OtherFocusReason);
        Drain();
        target->setFocus(Qt::TabFocusReason);
        Drain();
        return m_services.Boxes.size();
    };
    // To another control of the page: a group address is refused once, the focus comes back.
    for (const char* group : {"01:00:00:00:00:00", "0B:00:00:00:00:00", "ff:ff:ff:ff:ff:ff"}) {
        EXPECT_EQ(leaveTo(group, probe), 1u) << group;
        EXPECT_EQ(m_services.BoxLines(), QStringList({"Error: Invalid Mac Address!"}));
        EXPECT_EQ(QApplication::focusWidget(), bridge->medtPeerBridge) << group;
    }
    // Each accepted address has that bit clear, and an all-blank mask is accepted too.
    for (const char* single : {"0A:00:00:00:00:00", "00:11:22:33:44:55", "__:__:__:__:__:__"})
        EXPECT_EQ(leaveTo(single, probe), 0u) << single;
    // To Cancel, OK, Export or the tabs: no check there.
    for (QWidget* target :
         {static_cast<QWidget*>(dialog->bbtnCancel), static_cast<QWidget*>(dialog->bbtnOK),
          static_cast<QWidget*>(dialog->btnExport),
          static_cast<QWidget*>(dialog->PageControl()->tabBar())})
        EXPECT_EQ(leaveTo("01:00:00:00:00:00", target), 0u) << target->objectName().toStdString();
    // Out of the dialog.
    m_services.Boxes.clear();
    bridge->medtPeerBridge->setFocus(Qt::OtherFocusReason);
    QWidget other;
    // Activating another top-level window takes focus out of the dialog, and no box follows.
    ASSERT_TRUE(ShowActive(other));
    Drain();
    EXPECT_TRUE(m_services.Boxes.empty());
    // OK checks it again and writes nothing.
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(0);
    PressOk(*dialog);
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.BoxLines(), QStringList({"Invalid Paramater: Invalid Mac Address!"}));
    EXPECT_EQ(dialog->ActivePage(), bridgeMode);
    EXPECT_EQ(QApplication::focusWidget(), bridge->medtPeerBridge);
    EXPECT_EQ(Stored(devBridge, kBridge + "8.2"), peer);
    // Cancel still closes the dialog.
    m_services.Boxes.clear();
    // Cancel closes the dialog without running the check, so no box appears.
    dialog->bbtnCancel->click();
    Drain();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(m_services.Boxes.empty());
}

TEST_F(CfgPages, TheIdleBoxIsEnabledExactlyWhenIdleTimeIsChosenAfterLoadsAndImports) {
    // The idle time is written as 1200 on the device, so loading selects the idle-time choice with
    // the box enabled.
    ASSERT_EQ(Command("set " + Address(devWeb) + " " + kWeb + "5.2.0 i 1200"), "ok");
    auto dialog = Open(devWeb);
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(webEthernet);
    auto* ethernet = Form<TFormCfgWebEthernet>(*dialog, webEthernet);
    EXPECT_TRUE(ethernet->rdoIdleTime->isChecked());
    EXPECT_FALSE(ethernet->rdoAlwaysConnect->isChecked());
    EXPECT_TRUE(ethernet->medtIdleTime->isEnabled());
    EXPECT_EQ(ethernet->medtIdleTime->text(), "1200");
    EXPECT_TRUE(ethernet->pnlFixedAddr->isHidden());
    ethernet->rdoAlwaysConnect->click();
    EXPECT_FALSE(ethernet->medtIdleTime->isEnabled());

    QTemporaryDir dir;
    struct TImport {
        const char* Keys;
        bool Idle;
        QString Text;
        bool Fixed;
        int Rows;
    };
    // Each import is applied on top of the previous one in the same dialog. The second case
    // expects 600 although its keys hold no idle value, so the earlier 30 is not kept.
    for (const TImport& import :
         {TImport{"Auto Detect=0\r\nCount=2\r\nAlways Connect=0\r\nIdle Time Select=1\r\n"
                  "Idle Time Value=30\r\n",
                  true, "30", true, 2},
          // Without a count: the device's row stays as a cleared one (hidden: auto detect).
          TImport{"Auto Detect=1\r\nAlways Connect=1\r\nIdle Time Select=0\r\n", false, "600",
                  false, 1},
          // Neither chosen: the idle time (a store takes it).
          TImport{"Always Connect=0\r\nIdle Time Select=0\r\nIdle Time Value=99999\r\n", true,
                  "99999", false, 1}}) {
        SCOPED_TRACE(import.Keys);
        TProfileFile file;
        // The file needs a Header section naming the device type before the page sections.
        // Ethernet keys go under [Ethernet], followed by a [WEP] section that this import leaves
        // out.
        file.SetData(QByteArray("[Header]\r\nDevice=WEB\r\n[Ethernet]\r\n") + import.Keys +
                     "[WEP]\r\nAddr 0=02:00:00:00:00:01\r\n");
        const QString path = dir.filePath("ethernet.cfg");
        file.Save(path);
        // ReadConfigFile takes one flag per page, and only the Ethernet page's flag is set.
        QList<bool> chosen(dialog->PageCount(), false);
        chosen[webEthernet] = true;
        ASSERT_TRUE(dialog->ReadConfigFile(chosen, path))
            << m_services.BoxLines().join('\n').toStdString();
        EXPECT_EQ(ethernet->rdoIdleTime->isChecked(), import.Idle);
        EXPECT_EQ(ethernet->rdoAlwaysConnect->isChecked(), !import.Idle);
        EXPECT_EQ(ethernet->medtIdleTime->isEnabled(), import.Idle);
        // An import shows its value unclamped: 30 and 99999 appear as they were written, and only
        // leaving the box brings them into range.
        EXPECT_EQ(ethernet->medtIdleTime->text(), import.Text);
        EXPECT_EQ(ethernet->pnlFixedAddr->isHidden(), !import.Fixed);
        EXPECT_EQ(ethernet->lvMacAddress->model()->rowCount(), import.Rows);
    }
    // Leaving the box keeps the number within 60..60000 and never shows a box.
    ethernet->medtIdleTime->setFocus(Qt::OtherFocusReason);
    ethernet->chkAutoDetect->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ethernet->medtIdleTime->text(), "60000");
    ethernet->medtIdleTime->setFocus(Qt::OtherFocusReason);
    ethernet->medtIdleTime->setText("30");
    ethernet->chkAutoDetect->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(ethernet->medtIdleTime->text(), "60");
    Drain();
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The third import chose idle time, so OK stores the clamped 60.
    EXPECT_EQ(Stored(devWeb, kWeb + "5.2.0"), "60");
}

TEST_F(CfgPages, ClearingAFixedAddressThatIsClearChangesNothing) {
    // With this device value set to 0, the page loads with the fixed-address panel shown and one
    // address row.
    ASSERT_EQ(Command("set " + Address(devWeb) + " " + kWeb + "5.1.0 i 0"), "ok");
    auto dialog = Open(devWeb);
    dialog->PageControl()->setCurrentIndex(webEthernet);
    auto* ethernet = Form<TFormCfgWebEthernet>(*dialog, webEthernet);
    EXPECT_FALSE(ethernet->pnlFixedAddr->isHidden());
    QTableView* list = ethernet->lvMacAddress;
    ASSERT_EQ(list->model()->rowCount(), 1);
    SelectRow(list, 0);
    // The first Delete clears the row to all zeros and marks the page modified. Once the flag is
    // reset, a second Delete on the already zero row leaves it unmodified.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(ListRow(list, 0), QStringList({"00:00:00:00:00:00"}));
    EXPECT_TRUE(ethernet->Modified());
    ethernet->SetModified(false);
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_FALSE(ethernet->Modified());
}

} // namespace
