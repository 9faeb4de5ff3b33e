/*
 * Tests the preferences dialog, built from a TMainSettings value and scripted dialog services.
 * Millisecond settings are shown as whole seconds, and each field is clamped or given its default
 * both on leaving it and on OK. The network group, including the TFTP port and communities, is
 * taken only on OK and not on Cancel. A discovery target that is malformed or wider than /16
 * raises one box and keeps the dialog open with nothing stored. ReadPreferenceField, the parsing
 * rule behind the fields, is also checked directly.
 */
#include "gui/app/form_preferences.h"
#include "support/scripted_dialog_services.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Sends a synthetic focus-out straight to the edit, without moving real focus, so the leave
// handling runs even on a dialog that is never shown.
void Leave(QLineEdit* edit) {
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &focusOut);
}

// Shared baseline: 2000 and 5000 ms show as "2" and "5", and the discovery target is left at its
// default.
TMainSettings Sample() {
    TMainSettings settings;
    settings.Timeout = 4500; // shown as whole seconds, remainder dropped
    settings.DiscoveryTimeout = 2000;
    settings.RefreshInterval = 5000;
    return settings;
}

} // namespace

TEST(PreferencesTest, FieldsShowWholeSeconds) {
    TScriptedDialogServices services;
    TFormPreferences dialog(Sample(), services);
    EXPECT_EQ(dialog.medtTimeOut->text(), QStringLiteral("4"));
    EXPECT_EQ(dialog.medtDiscoveryTimeout->text(), QStringLiteral("2"));
    EXPECT_EQ(dialog.medtRefreshInterval->text(), QStringLiteral("5"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Preferences"));
}

// Each row gives the field, the text typed, and the text shown after leaving. From the rows, the
// timeout ranges from 1 to 30 with default 3 ("45" becomes "30"). The discovery timeout tops out
// at 10 with default 3. The refresh interval has default 5 and keeps 999. The TFTP port ranges
// from 1 to 65535 with default 69.
TEST(PreferencesTest, LeavingAFieldClampsOrGivesTheDefault) {
    struct TCase {
        const char* Field;
        const char* Typed;
        const char* Shown;
    };
    const TCase cases[] = {
        {"medtTimeOut", "45", "30"},
        {"medtTimeOut", "0", "1"},
        {"medtTimeOut", "", "3"},
        {"medtTimeOut", "12", "12"},
        {"medtDiscoveryTimeout", "99", "10"},
        {"medtDiscoveryTimeout", "", "3"},
        {"medtRefreshInterval", "", "5"},
        {"medtRefreshInterval", "0", "1"},
        {"medtRefreshInterval", "999", "999"},
        {"medtTftpPort", "0", "1"},
        {"medtTftpPort", "", "69"},
        {"medtTftpPort", "99999", "65535"},
        {"medtTftpPort", "16900", "16900"},
    };
    for (const TCase& c : cases) {
        TScriptedDialogServices services;
        TFormPreferences dialog(Sample(), services);
        // The lookup is by object name, so Field must match the widget's objectName exactly.
        auto* edit = dialog.findChild<QLineEdit*>(QString::fromLatin1(c.Field));
        ASSERT_NE(edit, nullptr) << c.Field;
        // Cleared first so the Sample value does not sit in front of the typed digits.
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.Typed));
        Leave(edit);
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.Shown)) << c.Field << " typed " << c.Typed;
    }
}

// Return in the emptied refresh field accepts the dialog, and the empty field stores the default 5
// s (5000), not the original 7000. Timeout 4500 comes back as 4000 because only the shown whole
// seconds are read back.
TEST(PreferencesTest, EmptiedFieldAndEnterStoresTheDefault) {
    TMainSettings settings = Sample();
    settings.RefreshInterval = 7000;
    TScriptedDialogServices services;
    TFormPreferences dialog(settings, services);
    dialog.show();
    dialog.medtRefreshInterval->setFocus();
    dialog.medtRefreshInterval->clear();
    QTest::keyClick(dialog.medtRefreshInterval, Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings().RefreshInterval, 5000);
    EXPECT_EQ(dialog.Settings().Timeout, 4000);
    EXPECT_EQ(dialog.Settings().DiscoveryTimeout, 2000);
}

// OK clamps without any focus change. "99" becomes 30 s (30000), "0" becomes 1 s (1000), and an
// empty trap port becomes 162. Communities are stored as bytes.
TEST(PreferencesTest, OkClampsEveryFieldAndTakesTheNetworkGroup) {
    TScriptedDialogServices services;
    TFormPreferences dialog(Sample(), services);
    dialog.medtTimeOut->setText(QStringLiteral("99"));
    dialog.medtDiscoveryTimeout->setText(QStringLiteral("0"));
    dialog.medtAgentPort->setText(QStringLiteral("16100"));
    dialog.medtTrapPort->setText(QString());
    dialog.edtReadCommunity->setText(QStringLiteral("ro"));
    dialog.edtWriteCommunity->setText(QStringLiteral("rw"));
    dialog.edtDiscoveryTarget->setText(QStringLiteral("127.0.3.0/29"));
    dialog.bbtnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TMainSettings& s = dialog.Settings();
    EXPECT_EQ(s.Timeout, 30000);
    EXPECT_EQ(s.DiscoveryTimeout, 1000);
    EXPECT_EQ(s.Network.AgentPort, 16100);
    EXPECT_EQ(s.Network.TrapPort, 162);
    EXPECT_EQ(s.Network.ReadCommunity, QByteArray("ro"));
    EXPECT_EQ(s.Network.WriteCommunity, QByteArray("rw"));
    EXPECT_EQ(s.Network.DiscoveryTarget, QStringLiteral("127.0.3.0/29"));
}

// Three dialogs on the same settings. OK keeps the shown port, and Cancel after an edit leaves
// Settings untouched. OK with "0" stores 1, rewrites the field to "1", and raises no box.
TEST(PreferencesTest, TftpPortIsShownAndTakenWithTheNetworkGroup) {
    TMainSettings settings = Sample();
    settings.Network.TftpPort = 16969;
    TScriptedDialogServices services;
    {
        TFormPreferences dialog(settings, services);
        EXPECT_EQ(dialog.medtTftpPort->text(), QStringLiteral("16969"));
        dialog.bbtnOK->click();
        EXPECT_EQ(dialog.Settings().Network.TftpPort, 16969);
    }
    {
        TFormPreferences dialog(settings, services);
        dialog.medtTftpPort->setText(QStringLiteral("6900"));
        dialog.bbtnCancel->click();
        EXPECT_EQ(dialog.Settings().Network.TftpPort, 16969);
    }
    TFormPreferences dialog(settings, services);
    dialog.medtTftpPort->setText(QStringLiteral("0"));
    dialog.bbtnOK->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Settings().Network.TftpPort, 1);
    EXPECT_EQ(dialog.medtTftpPort->text(), QStringLiteral("1"));
    EXPECT_TRUE(services.Boxes.empty());
}

TEST(PreferencesTest, InvalidDiscoveryTargetKeepsTheDialogOpen) {
    TScriptedDialogServices services;
    TFormPreferences dialog(Sample(), services);
    dialog.show();
    dialog.edtDiscoveryTarget->setText(QStringLiteral("10.0.0/24"));
    dialog.bbtnOK->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Caption, QStringLiteral("Invalid Paramater"));
    EXPECT_EQ(dialog.Settings().Network.DiscoveryTarget, QStringLiteral("255.255.255.255"));
    dialog.bbtnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

// Prefixes shorter than /16 and malformed text are refused. /16, narrower ranges, a single host
// and the broadcast address are accepted and stored exactly as typed.
TEST(PreferencesTest, AcceptsExactlyTheTargetsDiscoveryAccepts) {
    struct Case {
        const char* target;
        bool accepted;
    };
    const Case cases[] = {
        {"10.0.0.0/8", false}, {"0.0.0.0/0", false},      {"10.0.0.0/15", false},
        {"10.0.0/24", false},  {"10.0.0.0/16", true},     {"127.0.3.0/29", true},
        {"127.0.0.1", true},   {"127.255.255.255", true},
    };
    for (const Case& c : cases) {
        TScriptedDialogServices services;
        TFormPreferences dialog(Sample(), services);
        dialog.show();
        dialog.edtDiscoveryTarget->setText(QString::fromLatin1(c.target));
        dialog.bbtnOK->click();
        QStringList texts;
        for (const auto& box : services.Boxes)
            texts << box.Caption + QLatin1Char('|') + box.Text;
        if (c.accepted) {
            EXPECT_EQ(dialog.result(), QDialog::Accepted) << c.target;
            EXPECT_TRUE(texts.isEmpty()) << c.target;
            EXPECT_EQ(dialog.Settings().Network.DiscoveryTarget, QString::fromLatin1(c.target));
            continue;
        }
        // Refused at once, with the limit named, and nothing stored.
        EXPECT_TRUE(dialog.isVisible()) << c.target;
        ASSERT_EQ(texts.size(), 1) << c.target;
        EXPECT_TRUE(texts[0].startsWith(QStringLiteral("Invalid Paramater|"))) << c.target;
        // Even the malformed target's message mentions /16, so every refusal names the limit.
        EXPECT_TRUE(texts[0].contains(QStringLiteral("/16"))) << texts[0].toStdString();
        EXPECT_EQ(dialog.Settings().Network.DiscoveryTarget, QStringLiteral("255.255.255.255"));
        dialog.bbtnCancel->click();
    }
}

TEST(PreferencesTest, ARangeTooWideSaysSo) {
    TScriptedDialogServices services;
    TFormPreferences dialog(Sample(), services);
    dialog.show();
    dialog.edtDiscoveryTarget->setText(QStringLiteral("10.0.0.0/8"));
    dialog.bbtnOK->click();
    ASSERT_EQ(services.Boxes.size(), 1u);
    const QString shown = services.Boxes[0].Text;
    EXPECT_TRUE(shown.contains(QStringLiteral("too large (at most /16)"))) << shown.toStdString();
    dialog.bbtnCancel->click();
}

// The arguments are text, minimum, maximum and default. Surrounding spaces are trimmed (" 7 "
// gives 7), text that is not a number or is empty gives the default, and a value above the maximum
// gives the maximum.
TEST(PreferencesTest, ReadPreferenceFieldRules) {
    EXPECT_EQ(ReadPreferenceField(QStringLiteral(" 7 "), 1, 30, 3), 7);
    EXPECT_EQ(ReadPreferenceField(QStringLiteral("x"), 1, 30, 3), 3);
    EXPECT_EQ(ReadPreferenceField(QStringLiteral("31"), 1, 30, 3), 30);
    EXPECT_EQ(ReadPreferenceField(QString(), 1, 999, 5), 5);
}
