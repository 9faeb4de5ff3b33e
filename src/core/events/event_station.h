#pragma once
// Everything behind events in one object, without windows: the model, the engine with its
// rules, the event log, and the sources (reachability and restarts from the hosts table's row
// polls, traps, link quality from monitors and from the background read of watched links,
// operations). The station's frame window owns one and shows it (Events view, notifications,
// tray); `vantorel-cli watch` owns one and prints it. A test drives it with its own clock.

#include "core/events/event_engine.h"
#include "core/events/event_log.h"
#include "core/events/event_model.h"
#include "core/events/event_sources.h"
#include "core/events/link_quality_watch.h"
#include "core/events/link_watch_poller.h"
#include "core/events/operation_events.h"
#include "core/events/reachability_watch.h"
#include "core/events/restart_watch.h"
#include "core/events/trap_events.h"
#include "core/hosts/host_list.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QThread;

class TEventStation : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        // The event log ("events.jsonl" in the station's data folder); none when empty.
        QString LogPath;
        int MaxRows = TEventModel::kDefaultMaxRows;
        // Request time-out of the background reads of watched links (ms).
        int PollTimeoutMs = 3000;
    };

    explicit TEventStation(const TEventRules& rules, TOptions options, QObject* parent = nullptr);
    ~TEventStation() override;

    TEventModel& Model() { return m_model; }
    TEventEngine& Engine() { return m_engine; }
    TEventLog* Log() { return m_log.get(); }
    TOperationEvents& Operations() { return m_operations; }
    TReachabilityWatch& Reachability() { return m_reachability; }
    TRestartWatch& Restarts() { return m_restarts; }
    TLinkQualityWatch& Links() { return m_links; }
    TLinkWatchPoller& LinkPoller() { return m_poller; }
    TTrapEvents& Traps() { return m_traps; }

    const TEventRules& Rules() const { return m_engine.Rules(); }
    // New rules (Preferences): the engine's and the watched links'.
    void SetRules(const TEventRules& rules);
    void SetPollTimeout(int ms);

    // Reads the newest events of the log on a worker thread; LogLoaded tells when they are in
    // the model. Events raised meanwhile stay after them.
    void LoadLog();
    bool LogLoading() const { return m_loading; }
    // Waits for a load to end (tests, the end of a run).
    void WaitForLog();

    // The hosts table whose row polls and discovery answers become events and whose rows name
    // the hosts (the hosts view's, or the watch command's); null when there is none.
    void AttachHosts(THostList* hosts);
    THostList* Hosts() const { return m_hosts; }
    // The hosts table's entry of an address.
    std::optional<THostRef> LookUp(const QString& address) const;
    // The entry, or what an earlier table of this run knew of the host (a closed hosts view's
    // rows), or just the address.
    THostRef HostRef(const QString& address) const;

    // A trap the trap log took (the trap listener's second consumer).
    void TrapReceived(const QString& agent, const TTrapClass& trap, const QString& description);
    // An answer of a monitor's poll: its up-time and link quality, when it holds them.
    void MonitorPolled(const QString& host, const TMibArray& mibs);

    // The operator's "watch" marks (kept in the rules: RulesChanged follows).
    bool Watched(const QString& host) const;
    void SetWatched(const QStringList& hosts, bool watch);
    // The operator's mute of hosts for `minutes` (0: lifted).
    void MuteHosts(const QStringList& hosts, int minutes);

signals:
    // The log was read: `problems` are its unreadable lines (with file and number).
    void LogLoaded(const QStringList& problems);
    // The rules changed from here (watch marks): the owner saves them.
    void RulesChanged();

private:
    void RowPolled(const THostRow* row, const TMibArray* mibs, quint8 statusBefore);
    void HostsDiscovered(const QList<THostRow*>& rows);
    void LoadDone(const TEventLogContents& contents);

    TOptions m_options;
    TEventModel m_model;
    TEventEngine m_engine;
    std::unique_ptr<TEventLog> m_log;
    TRestartWatch m_restarts;
    TReachabilityWatch m_reachability;
    TLinkQualityWatch m_links;
    TTrapEvents m_traps;
    TOperationEvents m_operations;
    TLinkWatchPoller m_poller;
    QPointer<THostList> m_hosts;
    QHash<QString, THostRef> m_known; // every identified row of this run, by address
    QList<QMetaObject::Connection> m_hostConnections;
    bool m_loading = false;
    std::unique_ptr<QThread> m_loader;
};
