#pragma once
// The station's scheduled configuration backups as the operator sets them (Preferences ›
// Backups; settings group "Backups") and when the next run is due.

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QTime>

struct TBackupSettings {
    enum class TInterval { Off, Hourly, Daily };

    QString Folder; // empty: DefaultBackupFolder()
    TInterval Interval = TInterval::Off;
    QTime DailyAt = QTime(2, 0); // local time: the operator's wall clock
    bool MarkedOnly = false;     // the hosts view's marked rows, else every row
    QStringList Marked;          // the marked rows' addresses ("Mark for Backups")
    int Keep = 30;               // backups per device, 1..1000
    int Jobs = 4;                // devices at a time, 1..16: polls go on meanwhile
    QDateTime LastRun;           // UTC; invalid: never

    // Values that cannot be used keep their defaults; `problems` names them.
    void Load(QSettings& settings, QStringList* problems = nullptr);
    void Save(QSettings& settings) const;
    // Folder, or DefaultBackupFolder() when empty.
    QString EffectiveFolder() const;
};

// "backups" in the station's data folder.
QString DefaultBackupFolder();

// "off", "hourly", "daily"; nothing for another text.
QString BackupIntervalKey(TBackupSettings::TInterval interval);

// When the next run is due (UTC): invalid when off. Hourly: an hour after the last run (now
// when there was none). Daily: the first DailyAt (local time) after the last run, or after now
// when there was none. A time already past (the station was not running) means now.
QDateTime NextBackupRun(const TBackupSettings& settings, const QDateTime& now);
