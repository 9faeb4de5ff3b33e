#pragma once
// The event engine: every source hands it what it saw (TEventInput); the engine applies the
// rules (severity, notification), storm control (identical events within the collapse window
// are one row whose count grows; past the rate limit new rows are only counted, in one
// "N events suppressed" row) and the mutes, puts rows into the model and lines into the log,
// and asks for notifications. It runs on one thread (the GUI thread of the station, the main
// thread of `vantorel-cli watch`); times come from Clock, so tests drive it without waiting.
//
// Only traps and new devices count against the rate limit (IsRateLimited), and critical
// events never: a storm of traps must not hide a device that went offline or came back.

#include "core/events/event_log.h"
#include "core/events/event_model.h"
#include "core/events/event_mutes.h"
#include "core/events/event_rules.h"
#include "core/events/storm_control.h"

#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

struct TEventInput {
    TEventKind Kind = TEventKind::Offline;
    QString Host;
    QString Name;
    uint8_t ProductType = 0;
    QString Text;
    // What else makes two events of a host and kind the same (a trap's interface or number).
    QString Detail;
    // Instead of the rule's severity (none: the rule's).
    std::optional<TEventSeverity> Severity;
    // The station itself caused it (a restart after the operator's Reset): kept, never notified.
    bool Expected = false;
    qint64 Time = 0; // ms since the epoch; 0: now
};

class TEventEngine : public QObject {
    Q_OBJECT
public:
    explicit TEventEngine(TEventModel& model, QObject* parent = nullptr);
    ~TEventEngine() override;

    void SetRules(const TEventRules& rules);
    const TEventRules& Rules() const { return m_rules; }
    // Where rows, counts, acknowledgements and mutes are written; none by default (borrowed).
    void SetLog(TEventLog* log) { m_log = log; }
    TEventModel& Model() { return m_model; }

    // Milliseconds since the epoch; the system clock unless set.
    std::function<qint64()> Clock;
    qint64 Now() const;

    // One event. Returns the row it opened or was counted in, 0 when only counted as suppressed.
    quint64 Raise(const TEventInput& input);

    void Acknowledge(const QList<quint64>& ids);
    void AcknowledgeAll();

    // The operator's mute of a host until `until` (ms), written to the log; Unmute lifts it.
    void MuteHost(const QString& host, qint64 until);
    void UnmuteHost(const QString& host);
    // Operations hold mutes of their own (not logged): Mutes().NewToken(), Mute(.., token),
    // Release(token).
    TEventMutes& Mutes() { return m_mutes; }

    // Rows and mutes read back from the log at start; rows raised meanwhile stay after them.
    void TakeLoaded(const TEventLogContents& contents);

    // Closes the collapse windows that have ended (a timer calls it; tests with their clock).
    void Tick();
    // Closes every open window now (the end of a run).
    void CloseAll();

    quint64 RaisedCount() const { return m_raised; }
    quint64 SuppressedCount() const { return m_suppressed; }
    int OpenWindows() const { return m_storm.OpenCount(); }
    // The row of an open window as the engine holds it (its count is current), null when closed.
    const TEventRecord* OpenRecord(quint64 id) const;
    // The last log failure, empty while the log is written.
    const QString& LogError() const { return m_logError; }

    static QString SuppressedText(int count);

signals:
    // A new row (its count 1).
    void EventOpened(const TEventRecord& record);
    // A row's collapse window closed (at its end, or by CloseAll), with its final count.
    void EventClosed(const TEventRecord& record);
    // A new row that notifies (not muted, not expected, and its kind notifies).
    void NotifyRequested(const TEventRecord& record);
    // The log could not be written (once per failure spell); empty text: it is written again.
    void LogStateChanged(const QString& error);

private:
    quint64 NextId(qint64 now);
    quint64 OpenRow(const QString& key, TEventRecord record, qint64 now);
    void Count(quint64 id, qint64 now);
    quint64 Suppress(qint64 now);
    void CloseRows(const std::vector<quint64>& ids);
    void Logged(bool ok);
    void ScheduleTick();

    TEventModel& m_model;
    TEventRules m_rules;
    TEventLog* m_log = nullptr;
    TStormControl m_storm;
    TEventMutes m_mutes;
    QHash<quint64, TEventRecord> m_open;
    quint64 m_lastId = 0;
    quint64 m_raised = 0;
    quint64 m_suppressed = 0;
    QString m_logError;
    QTimer m_tick;
};
