// The configuration dialogs offscreen against the device simulator: each dialog from load to
// the device holding an edited value, what a tab visit sends, which pages are written, a
// device that lacks a page's variables, time-outs, refused input, the SSID rules, export and
// import through the dialogs, and a dialog that is busy.

#include "cfg_dialog_fixture.h"

#include "core/common/posted_events.h"
#include "core/config/cfg_placeholder_page.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/config/form_cfg_dialog.h"
#include "gui/config/form_export_cfg.h"
#include "gui/config/form_import_cfg.h"
#include "gui/config/pages/form_cfg_ip.h"
#include "gui/config/pages/form_cfg_wep.h"
#include "gui/config/pages/form_cfg_wireless.h"
#include "support/devsim_process.h"
#include "support/scripted_dialog_services.h"
#include "support/small_file_system.h"

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <thread>

using namespace CfgTest;

namespace {

// One row per dialog: the device, the expected class and object name, the page count, the tab to
// edit, the edit itself, and the variable and value the device must hold after OK.
struct TDialogCase {
    const char* Name;
    int Device;
    const char* DialogClass;
    int PageCount;
    int Tab;
    std::function<void(TFormCfgDialog&)> Edit;
    QString Oid;
    QString Value; // "0x..." compares the octets
};

class CfgDialogEdits : public CfgDialogs, public ::testing::WithParamInterface<TDialogCase> {};

// Every instantiated case runs the same path: open, switch to the case's tab, edit, press OK,
// answer the single question, then read the device.
TEST_P(CfgDialogEdits, LoadEditOkAndTheDeviceHoldsTheValue) {
    const TDialogCase& c = GetParam();
    auto dialog = Open(c.Device);
    ASSERT_TRUE(dialog);
    EXPECT_STREQ(dialog->metaObject()->className(), c.DialogClass);
    EXPECT_EQ(dialog->objectName(), c.DialogClass);
    EXPECT_EQ(dialog->PageCount(), c.PageCount);
    EXPECT_EQ(dialog->ActivePage(), 0);
    EXPECT_TRUE(dialog->PageLoaded(0)); // once its event loop ran
    // OK stays disabled until a page is modified.
    EXPECT_FALSE(dialog->bbtnOK->isEnabled());
    dialog->PageControl()->setCurrentIndex(c.Tab);
    ASSERT_TRUE(dialog->PageLoaded(c.Tab));
    c.Edit(*dialog);
    // Lets queued change notifications reach the dialog before OK is checked.
    Drain();
    EXPECT_TRUE(dialog->bbtnOK->isEnabled());
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Exactly one box is allowed: the dialog's confirmation with Yes, No and Cancel. BoxLines
    // prints any extra box on failure.
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Text, dialog->Model().Dialog().ConfirmText);
    EXPECT_EQ(m_services.Boxes[0].Buttons,
              QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // A value starting with "0x" is compared against the stored octets in hex, other values
    // against the stored text.
    EXPECT_EQ(c.Value.startsWith("0x") ? StoredHex(c.Device, c.Oid) : Stored(c.Device, c.Oid),
              c.Value);
}

// The last argument names each case after its Name field, for example
// "Dialogs/CfgDialogEdits.LoadEditOkAndTheDeviceHoldsTheValue/ap_ip".
INSTANTIATE_TEST_SUITE_P(
    Dialogs, CfgDialogEdits,
    ::testing::Values(
        TDialogCase{"ap_ip", devAp, "TFormAPCfg", 8, 0,
                    [](TFormCfgDialog& d) {
                        // TypeAddress takes the four octets as separate strings.
                        TypeAddress(Form<TFormCfgIP>(d, 0)->edtIPGateway, {"127", "0", "0", "254"});
                    },
                    kAp + "1.4.0", "127.0.0.254"},
        TDialogCase{
            "ap_wireless", devAp, "TFormAPCfg", 8, 5,
            [](TFormCfgDialog& d) { Form<TFormCfgWireless>(d, 5)->edtSSID->setText("guest-net"); },
            kAp + "4.1.1.17.0", "guest-net"},
        TDialogCase{
            "bridge_wireless_channel", devBridge, "TFormBridgeCfg", 8, 2,
            [](TFormCfgDialog& d) { Form<TFormCfgWireless>(d, 2)->cbxChannel->setCurrentIndex(2); },
            kBridge + "4.1.1.20.0", "3"},
        TDialogCase{"web_generated_key", devWeb, "TFormWebCfg", 7, 4,
                    [](TFormCfgDialog& d) {
                        auto* wep = Form<TFormCfgWep>(d, 4);
                        // With the method at index 1, generating a key needs a pass phrase: the
                        // button is disabled until text is typed.
                        wep->cbxWepMethod->setCurrentIndex(1);
                        EXPECT_FALSE(wep->bbtnWEPKeyGen->isEnabled());
                        wep->edtPassGen->setText("Hello");
                        EXPECT_TRUE(wep->bbtnWEPKeyGen->isEnabled());
                        wep->bbtnWEPKeyGen->click();
                        EXPECT_EQ(wep->KeyBoxes[0]->text(), "34");
                    },
                    kWeb + "4.1.12.1.2.1", "0x3472624673"},
        TDialogCase{
            "lx4810_name", devLx4810, "TFormAPCfg", 8, 5,
            [](TFormCfgDialog& d) { Form<TFormCfgWireless>(d, 5)->edtAliasName->setText("Lobby"); },
            kLx4810 + "1.6.0", "Lobby"}),
    [](const ::testing::TestParamInfo<TDialogCase>& info) { return std::string(info.param.Name); });

TEST_F(CfgDialogs, TheApDialogShowsItsTabsByFeatureAndNamesItsParts) {
    auto full = Open(devAp);
    EXPECT_EQ(full->windowTitle(), "Config LX310/320 ( " + Address(devAp) + " )");
    EXPECT_EQ(full->PageControl()->objectName(), "pgcApCfg");
    EXPECT_EQ(full->Sheet(4)->objectName(), "tbsMacAccesCtrl");
    EXPECT_EQ(full->bbtnCancel->text(), "&Cancel");
    EXPECT_EQ(full->Pages()[5]->objectName(), "TFormCfgAPWireless");
    EXPECT_EQ(full->Pages()[1]->objectName(), "TFormCfgFilter");
    EXPECT_TRUE(full->TabVisible(4));
    // Tab 2 never shows on this dialog, even when the device supports everything.
    EXPECT_FALSE(full->TabVisible(2)); // TFTP: never
    auto bare = Open(devBareAp);
    EXPECT_FALSE(bare->TabVisible(4));
    EXPECT_FALSE(bare->TabVisible(2));
    // The bare device loses tabs 2 and 4, so 6 of the 8 pages stay visible.
    int visible = 0;
    for (int i = 0; i < bare->PageCount(); ++i)
        visible += bare->TabVisible(i) ? 1 : 0;
    EXPECT_EQ(visible, 6);
    // No DHCP client: the box goes; no aging timer: its row goes.
    EXPECT_TRUE(Form<TFormCfgIP>(*bare, 0)->chkDHCP->isHidden());
    EXPECT_FALSE(Form<TFormCfgIP>(*full, 0)->chkDHCP->isHidden());
    bare->PageControl()->setCurrentIndex(5);
    EXPECT_TRUE(Form<TFormCfgWireless>(*bare, 5)->medtAging->isHidden());
    EXPECT_TRUE(Form<TFormCfgWireless>(*bare, 5)->cbxAuthentication->isHidden());
    EXPECT_TRUE(Form<TFormCfgWireless>(*bare, 5)->lbAuthentication->isHidden());
    // The import list names every page, hidden ones too.
    QStringList offered;
    // The script only records the import list and rejects, so nothing is imported. The list must
    // still name all 8 pages.
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        auto& import = dynamic_cast<TFormImportCfg&>(dialog);
        for (int i = 0; i < import.chklPages->count(); ++i)
            offered << import.chklPages->item(i)->text();
        return int(QDialog::Rejected);
    });
    bare->btnImportClick();
    EXPECT_EQ(offered, QStringList({"IP", "Filter", "TFTP", "SNMP Access Control",
                                    "Mac Acces Control", "Wireless", "Encryption", "Trap Server"}));
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}

TEST_F(CfgDialogs, TheApDialogShowsItsRequestHintWhileARequestRuns) {
    auto dialog = Open(devAp);
    QStringList hints;
    bool toolsEnabledDuringLoad = true;
    // A non-empty hint marks a request starting and an empty one marks its end. The tool panel's
    // state is sampled at each start.
    QObject::connect(dialog.get(), &TFormCfgDialog::HintChanged, [&](const QString& hint) {
        hints << hint;
        if (!hint.isEmpty())
            toolsEnabledDuringLoad = dialog->pnlTool->isEnabled();
    });
    dialog->PageControl()->setCurrentIndex(5);
    // Visiting tab 5 sends one request: one hint, then the clearing empty hint.
    EXPECT_EQ(hints, QStringList({"Send SNMP Request to " + Address(devAp), ""}));
    EXPECT_FALSE(toolsEnabledDuringLoad);
    EXPECT_TRUE(dialog->pnlTool->isEnabled());
    // The Bridge dialog has no such handlers.
    auto bridge = Open(devBridge);
    QStringList bridgeHints;
    QObject::connect(bridge.get(), &TFormCfgDialog::HintChanged,
                     [&](const QString& hint) { bridgeHints << hint; });
    bridge->PageControl()->setCurrentIndex(2);
    EXPECT_TRUE(bridgeHints.isEmpty());
}

TEST_F(CfgDialogs, ASecondTabVisitSendsNothingAndKeepsTheEdits) {
    auto dialog = Open(devAp);
    dialog->PageControl()->setCurrentIndex(5);
    Form<TFormCfgWireless>(*dialog, 5)->edtSSID->setText("unsaved");
    dialog->PageControl()->setCurrentIndex(0);
    // A request now would time out and close the dialog.
    ASSERT_EQ(Command("silent " + Address(devAp)), "ok");
    dialog->PageControl()->setCurrentIndex(5);
    dialog->PageControl()->setCurrentIndex(0);
    dialog->PageControl()->setCurrentIndex(5);
    Drain();
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(dialog->ActivePage(), 5);
    // No box appeared, the dialog is still open and the unsaved SSID survived three tab changes.
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_EQ(Form<TFormCfgWireless>(*dialog, 5)->edtSSID->text(), "unsaved");
}

TEST_F(CfgDialogs, OnlyModifiedPagesAreWritten) {
    const QString ssid = Stored(devAp, kAp + "4.1.1.17.0");
    auto dialog = Open(devAp);
    // Tabs 5 and 6 are loaded but not edited, so only the IP page counts as modified.
    dialog->PageControl()->setCurrentIndex(5); // loaded, not edited
    dialog->PageControl()->setCurrentIndex(6);
    dialog->PageControl()->setCurrentIndex(0);
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "253"});
    // Changed on the device behind the dialog's back: a written page would put it back.
    ASSERT_EQ(Command("set " + Address(devAp) + " " + kAp + "4.1.1.17.0 s behind"), "ok");
    ASSERT_EQ(Command("set " + Address(devAp) + " " + kAp + "4.1.3.2.0 i 3"), "ok");
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // The gateway was written, and the two values changed behind the dialog's back are untouched.
    // This shows that the unedited pages were not written.
    EXPECT_EQ(Stored(devAp, kAp + "1.4.0"), "127.0.0.253");
    EXPECT_EQ(Stored(devAp, kAp + "4.1.1.17.0"), "behind");
    EXPECT_EQ(Stored(devAp, kAp + "4.1.3.2.0"), "3");
    EXPECT_NE(ssid, "behind");
}

TEST_F(CfgDialogs, APageTheDeviceLacksLosesItsTabAndTheDialogGoesOn) {
    // Removes a variable that tab 5 reads, so loading that tab fails.
    ASSERT_EQ(Command("drop " + Address(devAp) + " " + kAp + "4.1.1.17.0"), "ok");
    auto dialog = Open(devAp);
    dialog->PageControl()->setCurrentIndex(5);
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    // The failure shows the error text the manager gives for status 2, as a critical box.
    EXPECT_EQ(m_services.Boxes[0].Text, TOidManager::ErrorStatusText(2));
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
    Drain();
    EXPECT_FALSE(dialog->TabVisible(5));
    // The dialog moves on to the next tab and loads it, and marks page 5 inactive in the model
    // instead of closing.
    EXPECT_EQ(dialog->ActivePage(), 6); // the next tab, loaded
    EXPECT_TRUE(dialog->PageLoaded(6));
    EXPECT_FALSE(dialog->Model().PageActive(5));
    EXPECT_EQ(dialog->result(), 0);
    // OK works without it.
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "252"});
    Drain();
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(devAp, kAp + "1.4.0"), "127.0.0.252");
}

TEST_F(CfgDialogs, AStoreThatMeetsAMissingVariableHidesThatTabAndKeepsTheDialogOpen) {
    auto dialog = Open(devAp);
    dialog->PageControl()->setCurrentIndex(5);
    Form<TFormCfgWireless>(*dialog, 5)->edtAliasName->setText("after");
    ASSERT_EQ(Command("drop " + Address(devAp) + " " + kAp + "4.1.1.21.0"), "ok");
    PressOk(*dialog);
    // Two boxes: the confirmation, then the failure from the missing variable.
    ASSERT_EQ(m_services.Boxes.size(), 2u); // the question, the failure
    EXPECT_EQ(m_services.Boxes[1].Text, TOidManager::ErrorStatusText(2));
    EXPECT_FALSE(dialog->TabVisible(5));
    EXPECT_EQ(dialog->result(), 0);
    // The dialog stays open with OK enabled, so the remaining pages can still be written.
    EXPECT_TRUE(dialog->bbtnOK->isEnabled());
}

TEST_F(CfgDialogs, ATimeOutOnTheFirstLoadClosesTheDialogAsItOpens) {
    const TDeviceInfo host = Host(devAp);
    ASSERT_EQ(Command("silent " + Address(devAp)), "ok");
    // The constructor sends nothing: the caller (the hosts view) never waits for the device.
    auto dialog = CreateCfgDialog(host, m_services, 1000);
    EXPECT_TRUE(m_services.Boxes.empty());
    EXPECT_FALSE(dialog->PageLoaded(0));
    // RealExec makes ExecDialog run the dialog's own event loop, so the load happens inside exec.
    m_services.DialogScripts.push_back(TScriptedDialogServices::RealExec);
    // A dialog that stayed open would end with 42.
    QTimer::singleShot(5000, dialog.get(), [&] { dialog->done(42); });
    EXPECT_EQ(m_services.ExecDialog(*dialog), QDialog::Rejected);
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, TOidManager::kTimeoutText);
    EXPECT_FALSE(dialog->PageLoaded(0));
}

TEST_F(CfgDialogs, ATimeOutOnAStoreClosesTheDialogWithCancel) {
    auto dialog = Open(devBridge);
    dialog->show();
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "251"});
    ASSERT_EQ(Command("silent " + Address(devBridge)), "ok");
    PressOk(*dialog);
    // Two boxes: the confirmation, then the time-out, after which the dialog hides and rejects.
    ASSERT_EQ(m_services.Boxes.size(), 2u);
    EXPECT_EQ(m_services.Boxes[1].Text, TOidManager::kTimeoutText);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

TEST_F(CfgDialogs, AFailedCheckWritesNothingAndLandsOnItsField) {
    const QString ssid = Stored(devAp, kAp + "4.1.1.17.0");
    const QString gateway = Stored(devAp, kAp + "1.4.0");
    auto dialog = Open(devAp);
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(5);
    Form<TFormCfgWireless>(*dialog, 5)->edtSSID->setText("never-sent");
    dialog->PageControl()->setCurrentIndex(0);
    auto* ip = Form<TFormCfgIP>(*dialog, 0);
    // An empty third octet makes the gateway fail the check made on OK.
    TypeAddress(ip->edtIPGateway, {"127", "0", "", "250"}); // half typed
    dialog->PageControl()->setCurrentIndex(5);
    // The check runs before anything is written. So neither the edited SSID on tab 5 nor the
    // gateway reaches the device.
    PressOk(*dialog);
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Caption, "Invalid Paramater");
    EXPECT_TRUE(m_services.Boxes[0].Text.contains("Default Gateway"));
    EXPECT_EQ(dialog->ActivePage(), 0);
    // The focus lands inside the gateway widget on the page that failed.
    EXPECT_TRUE(ip->edtIPGateway->isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), 0);
    EXPECT_TRUE(dialog->pnlTool->isEnabled());
    EXPECT_EQ(Stored(devAp, kAp + "4.1.1.17.0"), ssid);
    EXPECT_EQ(Stored(devAp, kAp + "1.4.0"), gateway);

    // A key typed in part on the WEB's Encryption page.
    m_services.Boxes.clear();
    const QString method = Stored(devWeb, kWeb + "4.1.3.1.0");
    auto web = Open(devWeb);
    web->PageControl()->setCurrentIndex(4);
    auto* wep = Form<TFormCfgWep>(*web, 4);
    // Index 2 is chosen when the stored method reads "2", index 1 otherwise. The key box then gets
    // only one byte.
    wep->cbxWepMethod->setCurrentIndex(method == "2" ? 2 : 1);
    wep->KeyBoxes[0]->setText("01");
    web->PageControl()->setCurrentIndex(0);
    PressOk(*web);
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Caption, "Invalid Paramater");
    EXPECT_TRUE(m_services.Boxes[0].Text.startsWith("Key 1 is typed only in part"));
    // The refusal must not repeat the typed key bytes.
    EXPECT_FALSE(m_services.Boxes[0].Text.contains("01"));
    EXPECT_EQ(web->ActivePage(), 4);
    EXPECT_EQ(Stored(devWeb, kWeb + "4.1.3.1.0"), method);
}

TEST_F(CfgDialogs, OkTakesTheSsidOfAWirelessPageOnlyWhenThatPageIsModified) {
    // An ad-hoc WEB whose SSID reads back empty; only the IP page is edited.
    ASSERT_EQ(Command("set " + Address(devWeb) + " " + kWeb + "4.1.1.18.0 i 0"), "ok");
    ASSERT_EQ(Command("set " + Address(devWeb) + " " + kWeb + "4.1.1.17.0 s "), "ok");
    QTemporaryDir dir;
    auto dialog = Open(devWeb);
    // An export loads the Wireless page without showing it; OK must not refuse what the
    // operator never saw nor changed.
    ASSERT_TRUE(dialog->WriteConfigFile(dir.filePath("web.cfg")));
    EXPECT_TRUE(dialog->PageLoaded(2));
    EXPECT_FALSE(dialog->Pages()[2]->Modified());
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "249"});
    // Only the confirmation appears: the unmodified Wireless page's empty SSID is not checked.
    PressOk(*dialog);
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Text, dialog->Model().Dialog().ConfirmText);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(Stored(devWeb, kWeb + "1.4.0"), "127.0.0.249");

    // An edited Wireless page is checked: the ad-hoc network needs its SSID.
    m_services.Boxes.clear();
    const QString gateway = Stored(devWeb, kWeb + "1.4.0");
    auto edited = Open(devWeb);
    TypeAddress(Form<TFormCfgIP>(*edited, 0)->edtIPGateway, {"127", "0", "0", "246"});
    // Editing the alias marks tab 2 modified, so OK now checks its SSID and refuses. This happens
    // before anything is written, so the gateway keeps its old value.
    edited->PageControl()->setCurrentIndex(2);
    Form<TFormCfgWireless>(*edited, 2)->edtAliasName->setText("renamed");
    EXPECT_TRUE(edited->Pages()[2]->Modified());
    PressOk(*edited);
    ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_EQ(m_services.Boxes[0].Caption, "Invalid Paramater");
    EXPECT_EQ(m_services.Boxes[0].Text, TCfgWirelessPage::SsidRefusedText());
    EXPECT_EQ(edited->ActivePage(), 2);
    EXPECT_EQ(edited->result(), 0);
    EXPECT_EQ(Stored(devWeb, kWeb + "1.4.0"), gateway);
}

TEST_F(CfgDialogs, TheWirelessTabOfABridgeCannotBeLeftWithoutAnSsid) {
    ASSERT_EQ(Command("set " + Address(devBridge) + " " + kBridge + "4.1.1.17.0 s "), "ok");
    auto dialog = Open(devBridge);
    dialog->PageControl()->setCurrentIndex(2);
    auto* wireless = Form<TFormCfgWireless>(*dialog, 2);
    EXPECT_EQ(wireless->edtSSID->text(), "Any"); // an empty SSID shows as "Any"
    // Each of these counts as no SSID, whatever its case: leaving the tab is refused, tab 2 stays
    // active and one box appears.
    for (const char* ssid : {"Any", "aNY", ""}) {
        m_services.Boxes.clear();
        wireless->edtSSID->setText(ssid);
        dialog->PageControl()->setCurrentIndex(0);
        EXPECT_EQ(dialog->ActivePage(), 2) << ssid;
        ASSERT_EQ(m_services.Boxes.size(), 1u) << ssid;
        EXPECT_EQ(m_services.Boxes[0].Text, TCfgWirelessPage::SsidRefusedText());
    }
    m_services.Boxes.clear();
    wireless->edtSSID->setText("bridge-net");
    dialog->PageControl()->setCurrentIndex(0);
    EXPECT_EQ(dialog->ActivePage(), 0);
    EXPECT_TRUE(m_services.Boxes.empty());
}

TEST_F(CfgDialogs, LeavingTheSsidBoxNeverTrapsTheFocus) {
    ASSERT_EQ(Command("set " + Address(devBridge) + " " + kBridge + "4.1.1.17.0 s "), "ok");
    auto dialog = Open(devBridge);
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->PageControl()->setCurrentIndex(2);
    auto* wireless = Form<TFormCfgWireless>(*dialog, 2);
    wireless->edtSSID->setText("");
    // Focuses the SSID box, moves the focus to the target, lets the events run, and returns how
    // many boxes appeared.
    auto leaveTo = [&](QWidget* target) {
        m_services.Boxes.clear();
        wireless->edtSSID->setFocus(Qt::OtherFocusReason);
        Drain();
        target->setFocus(Qt::TabFocusReason);
        Drain();
        return m_services.Boxes.size();
    };
    // To another box of the page: refused once, the focus comes back.
    EXPECT_EQ(leaveTo(wireless->edtAliasName), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, TCfgWirelessPage::SsidRefusedText());
    EXPECT_EQ(QApplication::focusWidget(), wireless->edtSSID);
    // To Cancel, OK or the tabs: no check there.
    EXPECT_EQ(leaveTo(dialog->bbtnCancel), 0u);
    EXPECT_EQ(leaveTo(dialog->bbtnOK), 0u);
    EXPECT_EQ(leaveTo(dialog->btnExport), 0u);
    // Out of the dialog.
    m_services.Boxes.clear();
    wireless->edtSSID->setFocus(Qt::OtherFocusReason);
    QWidget other;
    // Activating another window runs no check either.
    ASSERT_TRUE(ShowActive(other));
    Drain();
    EXPECT_TRUE(m_services.Boxes.empty());
    // Cancel still closes the dialog.
    ASSERT_TRUE(ShowActive(*dialog));
    dialog->bbtnCancel->click();
    Drain();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_TRUE(m_services.Boxes.empty());
}

TEST_F(CfgDialogs, TheResetQuestionsNoClosesWithoutWritingAndCancelStays) {
    const QString gateway = Stored(devWeb, kWeb + "1.4.0");
    auto dialog = Open(devWeb);
    dialog->show();
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "248"});
    // Cancel on the reset question keeps the dialog open with the edit in place.
    PressOk(*dialog, QMessageBox::Cancel);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(TCfgPageBinder::AddressText(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway),
              "127.0.0.248");
    EXPECT_TRUE(m_services.Boxes[0].Text.startsWith("You must reset the WEB before"));
    // No closes the dialog as rejected, and the gateway is not written.
    PressOk(*dialog, QMessageBox::No);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Stored(devWeb, kWeb + "1.4.0"), gateway);
}

TEST_F(CfgDialogs, ExportThenImportThroughTheDialogsPutsTheDeviceBack) {
    QTemporaryDir dir;
    for (int device : {devAp, devBridge, devWeb}) {
        SCOPED_TRACE(device);
        // The WEB uses its fixed client addresses, so that the file holds them.
        if (device == devWeb) {
            ASSERT_EQ(Command("set " + Address(device) + " " + kWeb + "5.1.0 i 0"), "ok");
        }
        // A snapshot of the device's values, which the import must restore exactly.
        const std::map<QString, QString> before = DeviceValues(device);
        const QString path = dir.filePath(QStringLiteral("device%1.cfg").arg(device));
        {
            auto dialog = Open(device);
            // The script types the path, clicks export and returns the export dialog's result.
            m_services.DialogScripts.push_back([&](QDialog& d) {
                auto& exportDialog = dynamic_cast<TFormExportCfg&>(d);
                exportDialog.edtFilePath->setText(path);
                exportDialog.bbtnExport->click();
                return exportDialog.result();
            });
            dialog->btnExportClick();
            // An export reads pages but leaves them unmodified, so OK stays disabled.
            EXPECT_FALSE(dialog->bbtnOK->isEnabled()); // an export changes nothing
        }
        TProfileFile file;
        file.Load(path);
        EXPECT_EQ(file.ReadString("Header", "Device", {}),
                  ProductTypeName(Host(device).ProductType));
        EXPECT_TRUE(file.SectionExists("Wireless"));
        // The device changes; the import puts the exported values back.
        const QString tree = QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(Host(device).ProductType);
        QStringList changes = {
            "4.1.1.17.0 s moved", "1.4.0 a 127.0.0.77",     "3.3.0 i 1",    "1.10.1.3.1 s changed",
            "1.10.1.4.2 i 1",     "1.9.1.2.2 a 127.0.0.78", "1.9.1.3.1 i 1"};
        if (device == devAp)
            changes << "1.19.0 i 77"
                    << "1.18.0 i 1"
                    << "1.12.0 i 2"
                    << "1.15.1.4.1 s moved";
        if (device == devBridge)
            changes << "4.1.5.3.0 i 500"
                    << "4.1.5.12.0 i 300"
                    << "8.2 x 020000000099";
        if (device == devWeb)
            changes << "5.1.0 i 0"
                    << "5.2.0 i 900"
                    << "5.4.1.2.1 x 020000000098";
        if (device == devAp) { // a longer list: the import leaves the entries beyond its count
            ASSERT_EQ(Command("macs " + Address(device) + " 4"), "ok");
        }
        for (const QString& change : changes)
            ASSERT_EQ(Command("set " + Address(device) + " " + tree + change), "ok")
                << change.toStdString();
        // Guards the round trip: the changes must really alter the snapshot before the import.
        ASSERT_NE(DeviceValues(device), before);
        auto dialog = Open(device);
        m_services.DialogScripts.push_back([&](QDialog& d) {
            auto& importDialog = dynamic_cast<TFormImportCfg&>(d);
            importDialog.edtFilePath->setText(path);
            // Chooses every page in the file before importing.
            importDialog.spdALL->click();
            importDialog.bbtnImport->click();
            return importDialog.result();
        });
        dialog->btnImportClick();
        Drain();
        EXPECT_TRUE(dialog->bbtnOK->isEnabled());
        PressOk(*dialog);
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(DeviceValues(device), before);
        // Only the confirmation box is allowed per device. The boxes are cleared for the next
        // device.
        EXPECT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
        m_services.Boxes.clear();
    }
}

TEST_F(CfgDialogs, ExportAndImportErrorsAreShownAndTheDialogGoesOn) {
    QTemporaryDir dir;
    const QString bridgeFile = dir.filePath("bridge.cfg");
    {
        auto bridge = Open(devBridge);
        EXPECT_TRUE(bridge->WriteConfigFile(bridgeFile));
    }
    auto dialog = Open(devAp);
    // Into a folder that does not exist.
    EXPECT_FALSE(dialog->WriteConfigFile(dir.filePath("missing/ap.cfg")));
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_TRUE(m_services.Boxes[0].Text.startsWith("Unable to write to"));
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
    // Another device type's file.
    EXPECT_FALSE(dialog->ReadConfigFile(QList<bool>(8, true), bridgeFile));
    ASSERT_EQ(m_services.Boxes.size(), 2u);
    EXPECT_EQ(m_services.Boxes[1].Text, "Invalid Config File !");
    // A value that cannot be used: nothing changes.
    TProfileFile bad;
    bad.SetData("[Header]\r\nDevice=LX310/320\r\n[IP]\r\nIP Address=10.0.0.300\r\n");
    bad.Save(dir.filePath("bad.cfg"));
    // The IP Address value cannot be used, so the import fails, no page becomes modified and OK
    // stays disabled.
    EXPECT_FALSE(dialog->ReadConfigFile(QList<bool>(8, true), dir.filePath("bad.cfg")));
    ASSERT_EQ(m_services.Boxes.size(), 3u);
    EXPECT_TRUE(m_services.Boxes[2].Text.contains("IP Address"));
    Drain();
    EXPECT_FALSE(dialog->bbtnOK->isEnabled());
    EXPECT_EQ(dialog->result(), 0);
    // The dialog must not terminate the application after any of these errors.
    EXPECT_EQ(m_services.Terminations, 0);
    // And it still works.
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "247"});
    PressOk(*dialog);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(CfgDialogs, AnExportOntoAFullDiskSaysSoAndLeavesTheOldFileWhole) {
    auto dialog = Open(devAp);
    // Runs once for each kind of full disk that SmallFileSystem offers.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath("ap.cfg");
        const QByteArray old = "[Header]\r\nDevice=LX310/320\r\n[IP]\r\nDHCP=1\r\n";
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(old), old.size());
        }
        // The disk is filled after the old content is written, so the export cannot fit.
        ASSERT_TRUE(disk.Fill());
        m_services.Boxes.clear();
        const bool written = dialog->WriteConfigFile(path);
        disk.Release();
        EXPECT_FALSE(written);
        ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
        EXPECT_EQ(m_services.Boxes[0].Text, "Unable to write to " + path);
        EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The failed export must leave the earlier file byte for byte.
        EXPECT_EQ(file.readAll(), old);
        EXPECT_EQ(dialog->result(), 0);
    }
}

TEST_F(CfgDialogs, AnImportThatIsRolledBackLeavesOkAsItWas) {
    QTemporaryDir dir;
    // A good IP page first, a bad key byte in a later page.
    TProfileFile bad;
    // The IP section is valid but the key in [WEP] is not. The import fails after the IP page has
    // taken its values.
    bad.SetData("[Header]\r\nDevice=LX310/320\r\n[IP]\r\nDHCP=0\r\nIP Address=127.0.0.9\r\n"
                "Subnet Mask=255.0.0.0\r\nDefault Gateway=127.0.0.1\r\n"
                "[WEP]\r\nMethod=1\r\nKey 3=ZZ\r\n");
    bad.Save(dir.filePath("bad.cfg"));
    auto dialog = Open(devAp);
    EXPECT_FALSE(dialog->ReadConfigFile(QList<bool>(8, true), dir.filePath("bad.cfg")));
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_TRUE(m_services.Boxes[0].Text.contains("[WEP] Key 3"))
        << m_services.Boxes[0].Text.toStdString();
    Drain();
    EXPECT_FALSE(dialog->bbtnOK->isEnabled());
    // The whole import is rolled back: the IP page is not modified and OK stays disabled.
    EXPECT_FALSE(dialog->Pages()[0]->Modified());
    // With an edit before it, OK stays enabled and the edit stays.
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "245"});
    Drain();
    ASSERT_TRUE(dialog->bbtnOK->isEnabled());
    // A second failed import after a manual edit restores that edit and leaves OK enabled.
    EXPECT_FALSE(dialog->ReadConfigFile(QList<bool>(8, true), dir.filePath("bad.cfg")));
    Drain();
    EXPECT_TRUE(dialog->bbtnOK->isEnabled());
    EXPECT_EQ(TCfgPageBinder::AddressText(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway),
              "127.0.0.245");
}

TEST_F(CfgDialogs, AnImportThatMatchesNoPageSaysSo) {
    QTemporaryDir dir;
    TProfileFile file;
    file.SetData("[Header]\r\nDevice=Bridge\r\n[Bridge]\r\nMode=1\r\n");
    file.Save(dir.filePath("bridge.cfg"));
    auto dialog = Open(devBridge);
    QList<bool> chosen(8, false);
    // Pages 0 and 2 are chosen, but the file holds only a [Bridge] section.
    chosen[0] = chosen[2] = true; // IP and Wireless: not in the file
    EXPECT_FALSE(dialog->ReadConfigFile(chosen, dir.filePath("bridge.cfg")));
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, "The file holds none of the chosen pages.");
    Drain();
    EXPECT_FALSE(dialog->bbtnOK->isEnabled());
}

TEST_F(CfgDialogs, AStoreThatFailsPartWayNamesThePagesWrittenAndNotWritten) {
    auto dialog = Open(devAp);
    dialog->show();
    TypeAddress(Form<TFormCfgIP>(*dialog, 0)->edtIPGateway, {"127", "0", "0", "244"});
    dialog->PageControl()->setCurrentIndex(1);
    dialog->PageControl()->setCurrentIndex(5);
    Form<TFormCfgWireless>(*dialog, 5)->edtAliasName->setText("part-way");
    // Tabs 1 and 7 are only visited. Pages 0, 5 and 6 are the modified ones.
    dialog->PageControl()->setCurrentIndex(7);
    dialog->PageControl()->setCurrentIndex(6);
    auto* method = Form<TFormCfgWep>(*dialog, 6)->cbxWepMethod;
    // Flips the method, so page 6 is modified whatever its current value.
    method->setCurrentIndex(method->currentIndex() == 0 ? 1 : 0);
    EXPECT_TRUE(dialog->Pages()[6]->Modified());
    dialog->PageControl()->setCurrentIndex(0);
    // The device refuses a variable that the Wireless page writes, so the store fails on that
    // page.
    ASSERT_EQ(Command("refuse " + Address(devAp) + " " + kAp + "1.6.0"), "ok");
    PressOk(*dialog);
    ASSERT_EQ(m_services.Boxes.size(), 2u) << m_services.BoxLines().join('\n').toStdString();
    // Pages are reported in order. The store stops at the first failure, so Encryption is listed
    // as not written.
    EXPECT_EQ(m_services.Boxes[1].Text,
              "IP written; Wireless failed: The value is not appropriate for the variable being "
              "set.; Encryption not written");
    EXPECT_EQ(m_services.Boxes[1].Icon, QMessageBox::Critical);
    // Any failure but a missing variable closes the dialog: the device is not reset.
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(Stored(devAp, kAp + "1.4.0"), "127.0.0.244");
}

TEST_F(CfgDialogs, TheStationGoesOnWhileASlowDeviceIsReadAndWritten) {
    auto dialog = Open(devBridge);
    dialog->show();
    // Each answer takes 600 ms, which is still within the time-out.
    ASSERT_EQ(Command("slow " + Address(devBridge) + " 600"), "ok"); // within the time-out
    // A timer of the station: it must keep firing while the dialog waits for the device, and
    // the dialog must be busy (refusing input) meanwhile.
    int ticksWhileBusy = 0;
    bool pageGreyed = false; // the page shows no device values until they are read
    QTimer timer;
    // Fires every 20 ms. It counts the ticks that arrive while the dialog is busy, and records
    // whether page 2 was disabled meanwhile.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ticksWhileBusy += dialog->Busy() ? 1 : 0;
        pageGreyed = pageGreyed || (dialog->Busy() && !dialog->Pages()[2]->isEnabled());
    });
    timer.start(20);
    dialog->PageControl()->setCurrentIndex(2);
    EXPECT_TRUE(dialog->PageLoaded(2));
    // Ticks while busy show that the event loop kept running during the load; the same is checked
    // for the store below.
    EXPECT_GT(ticksWhileBusy, 0);
    EXPECT_TRUE(pageGreyed);
    EXPECT_TRUE(dialog->Pages()[2]->isEnabled());
    EXPECT_FALSE(dialog->Busy());
    ticksWhileBusy = 0;
    Form<TFormCfgWireless>(*dialog, 2)->edtAliasName->setText("slowly");
    PressOk(*dialog);
    EXPECT_GT(ticksWhileBusy, 0);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    ASSERT_EQ(Command("normal " + Address(devBridge)), "ok");
    EXPECT_EQ(Stored(devBridge, kBridge + "1.6.0"), "slowly");
}

// A dialog whose second page's load waits until the test lets it end, as a slow device does.
TCfgDialogInfo SlowPageDialog() {
    TCfgDialogInfo info;
    info.FormClass = QStringLiteral("TFormSlowCfg");
    info.CancelCaption = QStringLiteral("Cancel");
    // Derives the names from the caption: "Slow" gives the tab name "tbsSlow" and the form class
    // "TFormSlow". Only the second page uses TTestModel, so its load can be held by the test.
    auto page = [](const char* caption, bool test) {
        TCfgPageInfo p;
        p.Caption = p.Section = QString::fromLatin1(caption);
        p.TabName = "tbs" + p.Caption;
        p.FormClass = "TForm" + p.Caption;
        p.Create = [test](const TDeviceInfo& host) -> std::unique_ptr<TCfgPageModel> {
            if (test)
                return std::make_unique<TTestModel>(host);
            return std::make_unique<TCfgPlaceholderPage>(host, QStringLiteral("First"));
        };
        return p;
    };
    info.Pages = {page("First", false), page("Slow", true)};
    return info;
}

TEST(CfgDialogBusy, InputIsDroppedAndTheDialogCannotBeClosedWhileAPageLoads) {
    TScriptedDialogServices services;
    TFormCfgDialog dialog(SlowPageDialog(), TestHost(), services, 1000);
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto& model = static_cast<TTestModel&>(*dialog.Model().Page(1));
    // The load's requests wait (on the worker) until the operator has tried everything.
    std::atomic<bool> release{false};
    // Holds the load on the worker for up to 2000 × 5 ms, 10 s, until the test sets release.
    model.OnLoadRequests = [&release] {
        for (int i = 0; i < 2000 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    };
    bool openDuringLoad = false;
    // Runs inside the loop that waits for page 1's load. It tries every way to close, export or
    // switch tabs, and each must be dropped.
    QTimer::singleShot(0, &dialog, [&] {
        QTest::mouseClick(dialog.bbtnCancel, Qt::LeftButton);
        QTest::mouseClick(dialog.btnExport, Qt::LeftButton); // would open the export dialog
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        dialog.reject();
        dialog.PageControl()->setCurrentIndex(0);
        // A failure reported meanwhile is handled once the load is over.
        QCoreApplication::postEvent(&dialog,
                                    new TPostedEvent<WM_CFG_PAGE_ERROR, TCfgMessage>({1, 0}));
        QCoreApplication::sendPostedEvents(&dialog);
        openDuringLoad =
            dialog.Busy() && dialog.isVisible() && dialog.result() == 0 && dialog.ActivePage() == 1;
        release = true;
    });
    // Returns only when the load has ended, so release being true shows that the timer ran during
    // the load.
    dialog.PageControl()->setCurrentIndex(1);
    EXPECT_TRUE(release);
    EXPECT_TRUE(openDuringLoad);
    EXPECT_TRUE(dialog.PageLoaded(1));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(services.Boxes.empty());
    EXPECT_TRUE(services.Dialogs.isEmpty());
    // The deferred error is handled now: the dialog closes as rejected.
    Drain();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

} // namespace
