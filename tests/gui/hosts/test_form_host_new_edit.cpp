// The host address dialog: its refusals, what it keeps and what it shows.

#include "gui/hosts/form_host_new_edit.h"
#include "hosts_test_support.h"

#include <QLineEdit>
#include <QPushButton>

using namespace HostsTest;

TEST(FormHostNewEdit, KeepsTheAddressAsFourOctets) {
    // The one QApplication must exist before any dialog is built; App() creates it on the first
    // call only.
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
    for (const Case& c : cases) {
        // A new dialog for each case, so no text carries over from the last one; its used-address
        // check is left empty because no button is pressed here.
        TFormHostNewEdit dialog({});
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
        // Answers every box with Ok and records it; it is built per case, so Boxes holds only this
        // case's boxes.
        TBoxRecorder boxes(QMessageBox::Ok);
        TFormHostNewEdit dialog([&](const QString& address) { return listed.contains(address); });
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
            // Cancel also closes a dialog that was just refused.
            dialog.bbtnCancel->click();
        } else {
            EXPECT_TRUE(boxes.Boxes.empty());
            EXPECT_EQ(dialog.result(), c.ok ? QDialog::Accepted : QDialog::Rejected);
            // Even on Cancel the address reads as what was typed: closing does not put the fields
            // back.
            EXPECT_EQ(dialog.GetAddressText(), QString::fromLatin1(c.typed));
        }
    }
    // With every dialog destroyed, no current dialog is left.
    EXPECT_EQ(TFormHostNewEdit::Current(), nullptr);
}
