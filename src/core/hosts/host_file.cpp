#include "core/hosts/host_file.h"

#include "core/common/error.h"
#include "core/snmp/mib.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

int ParseWholeNumber(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        throw EError(QString::fromLatin1(kHostFileInvalidText));
    return value;
}

} // namespace

QString FormatHostLine(const TDeviceInfo& device, QChar separator) {
    const QStringList fields = {
        device.Address,
        device.DeviceName,
        ProductTypeName(device.ProductType),
        device.MacAddress,
        QString::number(device.SnmpTimeout),
        QString::number(device.RefreshInterval),
        QString::number(device.Features),
    };
    return fields.join(separator);
}

void ParseHostLine(const QString& line, QChar separator, TDeviceInfo& device) {
    QStringList fields;
    SplitText(fields, line, QString(separator));
    if (fields.size() != 7)
        throw EError(QString::fromLatin1(kHostFileInvalidText));
    // Numbers first, so a refused line leaves the record untouched.
    const int timeout = ParseWholeNumber(fields[4]);
    const int interval = ParseWholeNumber(fields[5]);
    const int features = ParseWholeNumber(fields[6]);
    device.Address = fields[0];
    device.DeviceName = fields[1];
    device.ProductType = ProductTypeFromName(fields[2]);
    device.MacAddress = fields[3];
    device.SnmpTimeout = timeout;
    device.RefreshInterval = interval;
    device.Features = features;
}

void WriteHostFile(const QString& path, const QStringList& lines) {
    QByteArray data;
    for (const QString& line : lines) {
        data += line.toLatin1();
        data += "\r\n";
    }
    // A read-only target stays untouched (moving a new file over it would bypass that; the
    // owner's write bit is the mark, as the superuser may write anything).
    const QFileInfo info(path);
    if (info.exists() && (!info.isWritable() || !(info.permissions() & QFileDevice::WriteOwner)))
        throw EError(QStringLiteral("Cannot write the file \"%1\": it is read-only").arg(path));
    // Written aside and moved into place, so a failed write leaves the old file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        throw EError(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(path, file.errorString()));
}

QStringList ReadHostFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EError(
            QStringLiteral("Cannot read the file \"%1\": %2").arg(path, file.errorString()));
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EError(
            QStringLiteral("Cannot read the file \"%1\": %2").arg(path, file.errorString()));
    QStringList lines;
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        const bool last = end < 0;
        if (last)
            end = data.size();
        QByteArray line = data.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines << QString::fromLatin1(line);
        start = end + 1;
    }
    return lines;
}
