/*
 * Resolves where settings and data live: a directory given to SetSettingsDir wins, then
 * VANTOREL_SETTINGS_DIR, read anew on each call, and only when both are empty the user's native
 * settings and data locations.
 */
#include "core/common/station_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace {

// Empty means not set, so passing an empty text to SetSettingsDir falls back to the environment
// variable.
QString g_settingsDir;

QString StationSubPath() {
    return QStringLiteral("%1/%2").arg(QString::fromLatin1(kStationOrganization),
                                       QString::fromLatin1(kStationApplication));
}

} // namespace

void SetSettingsDir(const QString& dir) {
    g_settingsDir = dir;
}

QString SettingsDir() {
    if (!g_settingsDir.isEmpty())
        return g_settingsDir;
    return qEnvironmentVariable("VANTOREL_SETTINGS_DIR");
}

std::unique_ptr<QSettings> OpenStationSettings() {
    const QString dir = SettingsDir();
    if (dir.isEmpty())
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QString::fromLatin1(kStationOrganization),
                                           QString::fromLatin1(kStationApplication));
    // Same file layout as the native location on Linux, under the private directory.
    return std::make_unique<QSettings>(QStringLiteral("%1/%2.conf").arg(dir, StationSubPath()),
                                       QSettings::IniFormat);
}

QString StationDataFolder() {
    QString base = SettingsDir();
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QDir(base).filePath(StationSubPath());
}
