/*
 * Names, finds, stores and prunes configuration backups in a history folder. BackupFileName and
 * ParseBackupFileName build and take apart the ADDRESS_NAME_STAMP.cfg names. Backups lists one
 * address's files sorted by the time parsed from each name, and Store relies on that order: it
 * compares the new file with the last entry, writes a new file only when the data differ, appends
 * a log line through Note, then removes the oldest entries beyond the keep count. The log sits in
 * the top folder even when backups go into per-device folders.
 */
#include "core/config/backup_history.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"
#include "core/config/config_file.h"
#include "core/config/profile_file.h"
#include "core/snmp/mib.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace {

// Fixed-width digits, so stamps also sort as text; the same format writes and parses names, so the
// two stay in step.
const QString kStampFormat = QStringLiteral("yyyyMMdd-HHmmss");

QString Stamp(const QDateTime& when) {
    // Converted to UTC first: a local 14:30:05 at UTC+2 gives the time part 123005.
    return when.toUTC().toString(kStampFormat);
}

} // namespace

QString BackupFileName(const TDeviceInfo& host, const QDateTime& when) {
    const QString name =
        host.DeviceName.isEmpty() ? ProductTypeName(host.ProductType) : host.DeviceName;
    return QStringLiteral("%1_%2_%3.cfg").arg(host.Address, FileNameText(name), Stamp(when));
}

std::optional<TBackupFileName> ParseBackupFileName(const QString& fileName) {
    // The name part is greedy, but the stamp is anchored at the end, so a device name holding
    // underscores still parses.
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3})_(.*)_(\\d{8}-\\d{6})\\.cfg$"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch() || !ParseIpv4(match.captured(1)))
        return std::nullopt;
    // A stamp with an impossible field, such as month 13, gives an invalid time and the name is
    // refused.
    QDateTime time = QDateTime::fromString(match.captured(3), kStampFormat);
    if (!time.isValid())
        return std::nullopt;
    // Only relabels the parsed clock fields as UTC, without shifting them, because the stamp was
    // written in UTC.
    time.setTimeSpec(Qt::UTC);
    return TBackupFileName{match.captured(1), match.captured(2), time};
}

TBackupHistory::TBackupHistory(const QString& folder, bool perDevice, int keep)
    : m_folder(folder), m_perDevice(perDevice), m_keep(std::max(1, keep)) {}

QString TBackupHistory::DeviceFolder(const QString& address) const {
    return m_perDevice ? QDir(m_folder).filePath(address) : m_folder;
}

QList<TBackupEntry> TBackupHistory::Backups(const QString& address) const {
    QList<TBackupEntry> entries;
    const QDir dir(DeviceFolder(address));
    // Only this device's names: a flat folder holds every device's backups.
    for (const QFileInfo& info :
         dir.entryInfoList({address + QStringLiteral("_*.cfg")}, QDir::Files)) {
        const std::optional<TBackupFileName> name = ParseBackupFileName(info.fileName());
        // Parsed again because the folder pattern only checks the prefix; a parsed address that
        // differs is dropped.
        if (name && name->Address == address)
            entries.append({info.filePath(), *name});
    }
    // Equal stamps (two names, same second) fall back to path order, so the list order is stable
    // and the newest is well defined.
    std::sort(entries.begin(), entries.end(), [](const TBackupEntry& a, const TBackupEntry& b) {
        return a.Name.Time != b.Name.Time ? a.Name.Time < b.Name.Time : a.Path < b.Path;
    });
    return entries;
}

TBackupHistory::TStoreResult
TBackupHistory::Store(const TDeviceInfo& host, const TProfileFile& file, const QDateTime& when) {
    TStoreResult result;
    const QString folder = DeviceFolder(host.Address);
    if (!QDir().mkpath(folder))
        throw EError(QStringLiteral("%1: cannot make the folder").arg(folder));
    const QList<TBackupEntry> before = Backups(host.Address);
    if (!before.isEmpty()) {
        TProfileFile newest;
        newest.Load(before.last().Path);
        // Only the newest is compared: a file equal to an older backup but not the newest is
        // stored again.
        if (newest.Data() == file.Data()) {
            result.Outcome = TOutcome::Identical;
            result.Path = before.last().Path;
            Note(when, host.Address, QStringLiteral("identical"), result.Path);
            return result;
        }
    }
    result.Path = QDir(folder).filePath(BackupFileName(host, when));
    file.Save(result.Path);
    // Noted before pruning, so a log that cannot be written throws before any old backup is
    // removed.
    Note(when, host.Address, QStringLiteral("stored"), result.Path);
    const QList<TBackupEntry> after = Backups(host.Address);
    // Removes from the oldest end while more than m_keep entries remain after i. With 32 entries
    // and keep 30, i runs 0 and 1. The file just written is passed over even if its stamp sorts
    // among the oldest.
    for (qsizetype i = 0; i + m_keep < after.size(); ++i) {
        if (after[i].Path == result.Path)
            continue;
        // A file that cannot be removed stays and is not listed in Removed.
        if (QFile::remove(after[i].Path))
            result.Removed.append(after[i].Path);
    }
    return result;
}

void TBackupHistory::Note(const QDateTime& when, const QString& address, const QString& what,
                          const QString& path) const {
    // The log lives in m_folder, not in a per-device folder, so all devices share one log.
    const QString logPath = QDir(m_folder).filePath(QString::fromLatin1(kLogName));
    QFile log(logPath);
    const QByteArray line = QStringLiteral("%1\t%2\t%3\t%4\n")
                                .arg(Stamp(when), address, what, QFileInfo(path).fileName())
                                .toUtf8();
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append) || log.write(line) != line.size() ||
        !log.flush())
        throw EError(QStringLiteral("Unable to write to %1").arg(logPath));
}
