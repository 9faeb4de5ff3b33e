// The alert rules: defaults, the settings group "Alerts" both ways, values that cannot be used,
// and rules files for the command-line tool.

#include "events_test_support.h"

#include "core/common/error.h"

#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

using namespace EventsTest;

namespace {

// Writes the text and hands back the path for QSettings or ReadFile.
QString WriteFile(QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    const QString path = dir.filePath(name);
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return path;
}

} // namespace

TEST(EventRules, DefaultsFollowTheKinds) {
    const TEventRules rules;
    EXPECT_EQ(rules.OfflinePolls, 3);
    EXPECT_EQ(rules.CollapseSeconds, 60);
    EXPECT_EQ(rules.RateLimit, 50);
    struct Case {
        TEventKind kind;
        TEventSeverity severity;
        bool notify;
    };
    const Case cases[] = {
        {TEventKind::Offline, TEventSeverity::Critical, true},
        {TEventKind::BackOnline, TEventSeverity::Information, false},
        {TEventKind::TrapLinkDown, TEventSeverity::Information, false},
        {TEventKind::TrapLinkDownBridge, TEventSeverity::Warning, true},
        {TEventKind::TrapAuthenticationFailure, TEventSeverity::Warning, true},
        {TEventKind::FirmwareFailed, TEventSeverity::Critical, true},
    };
    // Each case checks one kind's default severity and notify flag, and the kind's key labels a
    // failure; link down is silent information, while its bridge variant is a notified warning.
    for (const Case& c : cases) {
        EXPECT_EQ(rules.Rule(c.kind).Severity, c.severity) << EventKindKey(c.kind).toStdString();
        EXPECT_EQ(rules.Rule(c.kind).Notify, c.notify) << EventKindKey(c.kind).toStdString();
    }
    // Every kind has a key that leads back to it.
    for (TEventKind kind : AllEventKinds())
        EXPECT_EQ(EventKindFromKey(EventKindKey(kind)), kind);
}

TEST(EventRules, SaveAndLoadKeepEverything) {
    QTemporaryDir dir;
    TEventRules rules;
    rules.OfflinePolls = 5;
    rules.LinkThreshold = 33;
    // A hold time of zero must load back as zero for the equality below to hold.
    rules.LinkHoldSeconds = 0;
    rules.CollapseSeconds = 120;
    rules.RateLimit = 7;
    rules.WatchIntervalSeconds = 15;
    rules.MuteMinutes = 30;
    rules.WatchHosts = {"10.0.0.5", "10.0.0.6"};
    // Rule returns a reference, so this assignment changes the NewDevice rule in place.
    rules.Rule(TEventKind::NewDevice) = {TEventSeverity::Critical, true};
    {
        QSettings settings(dir.filePath("s.conf"), QSettings::IniFormat);
        rules.Save(settings);
    }
    QSettings settings(dir.filePath("s.conf"), QSettings::IniFormat);
    TEventRules back;
    QStringList problems;
    back.Load(settings, &problems);
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    EXPECT_TRUE(back == rules);
}

TEST(EventRules, ValuesThatCannotBeUsedKeepTheirDefaultsAndAreNamed) {
    QTemporaryDir dir;
    // In QSettings ini files %20 stands for a space and a backslash separates subkeys, so these
    // keys read as "Offline Polls", "Severity/offline" and so on.
    const QString path = WriteFile(dir, "s.conf",
                                   "[Alerts]\n"
                                   "Offline%20Polls=0\n"
                                   "Rate%20Limit=lots\n"
                                   "Link%20Threshold=55\n"
                                   "Watch=10.0.0.1, bogus, 10.0.0.1\n"
                                   "Severity\\offline=severe\n"
                                   "Notify\\restarted=maybe\n"
                                   "Severity\\ofline=warning\n");
    QSettings settings(path, QSettings::IniFormat);
    TEventRules rules;
    QStringList problems;
    rules.Load(settings, &problems);
    // Unusable values keep their defaults: 0 is below the range of 1 to 100, and "lots" is not a
    // number.
    EXPECT_EQ(rules.OfflinePolls, 3);
    EXPECT_EQ(rules.RateLimit, 50);
    // 55 is in range and taken.
    EXPECT_EQ(rules.LinkThreshold, 55);
    // The repeated address is dropped without a problem, while "bogus" is left out and named.
    EXPECT_EQ(rules.WatchHosts, QStringList{"10.0.0.1"});
    EXPECT_EQ(rules.Rule(TEventKind::Offline).Severity, TEventSeverity::Critical);
    // Problems follow the order of the file and quote the key, the value and what is used instead;
    // the misspelt kind is reported as an unknown key.
    EXPECT_EQ(problems,
              (QStringList{
                  "[Alerts] Offline Polls=0: a whole number from 1 to 100 is needed; 3 is used",
                  "[Alerts] Rate Limit=lots: a whole number from 1 to 10000 is needed; 50 is used",
                  "[Alerts] Watch: \"bogus\" is not an address; it is left out",
                  "[Alerts] Severity/offline=severe: information, warning or critical is needed",
                  "[Alerts] Notify/restarted=maybe: true or false is needed",
                  "[Alerts] Severity/ofline: unknown key"}));
}

TEST(EventRules, ARulesFileIsReadOrRefusedWithItsReason) {
    QTemporaryDir dir;
    const QString good = WriteFile(dir, "good.ini",
                                   "[General]\nTime%20Out=3000\n"
                                   "[Alerts]\nCollapse%20Window=5\nSeverity\\new_device=warning\n");
    // A key outside [Alerts] does not make the file fail.
    const TEventRules rules = TEventRules::ReadFile(good);
    EXPECT_EQ(rules.CollapseSeconds, 5);
    EXPECT_EQ(rules.Rule(TEventKind::NewDevice).Severity, TEventSeverity::Warning);

    const QString bad = WriteFile(dir, "bad.ini", "[Alerts]\nCollapse%20Window=-1\n");
    // ReadFile throws instead of falling back to defaults; the message is the file path followed
    // by the text Load reports.
    try {
        TEventRules::ReadFile(bad);
        FAIL() << "a bad value was taken";
    } catch (const EError& error) {
        EXPECT_TRUE(error.Message().startsWith(bad + ": [Alerts] Collapse Window=-1"))
            << error.Message().toStdString();
    }
    // A file that does not exist is refused as well.
    EXPECT_THROW(TEventRules::ReadFile(dir.filePath("missing.ini")), EError);
}
