/*
 * Stores, per host, a list of token and end-time entries; a host is muted while any entry ends
 * after `now`. A list left empty is erased, so the hash holds only hosts with entries, and ended
 * entries stay until Prune.
 */
#include "core/events/event_mutes.h"

#include "core/common/ipv4.h"

#include <algorithm>

void TEventMutes::Mute(const QString& host, qint64 until, quint64 token) {
    QList<TEntry>& entries = m_entries[host];
    // One entry per token and host: a second Mute with the same token moves its end instead of
    // adding another.
    for (TEntry& entry : entries)
        if (entry.Token == token) {
            entry.Until = until;
            return;
        }
    entries.append({token, until});
}

void TEventMutes::Unmute(const QString& host, quint64 token) {
    const auto it = m_entries.find(host);
    if (it == m_entries.end())
        return;
    it->removeIf([token](const TEntry& entry) { return entry.Token == token; });
    if (it->isEmpty())
        m_entries.erase(it);
}

void TEventMutes::Release(quint64 token) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it->removeIf([token](const TEntry& entry) { return entry.Token == token; });
        it = it->isEmpty() ? m_entries.erase(it) : std::next(it);
    }
}

qint64 TEventMutes::MutedUntil(const QString& host, qint64 now) const {
    const auto it = m_entries.constFind(host);
    if (it == m_entries.constEnd())
        return 0;
    // Example: the operator until 1000 and an upgrade until 5000 give 5000 at now 2000, and 0 at
    // now 6000.
    qint64 until = 0;
    for (const TEntry& entry : *it)
        if (entry.Until > now)
            until = std::max(until, entry.Until);
    return until;
}

bool TEventMutes::IsMuted(const QString& host, qint64 now) const {
    return MutedUntil(host, now) > 0;
}

QList<THostMute> TEventMutes::Active(qint64 now) const {
    QList<THostMute> active;
    for (auto it = m_entries.constBegin(); it != m_entries.constEnd(); ++it)
        if (const qint64 until = MutedUntil(it.key(), now); until > 0)
            active.append({it.key(), until});
    std::sort(active.begin(), active.end(), [](const THostMute& a, const THostMute& b) {
        return ParseIpv4(a.Host).value_or(0) != ParseIpv4(b.Host).value_or(0)
                   ? ParseIpv4(a.Host).value_or(0) < ParseIpv4(b.Host).value_or(0)
                   : a.Host < b.Host;
    });
    return active;
}

void TEventMutes::Prune(qint64 now) {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        it->removeIf([now](const TEntry& entry) { return entry.Until <= now; });
        it = it->isEmpty() ? m_entries.erase(it) : std::next(it);
    }
}
