#pragma once
// The light background read of the links the operator marks "watch": for each such bridge or
// WEB, its link quality and up-time every "Watch Interval" seconds, on a poll engine of its own
// (one worker thread for all of them, made only while there is a host to watch). The answers
// go to the link-quality and restart watches; a read that fails is left to the row polls.

#include "core/events/event_sources.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <memory>

class TLinkQualityWatch;
class TMibPoll;
class TPollEngine;
class TRestartWatch;

class TLinkWatchPoller : public QObject {
    Q_OBJECT
public:
    TLinkWatchPoller(TLinkQualityWatch& links, TRestartWatch& restarts, QObject* parent = nullptr);
    ~TLinkWatchPoller() override;

    // Where the product types and names of the hosts come from.
    THostLookup LookUp;

    // The hosts to watch, their read interval and request time-out (ms). Polls start for the
    // hosts whose product has a watched link, and stop for hosts no longer listed.
    void SetHosts(const QStringList& hosts, int intervalMs, int timeoutMs);
    // Looks the hosts up again (a row was identified): starts what can start now.
    void Refresh();
    const QStringList& Hosts() const { return m_hosts; }
    bool Polling(const QString& host) const { return m_polls.contains(host); }
    int PollCount() const { return static_cast<int>(m_polls.size()); }

private:
    void StopAll();

    TLinkQualityWatch& m_links;
    TRestartWatch& m_restarts;
    QStringList m_hosts;
    int m_intervalMs = 30000;
    int m_timeoutMs = 3000;
    std::unique_ptr<TPollEngine> m_engine;
    QHash<QString, TMibPoll*> m_polls;
};
