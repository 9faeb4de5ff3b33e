#pragma once
// Reachability from the hosts view's row polls: a device that misses N polls in a row
// ("Offline Polls") raises "offline"; its next answer raises "back online" with how long it
// was away. A device that discovery finds and the table did not hold raises "new device".
// Every answer's up-time goes to the restart watch.

#include "core/events/event_sources.h"

#include <QHash>

class TEventEngine;
class TRestartWatch;

class TReachabilityWatch {
public:
    TReachabilityWatch(TEventEngine& engine, TRestartWatch& restarts)
        : m_engine(engine), m_restarts(restarts) {}

    // An answered poll cycle. `afterReset`: the row was "On Reset" (the operator restarted the
    // device), so a restart now is expected.
    void Answered(const THostRef& host, const TMibArray& mibs, bool afterReset = false);
    // A failed poll cycle. `onReset`: the row is "On Reset"; a device restarting on the
    // operator's command is not offline.
    void Missed(const THostRef& host, bool onReset = false);
    void Discovered(const THostRef& host);
    // The host's row went away: its misses start again from nothing.
    void Forget(const QString& address) { m_hosts.remove(address); }
    bool IsOffline(const QString& address) const { return m_hosts.value(address).Offline; }

private:
    struct TState {
        int Misses = 0;
        bool Offline = false;
        qint64 FirstMiss = 0;
    };
    TEventEngine& m_engine;
    TRestartWatch& m_restarts;
    QHash<QString, TState> m_hosts;
};
