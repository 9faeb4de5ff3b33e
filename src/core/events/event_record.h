#pragma once
// One event as the view shows it and the event log keeps it: a row that may stand for several
// identical occurrences (Count) within its collapse window.

#include "core/events/event_kind.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <cstdint>

struct TEventRecord {
    quint64 Id = 0;      // unique in the log, growing with time
    qint64 Time = 0;     // first occurrence, ms since the epoch (UTC)
    qint64 LastTime = 0; // latest occurrence collapsed into it
    TEventSeverity Severity = TEventSeverity::Information;
    TEventKind Kind = TEventKind::Offline;
    QString Host; // dotted address; empty for the station's own rows ("N events suppressed")
    QString Name; // the device's name when known
    uint8_t ProductType = 0;
    QString Text;
    int Count = 1;
    bool Acknowledged = false;
    bool Muted = false;  // raised while its host was muted: kept, never notified
    bool Notify = false; // the rules ask for a notification (false when muted)
};

// ISO-8601 in UTC with milliseconds ("2024-05-01T10:00:00.123Z"), and back (nullopt-like -1
// for a text that is not such a time).
QString EventTimeText(qint64 ms);
qint64 EventTimeFromText(const QString& text);

// The members of one event in the order the command-line tool prints them: time, severity,
// host, name, kind, text, count. One compact JSON object, no line end.
QByteArray EventWatchJson(const TEventRecord& record);
// The event log's line for a new event: {"record":"event","id":..,"time":..,"severity":..,
// "host":..,"name":..,"kind":..,"text":..,"count":..,"product":..,"muted":..,"notify":..}.
QByteArray EventLogJson(const TEventRecord& record);
// The event back from such an object; false (and `error` says why) when a member is missing or
// of the wrong form.
bool EventFromJson(const QJsonObject& object, TEventRecord& record, QString& error);

// A JSON object whose members keep the order given (QJsonObject sorts them by name).
class TOrderedJson {
public:
    TOrderedJson& Add(const char* name, const QString& value);
    TOrderedJson& Add(const char* name, qint64 value);
    TOrderedJson& Add(const char* name, bool value);
    TOrderedJson& AddRaw(const char* name, const QByteArray& json);
    QByteArray Text() const { return m_text + '}'; }

private:
    QByteArray m_text = "{";
};
