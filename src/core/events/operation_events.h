#pragma once
// Operations as events, so the record shows who changed what when: configuration stores and
// firmware upgrades. The windows that run them (the configuration dialogs, the upgrade window,
// later the fleet upgrade) call this small API:
//
//   const quint64 token = operations.Begin({address});   // the host is muted while it works
//   ... operations.ConfigStored(host, pages) / ConfigFailed(host, text) / FirmwareDone(...)
//   operations.End(token, TOperationEvents::kRestartGraceMs);   // muted a while longer: the
//                                                              // device restarts
//
// Mutes keep the events of the operation's expected restarts from notifying; the events are
// still kept. FirmwareDone may be called on any thread (an upgrade's workers call back there);
// the rest on the engine's thread.

#include "core/events/event_sources.h"

#include <QHash>
#include <QStringList>

class TEventEngine;
struct THostUpgradeResult;

class TOperationEvents {
public:
    // How long a host stays muted after its operation ended with a restart to come: a device
    // takes 30 to 60 s to restart; the hosts view then polls it again.
    static constexpr qint64 kRestartGraceMs = 3 * 60 * 1000;
    // While an operation runs its hosts are muted this long at most (an abandoned one ends).
    static constexpr qint64 kLongestOperationMs = 6 * 60 * 60 * 1000;

    explicit TOperationEvents(TEventEngine& engine) : m_engine(engine) {}

    // Mutes the hosts while the operation runs; the token ends it.
    quint64 Begin(const QStringList& hosts);
    // The hosts stay muted for `graceMs` more (0: not at all).
    void End(quint64 token, qint64 graceMs = 0);

    // `pages`: the captions of the pages that were written.
    void ConfigStored(const THostRef& host, const QStringList& pages);
    // The store failed; `text` says where (and what had been written before).
    void ConfigFailed(const THostRef& host, const QString& text);
    // One host of a firmware upgrade is done: upgraded and verified, upgraded but not verified
    // (no verification asked for, or none within the time), or failed.
    void FirmwareDone(const THostRef& host, const THostUpgradeResult& result);

private:
    void RaiseFirmware(const THostRef& host, const THostUpgradeResult& result);

    TEventEngine& m_engine;
    QHash<quint64, QStringList> m_hosts; // token -> hosts
};
