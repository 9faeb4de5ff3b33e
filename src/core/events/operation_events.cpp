/*
 * Turns configuration stores and firmware upgrade results into raised events, and mutes hosts
 * around the operations that cause them. Begin mutes a list of hosts under a fresh token until the
 * longest operation time and remembers the list. End either releases that token or mutes the same
 * hosts again under it for a grace period. Each event carries the current time as Detail. Firmware
 * results are mapped to event kinds on the engine's thread only.
 */
#include "core/events/operation_events.h"

#include "core/events/event_engine.h"
#include "core/firmware/firmware_upgrade.h"

#include <QPointer>
#include <QThread>

quint64 TOperationEvents::Begin(const QStringList& hosts) {
    TEventMutes& mutes = m_engine.Mutes();
    const quint64 token = mutes.NewToken();
    // The bound means an operation that never calls End stops muting after six hours at the
    // latest.
    const qint64 until = m_engine.Now() + kLongestOperationMs;
    for (const QString& host : hosts)
        mutes.Mute(host, until, token);
    m_hosts.insert(token, hosts);
    return token;
}

void TOperationEvents::End(quint64 token, qint64 graceMs) {
    TEventMutes& mutes = m_engine.Mutes();
    // take removes the token's entry, so a second End with the same token finds no hosts; with a
    // grace it then mutes nothing.
    const QStringList hosts = m_hosts.take(token);
    if (graceMs <= 0) {
        mutes.Release(token);
        return;
    }
    const qint64 until = m_engine.Now() + graceMs;
    // The grace mute reuses the operation's own token, so the hosts stay under one mute rather
    // than gaining a second.
    for (const QString& host : hosts)
        mutes.Mute(host, until, token);
}

void TOperationEvents::ConfigStored(const THostRef& host, const QStringList& pages) {
    TEventInput input;
    input.Kind = TEventKind::ConfigStored;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    input.Text =
        pages.isEmpty()
            ? QStringLiteral("Configuration stored")
            : QStringLiteral("Configuration stored: %1").arg(pages.join(QStringLiteral(", ")));
    input.Detail = QString::number(m_engine.Now()); // each store is a row of its own
    m_engine.Raise(input);
}

void TOperationEvents::ConfigFailed(const THostRef& host, const QString& text) {
    TEventInput input;
    input.Kind = TEventKind::ConfigFailed;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    input.Text = QStringLiteral("Configuration store failed: %1").arg(text);
    input.Detail = QString::number(m_engine.Now());
    m_engine.Raise(input);
}

void TOperationEvents::FirmwareDone(const THostRef& host, const THostUpgradeResult& result) {
    // The queued lambda captures host and result by value, because the caller's objects may be
    // gone by the time it runs.
    if (QThread::currentThread() == m_engine.thread()) {
        RaiseFirmware(host, result);
        return;
    }
    // From an upgrade's worker: raised on the engine's thread (nothing when it is gone).
    QMetaObject::invokeMethod(
        &m_engine, [this, host, result] { RaiseFirmware(host, result); }, Qt::QueuedConnection);
}

void TOperationEvents::RaiseFirmware(const THostRef& host, const THostUpgradeResult& result) {
    TEventInput input;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    input.Detail = QString::number(m_engine.Now());
    // The suffix is dropped only when both versions are empty; with one empty it still prints,
    // e.g. " ( -> 2.1)".
    const QString versions =
        result.VersionBefore.isEmpty() && result.VersionAfter.isEmpty()
            ? QString()
            : QStringLiteral(" (%1 -> %2)").arg(result.VersionBefore, result.VersionAfter);
    switch (result.State) {
    case THostUpgradeState::Upgraded:
        // An upgrade counts as verified only when a version was read after the restart.
        if (!result.VersionAfter.isEmpty()) {
            input.Kind = TEventKind::FirmwareUpgraded;
            input.Text = QStringLiteral("Firmware upgraded and verified%1").arg(versions);
        } else {
            // Sent without verification: nobody saw the device come back with it.
            input.Kind = TEventKind::FirmwareNotVerified;
            input.Text = QStringLiteral("Firmware sent (%1 bytes), not verified: the device's "
                                        "version after its restart was not read")
                             .arg(result.Bytes);
        }
        break;
    case THostUpgradeState::NotVerified:
        input.Kind = TEventKind::FirmwareNotVerified;
        input.Text = QStringLiteral("Firmware sent, not verified: %1").arg(result.Message);
        break;
    case THostUpgradeState::Failed:
        input.Kind = TEventKind::FirmwareFailed;
        input.Text = QStringLiteral("Firmware upgrade failed: %1").arg(result.Message);
        break;
    case THostUpgradeState::Cancelled:
        // Cut off during its transfer: the device may hold part of an image.
        input.Kind = TEventKind::FirmwareFailed;
        input.Text = QStringLiteral("Firmware upgrade cancelled: %1").arg(result.Message);
        break;
    // Returning before Raise leaves no record of a host that the upgrade never touched.
    case THostUpgradeState::NotTried:
        return;
    }
    m_engine.Raise(input);
}
