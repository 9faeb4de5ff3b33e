#include "core/hosts/host_file.h"

#include "core/common/error.h"
#include "core/common/text_lines.h"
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
        FoldFieldText(device.Address),       FoldFieldText(device.DeviceName),
        ProductTypeName(device.ProductType), FoldFieldText(device.MacAddress),
        QString::number(device.SnmpTimeout), QString::number(device.RefreshInterval),
        QString::number(device.Features),
    };
    return fields.join(separator);
}

void ParseHostLine(const QString& line, QChar separator, TDeviceInfo& device) {
    // Every separator counts, a trailing one too: a line with an empty eighth field is not a
    // row of seven.
    const QStringList fields = line.split(separator);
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
    // The explicit flush is checked: commit() flushes what is still buffered without looking
    // at the result (Qt 6.4), and would put a short file in place of the old one.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() ||
        !file.commit())
        throw EError(
            QStringLiteral("Cannot write the file \"%1\": %2").arg(path, file.errorString()));
}

QStringList ReadHostFile(const QString& path) {
    return ReadTextLines(path, TTextEncoding::Latin1);
}

void ReadHostRecords(const QString& path, const std::function<void(const TDeviceInfo&)>& take) {
    TakeTextLines(ReadHostFile(path), path, [&take](const QString& line, int) {
        TDeviceInfo device;
        ParseHostLine(line, QLatin1Char('\t'), device);
        take(device);
    });
}
