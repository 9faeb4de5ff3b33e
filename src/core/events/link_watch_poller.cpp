/*
 * Keeps one repeating SNMP read per watched host that the hosts table identifies as a product with
 * a watched link. Each answer's link quality goes to the link watch and its up-time to the restart
 * watch. The poll engine is created on first need. SetHosts replaces the list and finishes the
 * reads of dropped hosts, and Refresh starts reads for listed hosts that have none yet. A host not
 * yet in the table is retried on every Refresh.
 */
#include "core/events/link_watch_poller.h"

#include "core/events/link_quality_watch.h"
#include "core/events/restart_watch.h"
#include "core/poll/poll_engine.h"

TLinkWatchPoller::TLinkWatchPoller(TLinkQualityWatch& links, TRestartWatch& restarts,
                                   QObject* parent)
    : QObject(parent), m_links(links), m_restarts(restarts) {}

TLinkWatchPoller::~TLinkWatchPoller() {
    StopAll();
}

// Clearing the map lets the next Refresh start every listed host's read afresh.
void TLinkWatchPoller::StopAll() {
    if (m_engine)
        m_engine->FinishAll();
    m_polls.clear();
}

void TLinkWatchPoller::SetHosts(const QStringList& hosts, int intervalMs, int timeoutMs) {
    if (intervalMs != m_intervalMs || timeoutMs != m_timeoutMs)
        StopAll(); // running polls keep their interval: start them afresh
    m_intervalMs = intervalMs;
    m_timeoutMs = timeoutMs;
    m_hosts = hosts;
    const QSet<QString> wanted(hosts.begin(), hosts.end());
    // A read whose host is no longer listed is finished and its entry erased; the erase returns
    // the next position.
    for (auto it = m_polls.begin(); it != m_polls.end();) {
        if (wanted.contains(it.key())) {
            ++it;
            continue;
        }
        TMibPoll* poll = it.value();
        m_engine->Finish(poll);
        it = m_polls.erase(it);
    }
    Refresh();
}

void TLinkWatchPoller::Refresh() {
    for (const QString& host : std::as_const(m_hosts)) {
        if (m_polls.contains(host))
            continue;
        const std::optional<THostRef> entry = LookUp ? LookUp(host) : std::nullopt;
        // A host without an entry, or whose product has no watched link, gets no read now and
        // stays listed for a later Refresh.
        if (!entry || !HasWatchedLink(entry->ProductType))
            continue;
        if (!m_engine)
            m_engine = std::make_unique<TPollEngine>();
        const uint8_t productType = entry->ProductType;
        // The product type is fixed when the read starts; the name is looked up again on each
        // answer, falling back to the address alone.
        TPollEvent answered = [this, productType](THostInfo& info, TMibArray& mibs, bool& settled) {
            settled = true; // one read per interval
            THostRef ref{info.Host, QString(), productType};
            if (LookUp)
                if (const std::optional<THostRef> now = LookUp(info.Host))
                    ref = *now;
            if (const std::optional<uint32_t> quality = CommQualityOf(mibs))
                m_links.Seen(ref, *quality);
            if (const std::optional<quint32> ticks = UpTimeOf(mibs))
                m_restarts.SeeUpTime(ref, *ticks);
        };
        // The read uses the interval and time-out last given to SetHosts.
        m_polls.insert(host, m_engine->Start(THostInfo::ForWindow(host), LinkWatchMibs(productType),
                                             answered, {}, m_intervalMs, m_timeoutMs));
    }
}
