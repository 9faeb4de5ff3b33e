/*
 * Builds the event model, engine, log and sources as one object and routes input to them.
 * Hosts-table signals go to the reachability watch, traps to the trap source, and monitor answers
 * to the restart and link watches. The background poller feeds those watches directly. The members
 * are constructed in declaration order: the engine is built on the model and each source on the
 * engine. The log is read on a worker thread whose result comes back through the event queue, and
 * WaitForLog settles it before destruction. Identified hosts are remembered by address so later
 * events can still name them after the hosts table is gone.
 */
#include "core/events/event_station.h"

#include "core/hosts/host_list.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

// No hosts table is attached yet, so LookUp finds nothing and SetRules starts no background reads;
// they begin with AttachHosts's Refresh.
TEventStation::TEventStation(const TEventRules& rules, TOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_engine(m_model), m_restarts(m_engine),
      m_reachability(m_engine, m_restarts), m_links(m_engine), m_traps(m_engine),
      m_operations(m_engine), m_poller(m_links, m_restarts) {
    m_model.SetMaxRows(m_options.MaxRows);
    if (!m_options.LogPath.isEmpty()) {
        m_log = std::make_unique<TEventLog>(m_options.LogPath);
        m_engine.SetLog(m_log.get());
    }
    m_poller.LookUp = [this](const QString& address) { return LookUp(address); };
    SetRules(rules);
}

TEventStation::~TEventStation() {
    // The loader thread is ended and its queued result taken while all members still exist; then
    // the hosts table's connections are dropped.
    WaitForLog();
    AttachHosts(nullptr);
}

void TEventStation::SetRules(const TEventRules& rules) {
    m_engine.SetRules(rules);
    // The interval is converted to milliseconds (30 s gives 30000); the poller restarts all its
    // reads when the interval or time-out changed.
    m_poller.SetHosts(rules.WatchHosts, rules.WatchIntervalSeconds * 1000, m_options.PollTimeoutMs);
}

void TEventStation::SetPollTimeout(int ms) {
    m_options.PollTimeoutMs = ms;
    const TEventRules& rules = Rules();
    m_poller.SetHosts(rules.WatchHosts, rules.WatchIntervalSeconds * 1000, ms);
}

void TEventStation::LoadLog() {
    // m_loading stops a second load while one runs; without a log there is nothing to read.
    if (!m_log || m_loading)
        return;
    m_loading = true;
    // What is in the files now; lines this run appends meanwhile are not read back.
    const TEventLog::TSnapshot snapshot = m_log->Snapshot();
    // Rotation stays held until LoadDone or WaitForLog releases it.
    m_log->HoldRotation(true);
    const int maxRows = m_options.MaxRows;
    const qint64 now = m_engine.Now();
    // The station waits for the loader before it goes (WaitForLog), so `this` outlives it.
    m_loader.reset(QThread::create([snapshot, maxRows, now, this] {
        TEventLogContents contents = TEventLog::Load(snapshot, maxRows, now);
        // The contents go back to the station's thread as a queued call, so LoadDone and the
        // engine run there, never on the worker.
        QMetaObject::invokeMethod(
            this, [this, contents = std::move(contents)] { LoadDone(contents); },
            Qt::QueuedConnection);
    }));
    m_loader->start();
}

// Returns when WaitForLog has already settled the load. The wait here only lets the finished
// thread return before it is destroyed; then the events go to the engine and LogLoaded carries the
// unreadable lines.
void TEventStation::LoadDone(const TEventLogContents& contents) {
    if (!m_loading)
        return;
    m_loading = false;
    if (m_loader) {
        m_loader->wait();
        m_loader.reset();
    }
    m_log->HoldRotation(false);
    m_engine.TakeLoaded(contents);
    emit LogLoaded(contents.Problems);
}

void TEventStation::WaitForLog() {
    if (!m_loader)
        return;
    m_loader->wait();
    // The loader's result waits in the event queue: take it now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    // Still loading after the queued call was delivered means LoadDone did not take it; the load
    // is dropped, its events never reach the model, and rotation is released.
    if (m_loading) {
        m_loading = false;
        m_loader.reset();
        if (m_log)
            m_log->HoldRotation(false);
    }
}

// Connections to the previous table are cut first; a null argument only detaches. m_hosts is a
// QPointer, so a table destroyed while attached reads as null.
void TEventStation::AttachHosts(THostList* hosts) {
    for (const QMetaObject::Connection& connection : std::as_const(m_hostConnections))
        disconnect(connection);
    m_hostConnections.clear();
    m_hosts = hosts;
    if (!hosts)
        return;
    m_hostConnections << connect(hosts, &THostList::RowPolled, this, &TEventStation::RowPolled)
                      << connect(hosts, &THostList::HostsDiscovered, this,
                                 &TEventStation::HostsDiscovered);
    // The new table may identify watched hosts that had no read so far.
    m_poller.Refresh();
}

std::optional<THostRef> TEventStation::LookUp(const QString& address) const {
    if (!m_hosts)
        return std::nullopt;
    const THostRow* row = m_hosts->Model().FindRow(address);
    if (!row)
        return std::nullopt;
    return THostRef{address, row->Device.DeviceName, row->Device.ProductType};
}

// Falls back to m_known for a host a previous table identified, else to the bare address with no
// name and product type 0.
THostRef TEventStation::HostRef(const QString& address) const {
    if (const std::optional<THostRef> entry = LookUp(address))
        return *entry;
    return m_known.value(address, THostRef{address, QString(), 0});
}

// Only rows with a non-zero product type are remembered. With no answer, the row's current status
// tells reachability whether the host is resetting; with an answer, the status before the poll
// does. A watched host whose read is not running gets Refresh, so it starts once the table
// identifies it.
void TEventStation::RowPolled(const THostRow* row, const TMibArray* mibs, quint8 statusBefore) {
    const THostRef host{row->Device.Address, row->Device.DeviceName, row->Device.ProductType};
    if (host.ProductType != 0)
        m_known.insert(host.Address, host);
    if (!mibs) {
        m_reachability.Missed(host, row->Device.Status == hsOnReset);
        return;
    }
    m_reachability.Answered(host, *mibs, statusBefore == hsOnReset);
    if (Watched(host.Address) && !m_poller.Polling(host.Address))
        m_poller.Refresh();
}

void TEventStation::HostsDiscovered(const QList<THostRow*>& rows) {
    for (const THostRow* row : rows)
        m_reachability.Discovered(
            {row->Device.Address, row->Device.DeviceName, row->Device.ProductType});
}

void TEventStation::TrapReceived(const QString& agent, const TTrapClass& trap,
                                 const QString& description) {
    // The table decides whether the sender is known; a closed view's rows still name it.
    const std::optional<THostRef> listed = LookUp(agent);
    // With a table attached, its verdict stands even for an unlisted sender; only without one does
    // a remembered host name the trap, still passed as not known to a table.
    const bool tableKnown = !m_hosts.isNull();
    if (!listed && !tableKnown && m_known.contains(agent)) {
        m_traps.Received(agent, trap, description, m_known.value(agent), false);
        return;
    }
    m_traps.Received(agent, trap, description, listed, tableKnown);
}

void TEventStation::MonitorPolled(const QString& host, const TMibArray& mibs) {
    const THostRef ref = HostRef(host);
    if (const std::optional<quint32> ticks = UpTimeOf(mibs))
        m_restarts.SeeUpTime(ref, *ticks);
    if (const std::optional<uint32_t> quality = CommQualityOf(mibs))
        m_links.Seen(ref, *quality);
}

bool TEventStation::Watched(const QString& host) const {
    return Rules().WatchHosts.contains(host);
}

// Adds a host only once and removes every copy; when the rules end up unchanged nothing is applied
// or signalled, so repeated marks cause no save.
void TEventStation::SetWatched(const QStringList& hosts, bool watch) {
    TEventRules rules = Rules();
    for (const QString& host : hosts) {
        if (watch && !rules.WatchHosts.contains(host))
            rules.WatchHosts << host;
        else if (!watch)
            rules.WatchHosts.removeAll(host);
    }
    if (rules == Rules())
        return;
    SetRules(rules);
    emit RulesChanged();
}

// Zero or negative minutes lift the mute. For example, 90 minutes at engine time T mutes until T +
// 5,400,000 ms.
void TEventStation::MuteHosts(const QStringList& hosts, int minutes) {
    const qint64 until = m_engine.Now() + qint64(minutes) * 60 * 1000;
    for (const QString& host : hosts) {
        if (minutes > 0)
            m_engine.MuteHost(host, until);
        else
            m_engine.UnmuteHost(host);
    }
}
