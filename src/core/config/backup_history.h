#pragma once
// A folder of configuration backups, as `vantorel-cli config backup` writes them: one file per
// device and run, ADDRESS_NAME_YYYYMMDD-HHMMSS.cfg with the time in UTC (a clock change or a
// summer time cannot reorder them), flat or in one folder per device address. `config diff`
// of two folders, `diff -r` and version-control tools work on them as they are.
//
// A history keeps at most Keep backups per device (the oldest go). A backup identical to the
// device's newest is not stored again: its time is noted in the folder's "backups.log" (one
// line per backup taken: "TIME<TAB>ADDRESS<TAB>stored|identical<TAB>FILE"), which nothing
// else reads as a backup.

#include "core/hosts/device_info.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class TProfileFile;

// "ADDRESS_NAME_YYYYMMDD-HHMMSS.cfg": the device name (its product type name when it has none)
// with the characters a file name cannot hold made "_"; the time in UTC.
QString BackupFileName(const TDeviceInfo& host, const QDateTime& when);

struct TBackupFileName {
    QString Address;
    QString Name;
    QDateTime Time; // UTC
};
// The parts of a backup's file name (without folder); nothing for any other name.
std::optional<TBackupFileName> ParseBackupFileName(const QString& fileName);

struct TBackupEntry {
    QString Path;
    TBackupFileName Name;
};

class TBackupHistory {
public:
    static constexpr int kDefaultKeep = 30;
    static constexpr const char* kLogName = "backups.log";

    // `perDevice`: each device's backups in a folder named after its address.
    explicit TBackupHistory(const QString& folder, bool perDevice = false, int keep = kDefaultKeep);

    QString Folder() const { return m_folder; }
    // Where a device's backups go.
    QString DeviceFolder(const QString& address) const;

    // The device's backups, oldest first (by the time in their names).
    QList<TBackupEntry> Backups(const QString& address) const;

    enum class TOutcome { Stored, Identical };
    struct TStoreResult {
        TOutcome Outcome = TOutcome::Stored;
        QString Path;        // the file written, or the identical newest one
        QStringList Removed; // backups past Keep that were removed
    };
    // Stores `file` as the device's backup taken at `when`, unless it is identical to the
    // device's newest; notes it in the log; removes the oldest past Keep. Throws EError when
    // the file or the log cannot be written (a full disk included); nothing is removed then.
    TStoreResult Store(const TDeviceInfo& host, const TProfileFile& file, const QDateTime& when);

private:
    void Note(const QDateTime& when, const QString& address, const QString& what,
              const QString& path) const;

    QString m_folder;
    bool m_perDevice = false;
    int m_keep = kDefaultKeep;
};
