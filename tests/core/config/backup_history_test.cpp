// A folder of configuration backups: UTC names in the command-line tool's layout, keep-N per
// device, an identical backup noted but not stored again, flat or one folder per device.

#include "config_test_support.h"

#include "core/common/error.h"
#include "core/config/backup_history.h"
#include "core/config/backup_settings.h"
#include "core/config/profile_file.h"
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace ConfigTest;

namespace {

// The profiles differ only in their SSID, so two calls with the same text give identical backups.
TProfileFile ProfileWith(const QString& ssid) {
    TProfileFile file;
    file.WriteString("Header", "Device", "LX310/320");
    file.WriteString("Wireless", "SSID", ssid);
    return file;
}

QDateTime Utc(int hour, int minute = 0, int day = 17) {
    // Times are built in UTC, so the backup names don't depend on the zone of the machine the test
    // runs on.
    return QDateTime(QDate(2026, 12, day), QTime(hour, minute, 0), Qt::UTC);
}

QStringList FileNames(const QList<TBackupEntry>& entries) {
    QStringList names;
    // Only the base names are compared, not the folder part of each path.
    for (const TBackupEntry& entry : entries)
        names.append(QFileInfo(entry.Path).fileName());
    return names;
}

} // namespace

TEST(BackupHistory, NamesAreInUtcWhateverTheClocksZone) {
    const TDeviceInfo host = Host(1, kAllFeatures, "Lobby/North", "127.0.1.5");
    // 12:30 at UTC+02:00 is 10:30 UTC.
    const QDateTime local(QDate(2026, 3, 29), QTime(12, 30, 5), QTimeZone(2 * 3600));
    // The slash in the device name becomes an underscore in the file name.
    EXPECT_EQ(BackupFileName(host, local), "127.0.1.5_Lobby_North_20260329-103005.cfg");
    // Parsing gives the time back in UTC, equal to the local time it came from.
    const std::optional<TBackupFileName> parsed =
        ParseBackupFileName("127.0.1.5_Lobby_North_20260329-103005.cfg");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->Address, "127.0.1.5");
    EXPECT_EQ(parsed->Name, "Lobby_North");
    EXPECT_EQ(parsed->Time, local);
    EXPECT_EQ(parsed->Time.timeSpec(), Qt::UTC);
    // A name without the address, name and time parts, a time with an impossible month, an address
    // part over 255, or a suffix other than .cfg is not a backup name.
    for (const char* other : {"notes.cfg", "127.0.1.5_x_20261317-000000.cfg",
                              "300.0.1.5_x_20260329-103005.cfg", "127.0.1.5_x_20260329-103005.txt"})
        EXPECT_FALSE(ParseBackupFileName(QString::fromLatin1(other))) << other;
    // A device without a name takes its product type's.
    EXPECT_TRUE(BackupFileName(Host(5, 0, "", "127.0.1.6"), Utc(1)).startsWith("127.0.1.6_"));
}

TEST(BackupHistory, KeepsTheNewestNPerDeviceAndNeverTouchesOtherDevices) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // false keeps every file in one folder, and 3 is the number of backups kept per device.
    TBackupHistory history(dir.path(), false, 3);
    const TDeviceInfo a = Host(1, kAllFeatures, "a", "127.0.1.1");
    const TDeviceInfo b = Host(1, kAllFeatures, "b", "127.0.1.2");
    // Device b's backup shares the folder with a's and must survive a's pruning.
    history.Store(b, ProfileWith("b"), Utc(0));
    QStringList removed;
    for (int i = 0; i < 5; ++i)
        removed += history.Store(a, ProfileWith(QString::number(i)), Utc(i + 1)).Removed;
    EXPECT_EQ(FileNames(history.Backups(a.Address)),
              QStringList({"127.0.1.1_a_20261217-030000.cfg", "127.0.1.1_a_20261217-040000.cfg",
                           "127.0.1.1_a_20261217-050000.cfg"}));
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(history.Backups(b.Address).size(), 1);
    // The oldest by the time in the name, not by the name's device-name part.
    TDeviceInfo renamed = a;
    renamed.DeviceName = "0-first";
    // The new name would sort first as text, yet it is the newest, so the oldest of a's is removed
    // and three remain.
    history.Store(renamed, ProfileWith("renamed"), Utc(6));
    EXPECT_EQ(FileNames(history.Backups(a.Address)).last(),
              "127.0.1.1_0-first_20261217-060000.cfg");
    EXPECT_EQ(history.Backups(a.Address).size(), 3);
}

TEST(BackupHistory, AnIdenticalBackupIsNotedButNotStoredAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // true gives one folder per device, named by its address, with the keep count left at its
    // default.
    TBackupHistory history(dir.path(), true);
    const TDeviceInfo a = Host(1, kAllFeatures, "a", "127.0.1.1");
    const auto first = history.Store(a, ProfileWith("x"), Utc(1));
    EXPECT_EQ(first.Outcome, TBackupHistory::TOutcome::Stored);
    EXPECT_EQ(QFileInfo(first.Path).dir().dirName(), "127.0.1.1"); // one folder per device
    // The same content an hour later writes nothing and returns the path of the earlier file.
    const auto second = history.Store(a, ProfileWith("x"), Utc(2));
    EXPECT_EQ(second.Outcome, TBackupHistory::TOutcome::Identical);
    EXPECT_EQ(second.Path, first.Path);
    const auto third = history.Store(a, ProfileWith("y"), Utc(3));
    EXPECT_EQ(third.Outcome, TBackupHistory::TOutcome::Stored);
    // Only the two stored files count as backups.
    EXPECT_EQ(history.Backups(a.Address).size(), 2);

    // Each store, stored or identical, adds one tab-separated log line: the UTC time, the address,
    // the outcome, and the file that holds the content.
    QFile log(QDir(dir.path()).filePath(TBackupHistory::kLogName));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(log.readAll()),
              "20261217-010000\t127.0.1.1\tstored\t127.0.1.1_a_20261217-010000.cfg\n"
              "20261217-020000\t127.0.1.1\tidentical\t127.0.1.1_a_20261217-010000.cfg\n"
              "20261217-030000\t127.0.1.1\tstored\t127.0.1.1_a_20261217-030000.cfg\n");
}

TEST(BackupSchedule, TheNextRunFollowsTheIntervalAndAMissedRunIsNow) {
    const QDateTime now = Utc(10, 30);
    // Local wall-clock times are turned into UTC, so the daily cases hold in any zone the test
    // runs in.
    const auto localAt = [](int day, int hour) {
        return QDateTime(QDate(2026, 12, day), QTime(hour, 0), Qt::LocalTime).toUTC();
    };
    struct Case {
        TBackupSettings::TInterval interval;
        QDateTime last;
        QDateTime next;
    };
    using I = TBackupSettings::TInterval;
    const Case cases[] = {
        {I::Off, Utc(9), {}},
        {I::Hourly, {}, now},                       // never ran: now
        {I::Hourly, Utc(10), Utc(11)},              // an hour after the last
        {I::Hourly, Utc(8), now},                   // missed: now
        {I::Daily, localAt(17, 3), localAt(18, 2)}, // the next 02:00 after the last run
        {I::Daily, localAt(15, 3), now},            // missed while the station was off
    };
    for (const Case& c : cases) {
        TBackupSettings settings;
        settings.Interval = c.interval;
        settings.DailyAt = QTime(2, 0);
        settings.LastRun = c.last;
        const QDateTime next = NextBackupRun(settings, now);
        SCOPED_TRACE(BackupIntervalKey(c.interval).toStdString() + " " +
                     c.last.toString(Qt::ISODate).toStdString());
        // Off gives no next run, an invalid time.
        EXPECT_EQ(next.isValid(), c.next.isValid());
        if (c.next.isValid()) {
            // In some zones the expected daily time may already lie before now, and a due run is
            // reported as now, so the expected value is raised to now.
            EXPECT_EQ(next, std::max(c.next, now));
        }
    }
    // Never ran, daily: the next 02:00 from now, not now.
    TBackupSettings daily;
    daily.Interval = I::Daily;
    EXPECT_GT(NextBackupRun(daily, now), now);
}

TEST(BackupSchedule, SettingsSaveAndLoadAndBadValuesKeepTheirDefaults) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
    TBackupSettings saved;
    saved.Folder = "/tmp/x";
    saved.Interval = TBackupSettings::TInterval::Daily;
    saved.DailyAt = QTime(23, 15);
    saved.MarkedOnly = true;
    saved.Keep = 7;
    saved.LastRun = Utc(4);
    // A Save and then a Load through the same INI file must give back each field.
    saved.Save(settings);
    TBackupSettings loaded;
    loaded.Load(settings);
    EXPECT_EQ(loaded.Folder, saved.Folder);
    EXPECT_EQ(loaded.Interval, saved.Interval);
    EXPECT_EQ(loaded.DailyAt, saved.DailyAt);
    EXPECT_TRUE(loaded.MarkedOnly);
    EXPECT_EQ(loaded.Keep, 7);
    EXPECT_EQ(loaded.LastRun, saved.LastRun);

    // An unknown interval, a keep of zero and an impossible time: each is reset to its default,
    // and each adds one entry to problems.
    settings.setValue("Backups/Interval", "weekly");
    settings.setValue("Backups/Keep", "0");
    settings.setValue("Backups/Daily At", "25:00");
    QStringList problems;
    loaded.Load(settings, &problems);
    EXPECT_EQ(loaded.Interval, TBackupSettings::TInterval::Off);
    EXPECT_EQ(loaded.Keep, TBackupHistory::kDefaultKeep);
    EXPECT_EQ(loaded.DailyAt, QTime(2, 0));
    EXPECT_EQ(problems.size(), 3) << problems.join("\n").toStdString();
}

TEST(BackupHistory, OnAFullDiskAStoreFailsAndRemovesNothing) {
    // The small file system comes in several modes, and each is run with a keep of 1.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        TBackupHistory history(disk.Path(), false, 1);
        const TDeviceInfo a = Host(1, kAllFeatures, "a", "127.0.1.1");
        // The old backup is stored while the disk still has room.
        history.Store(a, ProfileWith("old"), Utc(1));
        ASSERT_TRUE(disk.Fill());
        TProfileFile big = ProfileWith("new");
        for (int i = 0; i < 400; ++i) // more than the blocks a tmpfs may have left in a file
            big.WriteString("Filler", QStringLiteral("Key %1").arg(i), QString(60, u'x'));
        // The store must throw EError; with a keep of 1, a successful store would have removed the
        // old backup, so the check below shows that the failed store removed nothing.
        EXPECT_THROW(history.Store(a, big, Utc(2)), EError);
        // Space is given back before the old backup is read again.
        disk.Release();
        // The old backup is whole and still the only one.
        const QList<TBackupEntry> backups = history.Backups(a.Address);
        ASSERT_EQ(backups.size(), 1);
        TProfileFile kept;
        kept.Load(backups.front().Path);
        EXPECT_EQ(kept.ReadString("Wireless", "SSID", ""), "old");
    }
}
