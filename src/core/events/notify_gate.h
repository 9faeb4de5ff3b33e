#pragma once
// One desktop notification per storm, not per event: the first notifying event of a storm is
// shown at once; the ones that follow within the storm gap only update that same notification
// (its summary counts them), at most every update interval. Times are passed in (ms).

#include "core/events/event_record.h"

#include <QMap>
#include <optional>

struct TNotification {
    quint64 Storm = 0; // the notifier replaces the earlier notification of the same storm
    TEventSeverity Severity = TEventSeverity::Information; // the highest of the storm
    QString Summary;
    QString Body;
    int Events = 0; // notifying events in the storm so far
};

class TNotifyGate {
public:
    // A notifying event this long after the storm's last one starts a new storm.
    static constexpr qint64 kStormGapMs = 60000;
    // A storm's notification is updated at most this often.
    static constexpr qint64 kUpdateMs = 2000;
    void SetTimes(qint64 stormGapMs, qint64 updateMs) {
        m_stormGapMs = stormGapMs;
        m_updateMs = updateMs;
    }

    // A notifying event at `now`: what to show now, if anything (the rest comes from Due).
    std::optional<TNotification> Offer(const TEventRecord& record, qint64 now);
    // The storm's notification, when it grew since it was shown and the update is due.
    std::optional<TNotification> Due(qint64 now);
    // When Due has something to show, -1 when nothing waits.
    qint64 NextDue() const;
    int Storms() const { return static_cast<int>(m_storm); }

    // "offline: AP-0001 (10.0.0.1)": the first line of one event.
    static QString EventSummary(const TEventRecord& record);

private:
    TNotification Current() const;

    qint64 m_stormGapMs = kStormGapMs;
    qint64 m_updateMs = kUpdateMs;
    quint64 m_storm = 0;
    qint64 m_last = -1;  // the storm's latest event
    qint64 m_shown = -1; // when it was last shown
    bool m_pending = false;
    int m_events = 0;
    TEventSeverity m_severity = TEventSeverity::Information;
    QMap<QString, int> m_kinds; // kind caption -> events
    TEventRecord m_first;
    TEventRecord m_latest;
};
