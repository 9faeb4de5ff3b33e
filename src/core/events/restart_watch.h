#pragma once
// "restarted": a device whose up-time went back, or fell well short of where our clock says it
// should be by now, seen by any poll (the hosts view's row polls, a monitor's polls, the
// background read of a watched link), whether or not its cold or warm start trap arrived. The
// up-time's 32-bit wrap (after about 497 days) is not a restart.

#include "core/events/event_sources.h"

#include <QHash>

class TEventEngine;

class TRestartWatch {
public:
    // An up-time that falls short of the expected one by at most this (plus a tenth of the time
    // since the last reading) is the jitter of polls whose answers crossed, not a restart
    // (hundredths of a second).
    static constexpr quint32 kJitterTicks = 200;

    explicit TRestartWatch(TEventEngine& engine) : m_engine(engine) {}

    // The up-time `ticks` read from the host now. `expected`: the station restarted it (a
    // Reset): the event is kept but never notifies.
    void SeeUpTime(const THostRef& host, quint32 ticks, bool expected = false);
    void Forget(const QString& address) { m_seen.remove(address); }

private:
    struct TSeen {
        quint32 Ticks = 0;
        qint64 At = 0;
    };
    TEventEngine& m_engine;
    QHash<QString, TSeen> m_seen;
};
