/*
 * Writes event lines by appending key and value text, so keys appear in the order they are added,
 * and reads an event line back into a record with each field checked. EventLogJson gives the full
 * log line, EventWatchJson a shorter one without id, product or flags; times are written in UTC,
 * ISO-8601 with milliseconds.
 */
#include "core/events/event_record.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

namespace {

// Escapes one string by writing a one-element array and cutting off the brackets: the value a"b
// comes out as ["a\"b"] and leaves "a\"b", quotes included.
QByteArray JsonString(const QString& text) {
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

TOrderedJson& TOrderedJson::AddRaw(const char* name, const QByteArray& json) {
    // A comma goes before every field but the first, the first being added while the text holds a
    // single character.
    if (m_text.size() > 1)
        m_text += ',';
    m_text += '"';
    m_text += name;
    m_text += "\":";
    m_text += json;
    return *this;
}

TOrderedJson& TOrderedJson::Add(const char* name, const QString& value) {
    return AddRaw(name, JsonString(value));
}

TOrderedJson& TOrderedJson::Add(const char* name, qint64 value) {
    return AddRaw(name, QByteArray::number(value));
}

TOrderedJson& TOrderedJson::Add(const char* name, bool value) {
    return AddRaw(name, value ? QByteArray("true") : QByteArray("false"));
}

QString EventTimeText(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs);
}

qint64 EventTimeFromText(const QString& text) {
    const QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    // -1 marks unreadable text; the caller rejects every negative value, so times before the epoch
    // are refused too.
    return time.isValid() ? time.toMSecsSinceEpoch() : -1;
}

QByteArray EventWatchJson(const TEventRecord& record) {
    return TOrderedJson()
        .Add("time", EventTimeText(record.Time))
        .Add("severity", SeverityKey(record.Severity))
        .Add("host", record.Host)
        .Add("name", record.Name)
        .Add("kind", EventKindKey(record.Kind))
        .Add("text", record.Text)
        .Add("count", qint64(record.Count))
        .Text();
}

QByteArray EventLogJson(const TEventRecord& record) {
    return TOrderedJson()
        .Add("record", QStringLiteral("event"))
        .Add("id", qint64(record.Id))
        .Add("time", EventTimeText(record.Time))
        .Add("severity", SeverityKey(record.Severity))
        .Add("host", record.Host)
        .Add("name", record.Name)
        .Add("kind", EventKindKey(record.Kind))
        .Add("text", record.Text)
        .Add("count", qint64(record.Count))
        .Add("product", qint64(record.ProductType))
        .Add("muted", record.Muted)
        .Add("notify", record.Notify)
        .Text();
}

bool EventFromJson(const QJsonObject& object, TEventRecord& record, QString& error) {
    const auto text = [&](const char* name, QString& into, bool required) {
        const QJsonValue value = object.value(QLatin1String(name));
        if (value.isString()) {
            into = value.toString();
            return true;
        }
        if (!required && value.isUndefined())
            return true;
        error = QStringLiteral("\"%1\" is not a text").arg(QLatin1String(name));
        return false;
    };
    const QJsonValue id = object.value(QLatin1String("id"));
    // The id must be a JSON number from 1 to 2^53, the range in which a double holds each whole
    // number exactly; a fraction is dropped by the cast.
    if (!id.isDouble() || id.toDouble() < 1 || id.toDouble() > 9007199254740992.0) {
        error = QStringLiteral("\"id\" is not a positive whole number");
        return false;
    }
    record.Id = static_cast<quint64>(id.toDouble());
    QString time, severity, kind;
    // time, severity and kind must be texts; host, name and text may be missing but, when present,
    // must be texts.
    if (!text("time", time, true) || !text("severity", severity, true) ||
        !text("kind", kind, true) || !text("host", record.Host, false) ||
        !text("name", record.Name, false) || !text("text", record.Text, false))
        return false;
    record.Time = EventTimeFromText(time);
    if (record.Time < 0) {
        error = QStringLiteral("\"time\" is not an ISO-8601 time");
        return false;
    }
    // The latest occurrence starts as the first; a count line carries a later one.
    record.LastTime = record.Time;
    const std::optional<TEventSeverity> s = SeverityFromKey(severity);
    if (!s) {
        error = QStringLiteral("unknown severity \"%1\"").arg(severity);
        return false;
    }
    record.Severity = *s;
    const std::optional<TEventKind> k = EventKindFromKey(kind);
    if (!k) {
        error = QStringLiteral("unknown kind \"%1\"").arg(kind);
        return false;
    }
    record.Kind = *k;
    const QJsonValue count = object.value(QLatin1String("count"));
    // toInt gives its default for a fractional number, so a count of 2.5 reads as 1, and 0 or less
    // also becomes 1.
    record.Count = count.isDouble() ? std::max(1, count.toInt(1)) : 1;
    record.ProductType = static_cast<uint8_t>(object.value(QLatin1String("product")).toInt(0));
    record.Muted = object.value(QLatin1String("muted")).toBool(false);
    record.Notify = object.value(QLatin1String("notify")).toBool(false);
    // Acknowledgement is not part of the event line; ack lines carry it.
    record.Acknowledged = false;
    return true;
}
