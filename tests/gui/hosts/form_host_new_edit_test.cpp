// The host address dialog: its refusals, what it keeps and what it shows.

#include "gui/controls/ph_ip_address.h"
#include "gui/hosts/form_host_new_edit.h"
#include "hosts_test_support.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace HostsTest;

TEST(FormHostNewEdit, KeepsTheAddressAsFourOctets) {
    App();
    struct Case {
        const char* text;
        const char* stored;
    };
    // A row address that is not a dotted address opens as 0.0.0.0, never as another address.
    const Case cases[] = {
        {"10.0.0.2", "10.0.0.2"}, {"010.0.0.2", "10.0.0.2"}, {"300.1.2.3", "0.0.0.0"},
        {"1.2.3.4.5", "0.0.0.0"}, {"1.2", "0.0.0.0"},        {"", "0.0.0.0"},
        {"a.b.c.d", "0.0.0.0"},
    };
    TScriptedDialogServices services;
    for (const Case& c : cases) {
        TFormHostNewEdit dialog(services, {});
        dialog.SetAddressText(QString::fromLatin1(c.text));
        EXPECT_EQ(dialog.GetAddressText(), QString::fromLatin1(c.stored)) << c.text;
    }
}

TEST(FormHostNewEdit, RefusesZeroAndUsedAddressesAndCancelAlwaysCloses) {
    App();
    struct Case {
        const char* name;
        const char* editedAddress; // empty for a new host
        const char* typed;
        bool ok;             // OK (true) or Cancel
        const char* refusal; // empty when the dialog closes
    };
    const Case cases[] = {
        {"new, left at 0.0.0.0", "", "0.0.0.0", true, "Invalid IP Address."},
        {"new, listed address", "", "10.0.0.1", true, "IP Address have used."},
        {"new, free address", "", "10.0.0.9", true, ""},
        {"edit, unchanged", "10.0.0.1", "10.0.0.1", true, ""},
        {"edit, to another row", "10.0.0.1", "10.0.0.2", true, "IP Address have used."},
        {"edit, to 0.0.0.0", "10.0.0.1", "0.0.0.0", true, "Invalid IP Address."},
        {"cancel with 0.0.0.0", "", "0.0.0.0", false, ""},
        {"cancel with a listed address", "10.0.0.1", "10.0.0.2", false, ""},
    };
    const QStringList listed = {"10.0.0.1", "10.0.0.2"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScriptedDialogServices boxes;
        TFormHostNewEdit dialog(boxes,
                                [&](const QString& address) { return listed.contains(address); });
        EXPECT_EQ(TFormHostNewEdit::Current(), &dialog);
        dialog.SetAddressText(QString::fromLatin1(c.editedAddress));
        dialog.ProductText = "WEB";
        dialog.SetMacText("00:0a:ff:01:02:03");
        dialog.show();
        EXPECT_EQ(dialog.edtType->text(), QStringLiteral("WEB"));
        EXPECT_EQ(dialog.medtMac->text(), QStringLiteral("00:0a:ff:01:02:03"));
        EXPECT_TRUE(dialog.medtMac->isReadOnly());
        dialog.SetFieldsText(QString::fromLatin1(c.typed));
        (c.ok ? dialog.bbtnOk : dialog.bbtnCancel)->click();
        const bool refused = *c.refusal != 0;
        EXPECT_EQ(dialog.isVisible(), refused);
        if (refused) {
            ASSERT_EQ(boxes.Boxes.size(), 1u);
            EXPECT_EQ(boxes.Boxes[0].Caption, QStringLiteral("Invalid Paramater"));
            EXPECT_EQ(boxes.Boxes[0].Text, QString::fromLatin1(c.refusal));
            EXPECT_EQ(dialog.FieldsText(), QString::fromLatin1(c.typed)); // input kept
            dialog.bbtnCancel->click();
        } else {
            EXPECT_TRUE(boxes.Boxes.empty());
            EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
            EXPECT_EQ(dialog.GetAddressText(), QString::fromLatin1(c.typed));
        }
    }
    EXPECT_EQ(TFormHostNewEdit::Current(), nullptr);
}

namespace {

// Shows the dialog as the active window, as the operator meets it.
bool ShowActive(TFormHostNewEdit& dialog) {
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    return QTest::qWaitForWindowActive(&dialog);
}

// Types `keys` into whatever has the keyboard focus, one key at a time as the operator
// would: characters as they are, {Left}, {Right}, {Back} (Backspace), {Tab}, {BackTab}.
void Type(const QString& keys) {
    for (int i = 0; i < keys.size(); ++i) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "no focus before key " << i;
        if (keys[i] != QLatin1Char('{')) {
            QTest::keyClick(focus, keys[i].toLatin1());
            continue;
        }
        const int end = keys.indexOf(QLatin1Char('}'), i);
        const QString name = keys.mid(i + 1, end - i - 1);
        i = end;
        if (name == QLatin1String("Left"))
            QTest::keyClick(focus, Qt::Key_Left);
        else if (name == QLatin1String("Right"))
            QTest::keyClick(focus, Qt::Key_Right);
        else if (name == QLatin1String("Back"))
            QTest::keyClick(focus, Qt::Key_Backspace);
        else if (name == QLatin1String("Tab"))
            QTest::keyClick(focus, Qt::Key_Tab);
        else if (name == QLatin1String("BackTab"))
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            FAIL() << "unknown key " << name.toStdString();
    }
}

} // namespace

// The operator types an address into a fresh dialog: "." and full fields move on once.
TEST(FormHostNewEdit, TypedKeysGiveTheAddress) {
    App();
    struct Case {
        const char* keys;
        const char* address;
    };
    const Case cases[] = {
        {"127.0.6.9", "127.0.6.9"}, // "." after a full "0" does not skip field 3
        {"192.168.1.10", "192.168.1.10"},
        {"10.0.0.1", "10.0.0.1"},
        {"1.2.3.4", "1.2.3.4"},
        {"255255255255", "255.255.255.255"}, // three digits move on by themselves
        {"3050", "30.50.0.0"},               // so does a value that cannot take a digit
        {"1.2.3.4.5", "1.2.3.45"},           // "." in the last field does nothing
        {"12{Back}3", "13.0.0.0"},
        {"1.{Back}{Back}5", "15.0.0.0"},      // Backspace in an empty field goes back
        {"1.2{Left}{Left}9", "19.2.0.0"},     // Left at a field's start: previous field's end
        {"1{Right}5", "1.50.0.0"},            // Right at a field's end: next field's start
        {"10{Left}{Left}{Left}", "10.0.0.0"}, // Left in the first field stays there
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        TScriptedDialogServices services;
        TFormHostNewEdit dialog(services, {});
        ASSERT_TRUE(ShowActive(dialog));
        ASSERT_TRUE(dialog.edtIP->isAncestorOf(QApplication::focusWidget()));
        Type(QString::fromLatin1(c.keys));
        EXPECT_EQ(dialog.FieldsText(), QString::fromLatin1(c.address));
        dialog.bbtnOk->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetAddressText(), QString::fromLatin1(c.address));
        EXPECT_TRUE(services.Boxes.empty()) << services.BoxLines().join('\n').toStdString();
    }
}

// The address control is one Tab stop: Tab from any of its fields reaches OK, Shift+Tab
// from OK comes back into it (its first field).
TEST(FormHostNewEdit, TheAddressIsOneTabStop) {
    App();
    TScriptedDialogServices services;
    TFormHostNewEdit dialog(services, {});
    ASSERT_TRUE(ShowActive(dialog));
    for (int field = 0; field < 4; ++field) {
        SCOPED_TRACE(field);
        dialog.edtIP->FieldEdit(field)->setFocus(Qt::MouseFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), dialog.edtIP->FieldEdit(field));
        Type(QStringLiteral("{Tab}"));
        EXPECT_EQ(QApplication::focusWidget(), dialog.bbtnOk);
        Type(QStringLiteral("{BackTab}"));
        EXPECT_EQ(QApplication::focusWidget(), dialog.edtIP->FieldEdit(0));
    }
    // Shift+Tab from a field leaves the control backwards (round to Cancel).
    dialog.edtIP->FieldEdit(2)->setFocus(Qt::MouseFocusReason);
    Type(QStringLiteral("{BackTab}"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.bbtnCancel);
    // The round trip has three stops: the address, OK and Cancel.
    Type(QStringLiteral("{Tab}"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.edtIP->FieldEdit(0));
    Type(QStringLiteral("{Tab}{Tab}{Tab}"));
    EXPECT_EQ(QApplication::focusWidget(), dialog.edtIP->FieldEdit(0));
    // Entering the control by Tab selects the field, so typing replaces it.
    Type(QStringLiteral("172.16.0.1"));
    EXPECT_EQ(dialog.FieldsText(), QStringLiteral("172.16.0.1"));
}
