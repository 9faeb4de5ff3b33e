/*
 * Supplies where configuration files live, how their default names are formed from a device's name
 * and type, and how the "Header"/"Device" entry is written and checked against a device.
 */
#include "core/config/config_file.h"

#include "core/config/profile_file.h"
#include "core/snmp/mib.h"

#include <QDir>
#include <QStandardPaths>

QString ConfigFolder(bool create) {
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
                               .filePath(QStringLiteral("configurations"));
    // The folder is made only when asked for. Calls that just build names pass through this path
    // too, because they use the default `create`.
    if (create && !QDir(folder).exists())
        QDir().mkpath(folder);
    return folder;
}

QString ConfigFilePath(const QString& name) {
    // An empty name comes back empty, and an absolute path comes back unchanged.
    if (name.isEmpty() || QDir::isAbsolutePath(name))
        return name;
    return QDir(ConfigFolder()).filePath(name);
}

// Each forbidden or control character becomes "_", so "AP:1/2" gives "AP_1_2". Other characters,
// including spaces, stay as they are.
QString FileNameText(const QString& text) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = text;
    for (QChar& c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || forbidden.contains(c))
            c = u'_';
    return name;
}

QString DefaultExportFileName(const TDeviceInfo& host) {
    const QString base =
        host.DeviceName.isEmpty() ? ProductTypeName(host.ProductType) : host.DeviceName;
    return QDir(ConfigFolder()).filePath(FileNameText(base) + QStringLiteral(".cfg"));
}

// An empty DeviceName still leaves the "_" before ".cfg".
QString DefaultImportFileName(const TDeviceInfo& host) {
    return QDir(ConfigFolder())
        .filePath(FileNameText(ProductTypeName(host.ProductType) + u'_' + host.DeviceName) +
                  QStringLiteral(".cfg"));
}

void WriteConfigHeader(TProfileFile& file, const TDeviceInfo& host) {
    file.WriteString(QStringLiteral("Header"), QStringLiteral("Device"),
                     ProductTypeName(host.ProductType));
}

void CheckConfigHeader(const TProfileFile& file, const TDeviceInfo& host) {
    const QString device = file.ReadString(QStringLiteral("Header"), QStringLiteral("Device"),
                                           QStringLiteral("Unknown"));
    // Both sides are upper-cased, so the header matches the product type name in any letter case.
    if (device.toUpper() != ProductTypeName(host.ProductType).toUpper())
        throw EError(QString::fromLatin1(kInvalidConfigFileText));
}
