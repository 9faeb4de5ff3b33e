/*
 * Tests the application shell's small windows and startup helpers. It covers TFormWait's caption,
 * animation and message label, and the single wait window that TQtDialogServices holds and shows
 * for the life of a TWaitScope. It also checks the about box texts built from VersionText,
 * ProgramVersion and OSVersionText, and the SNMP component check, which runs through scripted
 * dialog services so no real box appears.
 */
#include "gui/app/about_box.h"
#include "gui/app/form_wait.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/app/startup_checks.h"
#include "gui/app/version_info.h"
#include "support/scripted_dialog_services.h"

#include <QLabel>
#include <QRegularExpression>
#include <gtest/gtest.h>

TEST(FormWaitTest, CaptionAnimationAndHost) {
    TFormWait wait;
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Wait ..."));
    EXPECT_EQ(wait.WaitHost(), QStringLiteral("0.0.0.0"));
    EXPECT_FALSE(wait.Animating());
    wait.show();
    EXPECT_EQ(wait.windowTitle(), QStringLiteral("Waitting Close Connection ... "));
    EXPECT_TRUE(wait.Animating());
    wait.SetWaitHost(QStringLiteral("127.0.1.5"));
    EXPECT_EQ(wait.WaitHost(), QStringLiteral("127.0.1.5"));
    wait.hide();
    EXPECT_FALSE(wait.Animating());
    bool messageFound = false;
    // Any one label passing all three checks is enough; |= keeps a match once found.
    for (QLabel* label : wait.findChildren<QLabel*>())
        messageFound |=
            label->text() == QStringLiteral("Waiting for the Connect Method to complete before we "
                                            "can exit  ... ") &&
            label->wordWrap() && label->font().bold();
    EXPECT_TRUE(messageFound);
}

// The station's dialog services own the one wait window and show it through the scope.
TEST(FormWaitTest, TheServicesShowAndHideTheirWaitWindow) {
    // WaitWindow hands out the same window on every call, and SetWaitHost on the services reaches
    // that window.
    TQtDialogServices services;
    TFormWait& wait = services.WaitWindow();
    EXPECT_EQ(&services.WaitWindow(), &wait);
    EXPECT_FALSE(wait.isVisible());
    {
        // The scope shows and animates the window while it lives and hides it when it ends.
        TWaitScope scope(services);
        EXPECT_TRUE(wait.isVisible());
        EXPECT_TRUE(wait.Animating());
        services.SetWaitHost(QStringLiteral("127.0.1.7"));
        EXPECT_EQ(wait.WaitHost(), QStringLiteral("127.0.1.7"));
    }
    EXPECT_FALSE(wait.isVisible());
    EXPECT_FALSE(wait.Animating());
}

TEST(AboutBoxTest, Texts) {
    TAboutBox box;
    EXPECT_EQ(box.windowTitle(), QStringLiteral("About Vantorel Manger System"));
    EXPECT_EQ(box.lbKmvProduct->text(), QStringLiteral("Vantorel Manger System"));
    // Four numbers: the release's three and the build number.
    const QString version = box.lbVersion->text();
    EXPECT_EQ(version, QStringLiteral("Version: ") + ProgramVersionText());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+\\.\\d+$"))
                    .match(version)
                    .hasMatch())
        << version.toStdString();
    EXPECT_TRUE(version.startsWith(QStringLiteral("Version: " VANTOREL_VERSION ".")))
        << version.toStdString();
    EXPECT_EQ(box.lbWindows->text(), OSVersionText());
    // lbIE must show the Qt version. OSVersionText is expected to start with "Linux ", so this
    // test assumes a Linux host.
    EXPECT_TRUE(box.lbIE->text().startsWith(QStringLiteral("Qt 6.")));
    EXPECT_FALSE(box.lbKmvCopyright->text().isEmpty());
    EXPECT_TRUE(OSVersionText().startsWith(QStringLiteral("Linux ")))
        << OSVersionText().toStdString();
}

TEST(AboutBoxTest, VersionTextIsMajorMinorPatchBuild) {
    struct TCase {
        TProgramVersion Version;
        const char* Text;
    };
    // Fields are joined with dots, with no padding or width limit: {10, 0, 12, 70000} gives
    // 10.0.12.70000.
    const TCase cases[] = {
        {{1, 0, 0, 0}, "1.0.0.0"},
        {{1, 2, 3, 456}, "1.2.3.456"},
        {{10, 0, 12, 70000}, "10.0.12.70000"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(VersionText(c.Version), QString::fromLatin1(c.Text)) << c.Text;
    // The program's own first three fields must match VANTOREL_VERSION; the build number only has
    // to be non-negative.
    const TProgramVersion own = ProgramVersion();
    EXPECT_EQ(QStringLiteral("%1.%2.%3").arg(own.Major).arg(own.Minor).arg(own.Patch),
              QStringLiteral(VANTOREL_VERSION));
    EXPECT_GE(own.Build, 0);
}

TEST(StartupChecksTest, EngineFailureTexts) {
    struct TCase {
        int Number;
        const char* Message;
        const char* Text;
    };
    // Numbers 10013 and 0 give "number: message", number 5 gives the reinstall text, and number 7
    // with a module message gives an empty text.
    const TCase cases[] = {
        {10013, "Permission denied", "10013: Permission denied"},
        {0, "no socket", "0: no socket"},
        {5, "Server execution failed",
         "SNMP Component not found. Please Install KMV Utility again!"},
        {7, "Error in module 'dartsnmp2.dll'", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(SnmpComponentErrorText(c.Number, QString::fromLatin1(c.Message)),
                  QString::fromLatin1(c.Text))
            << c.Message;
}

TEST(StartupChecksTest, EngineCanBeCreatedHere) {
    // Scripted services record boxes instead of showing them, so an empty Boxes means the check
    // passed without any message.
    TScriptedDialogServices services;
    EXPECT_TRUE(CheckSnmpComponent(services));
    EXPECT_TRUE(services.Boxes.empty());
}
