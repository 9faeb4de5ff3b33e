#pragma once
// Link quality of bridges and WEBs, from a monitor's wireless-state poll or the background read
// of a watched link: below the threshold ("Link Threshold", percent) for the hold time ("Link
// Hold") raises "link degraded"; back above it for the hold time raises "link recovered".

#include "core/events/event_sources.h"

#include <QHash>

class TEventEngine;

class TLinkQualityWatch {
public:
    explicit TLinkQualityWatch(TEventEngine& engine) : m_engine(engine) {}

    // A CurrentCommQuality value read from the host now.
    void Seen(const THostRef& host, uint32_t commQuality);
    void Forget(const QString& address) { m_hosts.remove(address); }
    bool IsDegraded(const QString& address) const { return m_hosts.value(address).Degraded; }

private:
    struct TState {
        bool Degraded = false;
        qint64 Since = -1; // on the other side of the threshold since
        qint64 DegradedAt = 0;
        int Worst = 100;
    };
    TEventEngine& m_engine;
    QHash<QString, TState> m_hosts;
};
