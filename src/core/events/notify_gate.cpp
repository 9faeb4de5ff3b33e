/*
 * Groups notifying events into storms and decides when the storm's single notification is shown or
 * refreshed. Offer starts a new storm once the gap since the storm's latest event reaches the
 * storm gap, and then tallies each event. Current builds the notification from those tallies. Due
 * and NextDue let a timer release an update that Offer held back because the last showing was too
 * recent.
 */
#include "core/events/notify_gate.h"

QString TNotifyGate::EventSummary(const TEventRecord& record) {
    QString who = record.Host;
    if (!record.Name.isEmpty())
        who = QStringLiteral("%1 (%2)").arg(record.Name, record.Host);
    const QString kind = EventKindCaption(record.Kind);
    return who.isEmpty() ? kind : QStringLiteral("%1: %2").arg(kind, who);
}

TNotification TNotifyGate::Current() const {
    TNotification n;
    n.Storm = m_storm;
    n.Severity = m_severity;
    n.Events = m_events;
    // A storm of one event shows that event itself; from the second event on, the summary counts
    // the events and the body lists them by kind.
    if (m_events == 1) {
        n.Summary = EventSummary(m_first);
        n.Body = m_first.Text;
        return n;
    }
    n.Summary = QStringLiteral("%1 alerts").arg(m_events);
    QStringList kinds;
    // QMap iterates by caption, so the kinds are listed alphabetically, each as count then
    // caption, e.g. "2 offline".
    for (auto it = m_kinds.constBegin(); it != m_kinds.constEnd(); ++it)
        kinds << QStringLiteral("%1 %2").arg(it.value()).arg(it.key());
    n.Body =
        kinds.join(QStringLiteral(", ")) + QStringLiteral("\nLatest: ") + EventSummary(m_latest);
    return n;
}

std::optional<TNotification> TNotifyGate::Offer(const TEventRecord& record, qint64 now) {
    // The very first event (m_last is -1) always opens a storm. The gap is measured from the
    // latest event, so a steady trickle keeps a single storm going.
    const bool newStorm = m_last < 0 || now - m_last >= m_stormGapMs;
    m_last = now;
    if (newStorm) {
        ++m_storm;
        m_events = 0;
        m_kinds.clear();
        m_severity = record.Severity;
        m_first = record;
    }
    ++m_events;
    m_kinds[EventKindCaption(record.Kind)] += 1;
    m_severity = std::max(m_severity, record.Severity);
    m_latest = record;
    if (newStorm || now - m_shown >= m_updateMs) {
        m_shown = now;
        m_pending = false;
        return Current();
    }
    m_pending = true;
    return std::nullopt;
}

std::optional<TNotification> TNotifyGate::Due(qint64 now) {
    if (!m_pending || now - m_shown < m_updateMs)
        return std::nullopt;
    m_pending = false;
    m_shown = now;
    return Current();
}

qint64 TNotifyGate::NextDue() const {
    return m_pending ? m_shown + m_updateMs : -1;
}
