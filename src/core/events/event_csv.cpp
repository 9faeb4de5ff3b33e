/*
 * Renders event records as CSV text and writes that text to a file. Each text field goes through
 * Field, which guards formula-like starts and adds quotes where needed, and every row ends with
 * CRLF. WriteEventsCsv builds the whole text before it writes anything.
 */
#include "core/events/event_csv.h"

#include "core/common/error.h"

#include <QSaveFile>

namespace {

QByteArray Field(const QString& text) {
    QString value = text;
    // The apostrophe is added before the quoting test, so "-x, y" becomes "'-x, y" and is then
    // quoted for its comma.
    if (!value.isEmpty() && QStringLiteral("=+-@\t\r").contains(value.front()))
        value.prepend(QLatin1Char('\''));
    if (value.contains(QLatin1Char(',')) || value.contains(QLatin1Char('"')) ||
        value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r')) ||
        value != value.trimmed()) {
        value.replace(QLatin1String("\""), QLatin1String("\"\""));
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    return value.toUtf8();
}

} // namespace

QByteArray EventsCsv(const std::vector<TEventRecord>& records) {
    QByteArray csv = "time,severity,host,name,kind,text,count,acknowledged\r\n";
    for (const TEventRecord& r : records) {
        const QList<QByteArray> fields = {Field(EventTimeText(r.Time)),
                                          Field(SeverityKey(r.Severity)),
                                          Field(r.Host),
                                          Field(r.Name),
                                          Field(EventKindKey(r.Kind)),
                                          Field(r.Text),
                                          QByteArray::number(r.Count),
                                          r.Acknowledged ? "yes" : "no"};
        csv += fields.join(',');
        csv += "\r\n";
    }
    return csv;
}

void WriteEventsCsv(const QString& path, const std::vector<TEventRecord>& records) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EError(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const QByteArray csv = EventsCsv(records);
    // flush() checked on its own: commit() (Qt 6.4) ignores a failed flush.
    if (file.write(csv) != csv.size() || !file.flush() || !file.commit())
        throw EError(QStringLiteral("%1: %2").arg(path, file.errorString()));
}
