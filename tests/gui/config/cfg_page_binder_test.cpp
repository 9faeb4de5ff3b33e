// The binder between a page's controls and its page model, the page base classes, the WEP
// key byte filter, and the export and import dialogs, without a device.

#include "cfg_test_pages.h"

#include "core/common/posted_events.h"
#include "core/config/config_file.h"
#include "gui/config/form_cfg_parent.h"
#include "gui/config/form_export_cfg.h"
#include "gui/config/form_import_cfg.h"
#include "gui/config/pages/form_cfg_wep.h"
#include "support/scripted_dialog_services.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace CfgTest;

namespace {

// Tests, without a device, how a configuration page's controls and its page model keep each other
// in step, using a bench that builds a one-page dialog from this info with a TTestForm placed in a
// sheet of that dialog. Each control edit is checked against the model's values, its Modified flag
// and the number of page-modified messages the dialog gets once posted events are flushed. Filling
// controls from the model is checked to happen with the form's Loading flag set. Further tests
// cover the page base classes' posting and Loading nesting, the dialog's message events and its
// load and store order, the WEP key byte validator, and the export and import dialogs, which run
// in a per-process configuration folder with scripted file answers.
TCfgDialogInfo TestDialogInfo() {
    TCfgDialogInfo info;
    info.FormClass = QStringLiteral("TFormTestCfg");
    TCfgPageInfo page;
    page.Caption = page.Section = QStringLiteral("Test");
    page.TabName = QStringLiteral("tbsTest");
    page.FormClass = QStringLiteral("TTestForm");
    page.Create = [](const TDeviceInfo& host) -> std::unique_ptr<TCfgPageModel> {
        return std::make_unique<TTestModel>(host);
    };
    info.Pages = {page};
    return info;
}

// A dialog with one test page and its widget page, which posts to the dialog.
struct TBench {
    // Fields are built in declaration order, and each one needs those above it: Services before
    // Dialog takes it, Dialog before Model is taken from its first page, and Sheet and Model
    // before Form.
    TScriptedDialogServices Services;
    TFormCfgParent Dialog{TestDialogInfo(), TestHost(), Services};
    // The downcast holds only because page 0 comes from the Create lambda in TestDialogInfo, which
    // makes a TTestModel.
    TTestModel& Model = static_cast<TTestModel&>(*Dialog.Model().Page(0));
    // Sheet is a Qt child of Dialog, and the form ends up with Sheet as its parent, so both are
    // deleted with the dialog and need no delete here.
    QWidget* Sheet = new QWidget(&Dialog);
    TTestForm* Form = new TTestForm(&Dialog, TestHost(), Sheet, Model);
    // Counts page-modified messages that reach the dialog; they are posted, so the count only
    // grows after sendPostedEvents.
    int ModifiedMessages = 0;

    TBench() {
        // SetModified posts its messages to OwnerDialog; with it unset a page posts nothing, as
        // the SetModified test checks.
        Form->OwnerDialog = &Dialog;
        Form->show(); // as the dialog shows its pages
        // Every modified message must carry zero in both WParam and LParam; the handler checks
        // that and counts the message.
        Dialog.OnPageModified = [this](const TCfgMessage& m) {
            EXPECT_EQ(m.WParam, 0);
            EXPECT_EQ(m.LParam, 0);
            ++ModifiedMessages;
        };
    }
};

// parts.value(i) gives an empty string past the end of the list, so a list shorter than four
// empties the remaining octet fields.
void TypeAddress(TphIPAddress* ip, const QStringList& parts) {
    for (int i = 0; i < 4; ++i)
        ip->FieldEdit(i)->setText(parts.value(i));
}

// One control edit, the checks on model and form that must hold right after it, and whether it
// must mark the page modified and post at least one message.
struct TEditCase {
    const char* Name;
    std::function<void(TTestForm&)> Edit;
    std::function<void(const TTestModel&, const TTestForm&)> Expect;
    bool Modifies;
};

class BinderEdits : public ::testing::TestWithParam<TEditCase> {};

// The Expect checks run before any posted event is delivered, so they see only what the binder did
// synchronously; the flush afterwards tells apart a case that posts from one that posts nothing.
TEST_P(BinderEdits, EveryControlChangeReachesTheModelInOnePlace) {
    const TEditCase& c = GetParam();
    TBench bench;
    c.Edit(*bench.Form);
    c.Expect(bench.Model, *bench.Form);
    EXPECT_EQ(bench.Model.Modified(), c.Modifies);
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(bench.ModifiedMessages > 0, c.Modifies);
}

INSTANTIATE_TEST_SUITE_P(
    Controls, BinderEdits,
    ::testing::Values(TEditCase{"line_edit", [](TTestForm& f) { f.edtName->setText("abc"); },
                                [](const TTestModel& m, const TTestForm&) {
                                    EXPECT_EQ(m.Text(TTestModel::fName), "abc");
                                },
                                true},
                      TEditCase{"address_whole",
                                [](TTestForm& f) {
                                    TypeAddress(f.edtAddr, {"10", "1", "2", "3"});
                                },
                                [](const TTestModel& m, const TTestForm&) {
                                    EXPECT_EQ(m.Text(TTestModel::fAddr), "10.1.2.3");
                                },
                                true},
                      TEditCase{"address_half_typed_keeps_its_gap",
                                [](TTestForm& f) {
                                    // The empty third octet stays an empty gap in the model text
                                    // instead of becoming 0, so the model holds "10.1..3", which
                                    // ParseIpAddressText rejects.
                                    TypeAddress(f.edtAddr, {"10", "1", "", "3"});
                                },
                                [](const TTestModel& m, const TTestForm&) {
                                    EXPECT_EQ(m.Text(TTestModel::fAddr), "10.1..3");
                                    quint32 address = 0;
                                    EXPECT_FALSE(
                                        ParseIpAddressText(m.Text(TTestModel::fAddr), address));
                                },
                                true},
                      TEditCase{"address_emptied_is_zero",
                                [](TTestForm& f) {
                                    TypeAddress(f.edtAddr, {"10", "1", "2", "3"});
                                    TypeAddress(f.edtAddr, {"", "", "", ""});
                                },
                                [](const TTestModel& m, const TTestForm&) {
                                    EXPECT_EQ(m.Text(TTestModel::fAddr), "0.0.0.0");
                                },
                                true},
                      TEditCase{"combo_and_the_radio_group_of_the_same_field",
                                [](TTestForm& f) { f.cbxMode->setCurrentIndex(2); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    // Combo index 2 is position 2 but choice code 3 in the test
                                    // model, so positions and codes are separate values; the radio
                                    // group bound to the same field follows the combo.
                                    EXPECT_EQ(m.Position(TTestModel::fMode), 2);
                                    EXPECT_EQ(m.ChoiceCode(TTestModel::fMode), 3);
                                    EXPECT_TRUE(f.rdo[2]->isChecked());
                                },
                                true},
                      TEditCase{"radio_group", [](TTestForm& f) { f.rdo[1]->click(); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    // Clicking the second radio moves the shared field to position
                                    // 1, and the combo follows to index 1.
                                    EXPECT_EQ(m.Position(TTestModel::fMode), 1);
                                    EXPECT_EQ(f.cbxMode->currentIndex(), 1);
                                },
                                true},
                      TEditCase{"check_box_and_the_rule_it_drives",
                                [](TTestForm& f) { f.chkOn->setChecked(true); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    // Checking On sets the field and also drives the rule that
                                    // hides both edtHidden and its label lbHidden.
                                    EXPECT_TRUE(m.Checked(TTestModel::fOn));
                                    EXPECT_TRUE(f.edtHidden->isHidden());
                                    EXPECT_TRUE(f.lbHidden->isHidden());
                                },
                                true},
                      TEditCase{"spin_box_and_the_track_bar_of_the_same_field",
                                [](TTestForm& f) { f.spnCount->setValue(42); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    // The spin box and the track bar share one field held as text,
                                    // so setting either one moves the other.
                                    EXPECT_EQ(m.Text(TTestModel::fCount), "42");
                                    EXPECT_EQ(f.trkCount->value(), 42);
                                },
                                true},
                      TEditCase{"track_bar", [](TTestForm& f) { f.trkCount->setValue(7); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    EXPECT_EQ(m.Text(TTestModel::fCount), "7");
                                    EXPECT_EQ(f.spnCount->value(), 7);
                                },
                                true},
                      TEditCase{"shown_only_field_is_put_back",
                                [](TTestForm& f) { f.edtRO->setText("x"); },
                                [](const TTestModel& m, const TTestForm& f) {
                                    // A shown-only field: typed text is put back to the model
                                    // value "ro", the edit stays read-only, and neither the model
                                    // nor the dialog hears of a change.
                                    EXPECT_EQ(m.Text(TTestModel::fRO), "ro");
                                    EXPECT_EQ(f.edtRO->text(), "ro");
                                    EXPECT_TRUE(f.edtRO->isReadOnly());
                                },
                                false},
                      TEditCase{"nothing_while_loading",
                                [](TTestForm& f) {
                                    // TLoadingScope keeps Loading set for its lifetime, so the
                                    // binder ignores these control signals; the model keeps its
                                    // defaults and nothing is posted.
                                    TLoadingScope loading(f);
                                    f.edtName->setText("abc");
                                    f.chkOn->setChecked(true);
                                    f.cbxMode->setCurrentIndex(1);
                                },
                                [](const TTestModel& m, const TTestForm&) {
                                    EXPECT_EQ(m.Text(TTestModel::fName), "");
                                    EXPECT_FALSE(m.Checked(TTestModel::fOn));
                                    EXPECT_EQ(m.Position(TTestModel::fMode), 0);
                                },
                                false}),
    [](const ::testing::TestParamInfo<TEditCase>& info) { return std::string(info.param.Name); });

TEST(Binder, FillsControlsFromTheModelWithLoadingSet) {
    TBench bench;
    bool changedWhileNotLoading = false;
    // Records whether any textChanged arrives while Loading is clear; filling from the model must
    // raise none.
    QObject::connect(bench.Form->edtName, &QLineEdit::textChanged,
                     [&] { changedWhileNotLoading |= !bench.Form->Loading(); });
    bench.Model.Show(TTestModel::fName, "abc");
    bench.Model.Show(TTestModel::fAddr, "192.168.1.20");
    bench.Model.Show(TTestModel::fCount, "250"); // beyond the boxes' range: shown as it is
    EXPECT_EQ(bench.Form->edtName->text(), "abc");
    EXPECT_FALSE(changedWhileNotLoading);
    EXPECT_FALSE(bench.Form->Loading());
    // AddressText reads the four octet fields back as dotted text; Field4 is the last octet, 20
    // here.
    EXPECT_EQ(TCfgPageBinder::AddressText(bench.Form->edtAddr), "192.168.1.20");
    EXPECT_EQ(bench.Form->edtAddr->Field4(), 20);
    EXPECT_EQ(bench.Form->spnCount->value(), 250);
    EXPECT_EQ(bench.Form->trkCount->value(), 250);
    EXPECT_FALSE(bench.Model.Modified());
    // A text that is no address leaves the control as it is.
    bench.Model.Show(TTestModel::fAddr, "10.1..3");
    EXPECT_EQ(TCfgPageBinder::AddressText(bench.Form->edtAddr), "192.168.1.20");
    // Enabling and item lists follow the model.
    bench.Model.ShowEnabled(TTestModel::fMode, false);
    EXPECT_FALSE(bench.Form->cbxMode->isEnabled());
    bench.Model.ShowItems({{5, "X"}, {6, "Y"}});
    EXPECT_EQ(bench.Form->cbxMode->count(), 2);
    EXPECT_EQ(bench.Form->cbxMode->itemText(1), "Y");
    // Showing enabled state and item lists, like showing values, does not mark the model modified.
    EXPECT_FALSE(bench.Model.Modified());
}

// The edit's limit is the longer of the field's own limit, 5, and the shown value's length: a
// 10-character value gives maxLength 10, so typing at its end is refused, while a Backspace still
// reaches the model and marks it modified.
TEST(Binder, ALongerDeviceValueIsShownWholeAndTypingIsLimited) {
    TBench bench;
    QLineEdit* edit = bench.Form->edtName;
    bench.Model.Show(TTestModel::fName, "abcdefghij"); // the field takes 5 typed characters
    EXPECT_EQ(edit->text(), "abcdefghij");
    EXPECT_EQ(edit->maxLength(), 10);
    edit->setCursorPosition(10);
    QTest::keyClick(edit, Qt::Key_X);
    EXPECT_EQ(edit->text(), "abcdefghij"); // typing cannot make it longer
    EXPECT_FALSE(bench.Model.Modified());
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(bench.Model.Text(TTestModel::fName), "abcdefghi");
    EXPECT_TRUE(bench.Model.Modified());
    // A short value: the field's own limit.
    bench.Model.Show(TTestModel::fName, "ab");
    EXPECT_EQ(edit->maxLength(), 5);
    edit->setCursorPosition(2);
    // With maxLength back at 5, only "cde" of the six typed characters fit, giving "abcde".
    QTest::keyClicks(edit, "cdefgh");
    EXPECT_EQ(bench.Model.Text(TTestModel::fName), "abcde");
    // A device value longer than what was typed before is not cut by the old limit.
    bench.Model.Show(TTestModel::fName, "0123456789ABCDEF");
    // Shown whole although the limit set by the last value was 5.
    EXPECT_EQ(edit->text(), "0123456789ABCDEF");
}

// A widget bound with boDisableWhenHidden stays on screen but disabled when the field's rule hides
// it, while a plain binding to the same key is hidden; unchecking On restores both.
TEST(Binder, AHiddenFieldCanStayOnScreenDisabled) {
    TBench bench;
    auto* plain = new QLineEdit(bench.Form);
    auto* kept = new QLineEdit(bench.Form);
    bench.Form->Binder().Bind("Hidden", plain);
    bench.Form->Binder().Bind("Hidden", kept, nullptr, TCfgPageBinder::boDisableWhenHidden);
    bench.Form->chkOn->setChecked(true);
    EXPECT_TRUE(plain->isHidden());
    EXPECT_FALSE(kept->isHidden());
    EXPECT_FALSE(kept->isEnabled());
    bench.Form->chkOn->setChecked(false);
    EXPECT_FALSE(plain->isHidden());
    EXPECT_TRUE(kept->isEnabled());
}

// Control returns the widget bound to a key or nullptr; Bind throws std::logic_error for a key the
// model does not know, and FocusField returns false for it.
TEST(Binder, FindsTheControlOfAKeyAndRefusesUnknownKeys) {
    TBench bench;
    EXPECT_EQ(bench.Form->Binder().Control("Name"), bench.Form->edtName);
    EXPECT_EQ(bench.Form->Binder().Control("Mode"), bench.Form->cbxMode);
    EXPECT_EQ(bench.Form->Binder().Control("Nothing"), nullptr);
    // The refused edit is a child of the form, so it is deleted with the form even though Bind
    // throws.
    EXPECT_THROW(bench.Form->Binder().Bind("Nothing", new QLineEdit(bench.Form)), std::logic_error);
    EXPECT_TRUE(bench.Form->FocusField("Name"));
    EXPECT_FALSE(bench.Form->FocusField("Nothing"));
}

// SetModified(false) posts nothing, and each SetModified(true) posts its own message, so two calls
// give two messages; Loading scopes nest, so closing the inner one leaves Loading set until the
// outer one closes.
TEST(FormCfgChild, SetModifiedPostsToTheDialogOnlyForTrueAndLoadingNests) {
    TBench bench;
    bench.Form->SetModified(false);
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(bench.ModifiedMessages, 0);
    bench.Form->SetModified(true);
    bench.Form->SetModified(true);
    EXPECT_EQ(bench.ModifiedMessages, 0); // posted, not sent
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(bench.ModifiedMessages, 2);
    EXPECT_TRUE(bench.Form->Modified());
    {
        TLoadingScope outer(*bench.Form);
        { TLoadingScope inner(*bench.Form); }
        EXPECT_TRUE(bench.Form->Loading());
    }
    EXPECT_FALSE(bench.Form->Loading());
    // A page without a dialog posts nothing.
    bench.Form->OwnerDialog = nullptr;
    bench.Form->SetModified(true);
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(bench.ModifiedMessages, 2);
}

// An embedded page has the sheet as its parent and is no window; Escape closes the dialog as
// Rejected while the page stays unhidden, and a page that shares its manager has none until the
// dialog assigns one.
TEST(FormCfgChild, EmbeddedFillsItsSheetAndEscapeDoesNotHideIt) {
    TBench bench;
    EXPECT_TRUE(bench.Form->Embedded());
    EXPECT_EQ(bench.Form->HostSheet(), bench.Sheet);
    EXPECT_EQ(bench.Form->parentWidget(), bench.Sheet);
    EXPECT_FALSE(bench.Form->isWindow());
    bench.Dialog.show();
    EXPECT_TRUE(bench.Form->isVisible());
    // Escape reaches the dialog (which closes), the page itself stays in its sheet.
    QTest::keyClick(bench.Form, Qt::Key_Escape);
    EXPECT_FALSE(bench.Form->isHidden());
    EXPECT_FALSE(bench.Dialog.isVisible());
    EXPECT_EQ(bench.Dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(bench.Form->SharesManager);
    EXPECT_EQ(bench.Form->Manager, nullptr); // until the dialog assigns its own
    bench.Dialog.hide();
}

// A stand-alone form, built with no parent and without sharing, is a window that owns an open
// manager for the given host's address; passing true for sharing leaves Manager null.
TEST(FormCtrlChild, AStandAloneFormOwnsAnOpenManagerUnlessItShares) {
    TFormCtrlChild own(nullptr, false, TestHost("127.0.0.9"));
    EXPECT_FALSE(own.Embedded());
    EXPECT_TRUE(own.isWindow());
    ASSERT_NE(own.Manager, nullptr);
    EXPECT_TRUE(own.Manager->IsOpen());
    EXPECT_EQ(own.HostInfo.Address, "127.0.0.9");
    EXPECT_EQ(own.OwnerDialog, nullptr);
    TFormCtrlChild shared(nullptr, true, TestHost());
    EXPECT_EQ(shared.Manager, nullptr);
}

// Posted messages are dispatched by type to the matching event; the page-error handler stores
// WParam times 10 plus LParam, so {3, 1} gives 31, and store-done adds -1.
TEST(FormCfgParent, MessagesCallTheirEventsAndNothingWithoutOne) {
    TBench bench;
    QList<int> seen;
    bench.Dialog.OnPageError = [&](const TCfgMessage& m) { seen << m.WParam * 10 + m.LParam; };
    bench.Dialog.OnStoreDone = [&](const TCfgMessage&) { seen << -1; };
    QCoreApplication::postEvent(&bench.Dialog,
                                new TPostedEvent<WM_CFG_PAGE_ERROR, TCfgMessage>({3, 1}));
    QCoreApplication::postEvent(&bench.Dialog, new TPostedEvent<WM_CFG_STORE_DONE, TCfgMessage>());
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(seen, QList<int>({31, -1}));
    // With OnPageError cleared, a posted page error is dropped without effect: the list keeps its
    // two entries.
    bench.Dialog.OnPageError = nullptr;
    QCoreApplication::postEvent(&bench.Dialog,
                                new TPostedEvent<WM_CFG_PAGE_ERROR, TCfgMessage>({3, 1}));
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(seen.size(), 2);
    EXPECT_EQ(bench.Dialog.PageCount(), 1);
    EXPECT_FALSE(bench.Dialog.Busy());
}

// OnBeforeLoadPage runs before Busy is set and the model's load requests run while it is set; a
// second LoadPage on a loaded page returns true and runs no event.
TEST(FormCfgParent, LoadAndStoreRunTheirEventsAroundBusy) {
    TBench bench;
    QStringList order;
    bench.Dialog.OnBeforeLoadPage = [&](int index) {
        order << QStringLiteral("before load %1 busy=%2").arg(index).arg(bench.Dialog.Busy());
    };
    bench.Dialog.OnAfterLoadPage = [&] { order << "after load"; };
    bench.Dialog.OnBeforeStore = [&] { order << "before store"; };
    bench.Dialog.OnAfterStore = [&] { order << "after store"; };
    bench.Model.OnLoadRequests = [&] {
        order << QStringLiteral("load busy=%1").arg(bench.Dialog.Busy());
    };
    EXPECT_TRUE(bench.Dialog.LoadPage(0));
    EXPECT_TRUE(bench.Dialog.LoadPage(0)); // loaded: nothing happens
    EXPECT_TRUE(bench.Dialog.PageLoaded(0));
    bench.Form->edtName->setText("x");
    // StoreAllPages clears the model's Modified flag and runs the before and after store events
    // around its work.
    EXPECT_TRUE(bench.Dialog.StoreAllPages());
    EXPECT_FALSE(bench.Model.Modified());
    EXPECT_EQ(order, QStringList({"before load 0 busy=0", "load busy=1", "after load",
                                  "before store", "after store"}));
    // The store-done handler is set after StoreAllPages and still counts 1 on the flush, so the
    // store-done message was posted, not sent.
    int done = 0;
    bench.Dialog.OnStoreDone = [&](const TCfgMessage&) { ++done; };
    QCoreApplication::sendPostedEvents(&bench.Dialog);
    EXPECT_EQ(done, 1);
}

// The validator upper-cases the text in place even when it rejects it, as "abc" becoming "ABC"
// shows; one character is Intermediate, two hex digits or "**" are Acceptable, and a mixed star, a
// non-hex letter or a space is Invalid.
TEST(WepKeyByteValidator, TwoHexDigitsOrTwoStars) {
    struct TCase {
        QString Input;
        QValidator::State State;
        QString After;
    };
    const TCase cases[] = {
        {"", QValidator::Intermediate, ""},   {"a", QValidator::Intermediate, "A"},
        {"ab", QValidator::Acceptable, "AB"}, {"0f", QValidator::Acceptable, "0F"},
        {"**", QValidator::Acceptable, "**"}, {"*", QValidator::Intermediate, "*"},
        {"*A", QValidator::Invalid, "*A"},    {"G1", QValidator::Invalid, "G1"},
        {"abc", QValidator::Invalid, "ABC"},  {"9 ", QValidator::Invalid, "9 "},
    };
    TWepKeyByteValidator validator;
    for (const TCase& c : cases) {
        QString text = c.Input;
        int position = 0;
        EXPECT_EQ(validator.validate(text, position), c.State) << c.Input.toStdString();
        EXPECT_EQ(text, c.After);
    }
    // In a box: typed letters come out upper case, other keys are refused.
    QLineEdit box;
    // The box is declared after the validator, so it is destroyed first and never outlives the
    // validator it points to.
    box.setValidator(&validator);
    QTest::keyClicks(&box, "aZ");
    EXPECT_EQ(box.text(), "A");
    QTest::keyClicks(&box, "f");
    EXPECT_EQ(box.text(), "AF");
}

class ConfigFileDialogs : public ::testing::Test {
protected:
    // A folder of this process's own: ctest runs the tests of this program side by side.
    void SetUp() override {
        // Test mode sends QStandardPaths locations to test folders, so the user's real
        // configuration folder is never touched.
        QStandardPaths::setTestModeEnabled(true);
        m_name = QCoreApplication::applicationName();
        // The process id in the application name gives each running test process its own folder.
        QCoreApplication::setApplicationName(
            QStringLiteral("vantorel-cfg-dialogs-%1").arg(QCoreApplication::applicationPid()));
        // Leftovers from an earlier run are removed, so the default-file lookups see only what
        // this test writes.
        QDir(ConfigFolder(false)).removeRecursively();
    }
    void TearDown() override {
        QDir(ConfigFolder(false)).removeRecursively();
        // The original application name is put back for the tests that follow in this process.
        QCoreApplication::setApplicationName(m_name);
    }
    QString m_name;
    TScriptedDialogServices m_services;
};

// Export stays disabled until the path is non-empty; the default button builds ConfigFolder plus
// the device name with "/" turned into "_", so "lobby/1" gives "lobby_1.cfg", and the tooltip
// follows the path.
TEST_F(ConfigFileDialogs, ExportNeedsANameAndOffersTheDefaultAndBrowse) {
    TDeviceInfo host = TestHost();
    host.DeviceName = "lobby/1";
    TFormExportCfg dialog(host, m_services);
    EXPECT_EQ(dialog.windowTitle(), "Configuration Export");
    EXPECT_FALSE(dialog.bbtnExport->isEnabled());
    dialog.spdDefault->click();
    EXPECT_EQ(dialog.edtFilePath->text(), ConfigFolder() + "/lobby_1.cfg");
    EXPECT_EQ(dialog.edtFilePath->toolTip(), dialog.edtFilePath->text());
    EXPECT_TRUE(dialog.bbtnExport->isEnabled());
    dialog.spdClear->click();
    EXPECT_FALSE(dialog.bbtnExport->isEnabled());
    m_services.FileAnswers.push_back("/tmp/chosen.cfg");
    dialog.sbtnBrowse->click();
    ASSERT_EQ(m_services.FileQuestions.size(), 1u);
    EXPECT_TRUE(m_services.FileQuestions[0].Save);
    EXPECT_EQ(m_services.FileQuestions[0].Title, "Select File to Save");
    EXPECT_EQ(m_services.FileQuestions[0].Suffix, "cfg");
    // Browse opens in the per-user configurations folder.
    EXPECT_EQ(m_services.FileQuestions[0].Directory, ConfigFolder());
    EXPECT_EQ(dialog.edtFilePath->text(), "/tmp/chosen.cfg");
    // FileName stays empty while the path is only typed or browsed; it is set when Export accepts
    // the dialog.
    EXPECT_EQ(dialog.FileName(), "");
    dialog.bbtnExport->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FileName(), "/tmp/chosen.cfg");
}

// Import needs both a non-empty path and at least one checked page; SetPages checks every page,
// spdClear unchecks all and spdALL checks all.
TEST_F(ConfigFileDialogs, ImportOffersAnExistingDefaultFileAndNeedsAPage) {
    const TDeviceInfo host = TestHost();
    {
        // Creates an empty file so the default path exists; the inner scope closes it before the
        // dialog looks for it.
        QFile file(DefaultImportFileName(host));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    TFormImportCfg dialog(host, m_services);
    EXPECT_EQ(dialog.windowTitle(), "Configuration Import");
    EXPECT_EQ(dialog.edtFilePath->text(), DefaultImportFileName(host));
    EXPECT_FALSE(dialog.bbtnImport->isEnabled()); // no pages yet
    dialog.SetPages({"IP", "TFTP", "Wireless"});
    EXPECT_TRUE(dialog.bbtnImport->isEnabled());
    EXPECT_EQ(dialog.Chosen(), QList<bool>({true, true, true}));
    dialog.spdClear->click();
    EXPECT_FALSE(dialog.bbtnImport->isEnabled());
    dialog.chklPages->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(dialog.bbtnImport->isEnabled());
    EXPECT_EQ(dialog.Chosen(), QList<bool>({false, false, true}));
    dialog.edtFilePath->clear();
    EXPECT_FALSE(dialog.bbtnImport->isEnabled());
    dialog.spdALL->click();
    EXPECT_FALSE(dialog.bbtnImport->isEnabled()); // no path
    m_services.FileAnswers.push_back("/tmp/picked.cfg");
    dialog.sbtnBrowse->click();
    ASSERT_EQ(m_services.FileQuestions.size(), 1u);
    EXPECT_FALSE(m_services.FileQuestions[0].Save);
    EXPECT_EQ(m_services.FileQuestions[0].Title, "Select File to Open");
    EXPECT_EQ(m_services.FileQuestions[0].Directory, ConfigFolder());
    EXPECT_EQ(dialog.edtFilePath->text(), "/tmp/picked.cfg");
    dialog.edtFilePath->setText("mine.cfg");
    EXPECT_TRUE(dialog.bbtnImport->isEnabled());
    dialog.bbtnImport->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.FileName(), "mine.cfg");
    EXPECT_EQ(dialog.Chosen(), QList<bool>({true, true, true}));

    // For a host with no file written, the offered path is either empty or names a file that
    // already exists.
    TFormImportCfg without(TestHost("127.0.0.2"), m_services);
    without.SetPages({"IP"});
    EXPECT_TRUE(without.edtFilePath->text().isEmpty() ||
                QFile::exists(without.edtFilePath->text()));
}

} // namespace
