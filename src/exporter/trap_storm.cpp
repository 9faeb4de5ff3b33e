/*
 * Decides for each trap whether the events engine's storm rules would hold it back, using one
 * TStormControl whose window and rate limit come from the rules given to the constructor.
 */
#include "exporter/trap_storm.h"

#include "core/events/event_kind.h"
#include "core/snmp/mib.h"

TTrapStorm::TTrapStorm(const TEventRules& rules) : m_rules(rules) {
    // Widened to 64 bits before multiplying, so a large CollapseSeconds does not overflow int.
    m_storm.SetWindowMs(qint64(rules.CollapseSeconds) * 1000);
    m_storm.SetRateLimit(rules.RateLimit);
}

bool TTrapStorm::HeldBack(quint32 sender, const TTrapClass& trap, qint64 nowMs) {
    // The sender's product type is not known here: the kinds as for an unknown device.
    const std::optional<TEventKind> kind = EventKindOfTrap(trap.Kind, ptUnknown);
    // A trap with no event kind is never held back.
    if (!kind)
        return false;
    m_storm.Expire(nowMs);
    QString detail;
    if (trap.Kind == TTrapKind::LinkDown || trap.Kind == TTrapKind::LinkUp)
        detail = trap.Interface;
    else if (trap.Kind == TTrapKind::EnterpriseSpecific)
        detail = QString::number(trap.Specific);
    // The unit separator joins sender, kind and detail, so linkDown on interface 3 and on
    // interface 4 of one sender open different rows.
    const QString key = QString::number(sender) + QLatin1Char('\x1f') + EventKindKey(*kind) +
                        QLatin1Char('\x1f') + detail;
    if (m_storm.OpenRow(key, nowMs))
        return false; // counted in its row
    // Only rate-limited, non-critical kinds spend a token; a refused trap opens no row.
    if (IsRateLimited(*kind) && m_rules.Rule(*kind).Severity != TEventSeverity::Critical &&
        !m_storm.TakeToken(nowMs))
        return true;
    // Each trap let through opens its own row under a fresh id.
    m_storm.Opened(key, ++m_lastId, nowMs);
    return false;
}
