/*
 * Counts consecutive missed poll cycles per address and raises offline, back-online and new-device
 * events. Answered cycles also pass the up-time they read on to the restart watch. A host has an
 * entry in m_hosts only while it has missed at least once since its last answer.
 */
#include "core/events/reachability_watch.h"

#include "core/events/event_engine.h"
#include "core/events/restart_watch.h"

namespace {

TEventInput Input(TEventKind kind, const THostRef& host, const QString& text) {
    TEventInput input;
    input.Kind = kind;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    input.Text = text;
    return input;
}

} // namespace

void TReachabilityWatch::Answered(const THostRef& host, const TMibArray& mibs, bool afterReset) {
    const auto it = m_hosts.find(host.Address);
    // Any answer clears the host's state, so misses that never reached the Offline Polls count are
    // forgotten too.
    if (it != m_hosts.end()) {
        if (it->Offline)
            m_engine.Raise(Input(TEventKind::BackOnline, host,
                                 QStringLiteral("Answering again after %1 away")
                                     .arg(DurationText(m_engine.Now() - it->FirstMiss))));
        m_hosts.erase(it);
    }
    if (const std::optional<quint32> ticks = UpTimeOf(mibs))
        m_restarts.SeeUpTime(host, *ticks, afterReset);
}

void TReachabilityWatch::Missed(const THostRef& host, bool onReset) {
    if (onReset)
        return;
    TState& state = m_hosts[host.Address];
    // The time of the run's first miss is kept so that the back-online text can say how long the
    // host was away.
    if (state.Misses++ == 0)
        state.FirstMiss = m_engine.Now();
    const int needed = m_engine.Rules().OfflinePolls;
    // Offline is raised once per run; later misses only add to the count. With OfflinePolls 3, the
    // third miss raises it and the fourth does nothing.
    if (state.Offline || state.Misses < needed)
        return;
    state.Offline = true;
    m_engine.Raise(Input(TEventKind::Offline, host,
                         needed == 1
                             ? QStringLiteral("No answer to a poll")
                             : QStringLiteral("No answer to %1 polls in a row").arg(needed)));
}

void TReachabilityWatch::Discovered(const THostRef& host) {
    QString text = QStringLiteral("Found by discovery");
    if (host.ProductType != ptUnknown)
        text += QStringLiteral(": %1").arg(ProductTypeName(host.ProductType));
    m_engine.Raise(Input(TEventKind::NewDevice, host, text));
}
