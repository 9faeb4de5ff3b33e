/*
 * Writes one CSV line per device, escaping each field on its own, and saves the file through
 * QSaveFile so that it is written whole or not at all. RolloutReportPath names the file beside the
 * image, after its name and the start time.
 */
#include "core/firmware/rollout_report.h"

#include "core/common/error.h"
#include "core/snmp/mib.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// Line breaks become blanks so that each device stays on one line. A field with a comma, a quote,
// or a blank at either end is wrapped in quotes, with inner quotes doubled, so say "hi" becomes
// "say ""hi""".
QString Field(QString text) {
    text.replace(u'\r', u' ').replace(u'\n', u' ');
    if (text.contains(u',') || text.contains(u'"') || text.startsWith(u' ') || text.endsWith(u' '))
        return u'"' + text.replace(QStringLiteral("\""), QStringLiteral("\"\"")) + u'"';
    return text;
}

// A device's own text: a spreadsheet must not run it as a formula.
QString DeviceField(QString text) {
    // "=1+1" becomes "'=1+1" before the usual quoting. Host goes through Field only.
    static const QString kFormulaStarts = QStringLiteral("=+-@\t");
    if (!text.isEmpty() && kFormulaStarts.contains(text.front()))
        text.prepend(u'\'');
    return Field(text);
}

QString TimeField(const QDateTime& time) {
    // An invalid time gives an empty field. Converting to the time's own offset makes the ISODate
    // text end in a numeric offset such as +02:00.
    return time.isValid() ? time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate)
                          : QString();
}

} // namespace

QString RolloutReportPath(const QString& imagePath, const QDateTime& started) {
    const QFileInfo image(imagePath);
    // completeBaseName drops only the last suffix, so "fw.v2.bin" gives "fw.v2".
    return image.dir().filePath(
        QStringLiteral("%1-rollout-%2.csv")
            .arg(image.completeBaseName(), started.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

QByteArray RolloutReportText(const std::vector<TRolloutDevice>& devices) {
    QString text = QStringLiteral("address,name,product type,wave,state,text,tries,version before,"
                                  "version after,started,ended,seconds,bytes,history\r\n");
    for (const TRolloutDevice& d : devices) {
        // A negative value means the time is not known, and it gives an empty seconds field.
        const double seconds = d.Seconds();
        // The field order here has to match the header line above. A product type of 0 is written
        // as an empty field.
        const QStringList fields = {
            Field(d.Host),
            DeviceField(d.Name),
            Field(d.ProductType ? ProductTypeName(d.ProductType) : QString()),
            Field(RolloutWaveText(d)),
            Field(RolloutStateName(d.State)),
            Field(d.State == TRolloutState::OfflineRetry ? RolloutStateText(d) : d.Text),
            QString::number(d.Tries),
            DeviceField(d.VersionBefore),
            DeviceField(d.VersionAfter),
            Field(TimeField(d.Started)),
            Field(TimeField(d.Ended)),
            seconds < 0 ? QString() : QString::number(seconds, 'f', 1),
            QString::number(d.Bytes),
            Field(d.History.join(QStringLiteral("; "))),
        };
        text += fields.join(u',') + QStringLiteral("\r\n");
    }
    return text.toUtf8();
}

// QSaveFile writes to a temporary file and replaces path only on commit(). If any step fails,
// including a short write, EError is thrown, and the uncommitted file is dropped when it goes out
// of scope.
void WriteRolloutReport(const QString& path, const std::vector<TRolloutDevice>& devices) {
    const QByteArray data = RolloutReportText(devices);
    QSaveFile file(path);
    // flush() is checked on its own: a small file reaches the disk only then, and commit()
    // alone would not tell a full disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.flush() ||
        !file.commit())
        throw EError(QStringLiteral("The report %1 could not be written: %2")
                         .arg(QDir::toNativeSeparators(path), file.errorString()));
}
