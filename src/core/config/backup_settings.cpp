/*
 * Reads and writes the "Backups" settings group and computes when the next run is due. Load starts
 * from defaults and replaces only values that parse and fit, naming the others in `problems`. Save
 * writes every field back and removes LastRun when it is invalid. NextBackupRun counts hourly runs
 * in UTC but daily ones on the local clock.
 */
#include "core/config/backup_settings.h"

#include "core/common/station_paths.h"

#include <QDir>

namespace {

const QString kGroup = QStringLiteral("Backups");

} // namespace

QString DefaultBackupFolder() {
    return QDir(StationDataFolder()).filePath(QStringLiteral("backups"));
}

QString BackupIntervalKey(TBackupSettings::TInterval interval) {
    switch (interval) {
    case TBackupSettings::TInterval::Hourly:
        return QStringLiteral("hourly");
    case TBackupSettings::TInterval::Daily:
        return QStringLiteral("daily");
    case TBackupSettings::TInterval::Off:
        break;
    }
    // Off, and any value outside the three cases, is written as "off".
    return QStringLiteral("off");
}

QString TBackupSettings::EffectiveFolder() const {
    // A folder of blanks only means the default; any other folder is returned untrimmed.
    return Folder.trimmed().isEmpty() ? DefaultBackupFolder() : Folder;
}

void TBackupSettings::Load(QSettings& settings, QStringList* problems) {
    const TBackupSettings defaults;
    *this = defaults;
    settings.beginGroup(kGroup);
    const auto problem = [problems](const QString& key, const QString& value) {
        if (problems)
            problems->append(QStringLiteral("Backups/%1: \"%2\" cannot be used").arg(key, value));
    };
    Folder = settings.value(QStringLiteral("Folder")).toString();
    // Trimmed and lowercased, so " Daily " reads as daily; an unknown text keeps Off and is
    // reported.
    const QString interval = settings.value(QStringLiteral("Interval"), QStringLiteral("off"))
                                 .toString()
                                 .trimmed()
                                 .toLower();
    if (interval == u"hourly")
        Interval = TInterval::Hourly;
    else if (interval == u"daily")
        Interval = TInterval::Daily;
    else if (interval != u"off")
        problem(QStringLiteral("Interval"), interval);
    // Checked only when the key exists: "25:00" is reported and DailyAt keeps 02:00.
    if (settings.contains(QStringLiteral("Daily At"))) {
        const QString text = settings.value(QStringLiteral("Daily At")).toString();
        const QTime at = QTime::fromString(text, QStringLiteral("HH:mm"));
        if (at.isValid())
            DailyAt = at;
        else
            problem(QStringLiteral("Daily At"), text);
    }
    MarkedOnly = settings.value(QStringLiteral("Marked Only"), false).toBool();
    Marked = settings.value(QStringLiteral("Marked")).toStringList();
    // A missing key keeps the default silently. Text that is no integer, such as "4.5", or an
    // out-of-range value, such as Keep "0" or Jobs "20", keeps the default and is reported.
    const auto number = [&](const char* key, int& value, int lo, int hi) {
        const QString name = QString::fromLatin1(key);
        if (!settings.contains(name))
            return;
        bool ok = false;
        const int read = settings.value(name).toString().toInt(&ok);
        if (ok && read >= lo && read <= hi)
            value = read;
        else
            problem(name, settings.value(name).toString());
    };
    number("Keep", Keep, 1, 1000);
    number("Jobs", Jobs, 1, 16);
    // A missing or unreadable value gives an invalid time, which means "never run".
    LastRun = settings.value(QStringLiteral("Last Run")).toDateTime().toUTC();
    settings.endGroup();
}

void TBackupSettings::Save(QSettings& settings) const {
    settings.beginGroup(kGroup);
    settings.setValue(QStringLiteral("Folder"), Folder);
    settings.setValue(QStringLiteral("Interval"), BackupIntervalKey(Interval));
    settings.setValue(QStringLiteral("Daily At"), DailyAt.toString(QStringLiteral("HH:mm")));
    settings.setValue(QStringLiteral("Marked Only"), MarkedOnly);
    settings.setValue(QStringLiteral("Marked"), Marked);
    settings.setValue(QStringLiteral("Keep"), Keep);
    settings.setValue(QStringLiteral("Jobs"), Jobs);
    if (LastRun.isValid())
        settings.setValue(QStringLiteral("Last Run"), LastRun.toUTC());
    else
        settings.remove(QStringLiteral("Last Run"));
    settings.endGroup();
}

QDateTime NextBackupRun(const TBackupSettings& settings, const QDateTime& now) {
    QDateTime next;
    switch (settings.Interval) {
    case TBackupSettings::TInterval::Off:
        return {};
    case TBackupSettings::TInterval::Hourly:
        // Last run 01:00 UTC gives 02:00 UTC.
        next = settings.LastRun.isValid() ? settings.LastRun.addSecs(3600) : now;
        break;
    case TBackupSettings::TInterval::Daily: {
        // Worked on the local clock with DailyAt 02:00: a last run at 01:30 gives 02:00 the same
        // day, while one at exactly 02:00 fails the "later" test and gives 02:00 the next day.
        const QDateTime from = (settings.LastRun.isValid() ? settings.LastRun : now).toLocalTime();
        next = QDateTime(from.date(), settings.DailyAt, Qt::LocalTime);
        if (next <= from)
            next = QDateTime(from.date().addDays(1), settings.DailyAt, Qt::LocalTime);
        break;
    }
    }
    // A due time already past becomes now, so an overdue run starts at the next check.
    return std::max(next.toUTC(), now.toUTC());
}
