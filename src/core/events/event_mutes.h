#pragma once
// Hosts whose events are kept but do not notify, each until a time. The operator's own mute
// of a host is one entry; an operation (a configuration dialog, a firmware upgrade) holds
// entries of its own under a token, so that ending it never cuts the operator's mute short.

#include <QHash>
#include <QList>
#include <QString>
#include <cstdint>

struct THostMute {
    QString Host;
    qint64 Until = 0; // ms since the epoch
};

class TEventMutes {
public:
    // The token of the operator's mutes; operations get their own from NewToken().
    static constexpr quint64 kOperator = 0;

    quint64 NewToken() { return ++m_lastToken; }

    // Muted until `until` under `token` (replaces that token's earlier entry for the host).
    void Mute(const QString& host, qint64 until, quint64 token = kOperator);
    // Ends the entry of `token` for the host (the operator's by default).
    void Unmute(const QString& host, quint64 token = kOperator);
    // Ends every entry of `token` (the end of an operation).
    void Release(quint64 token);
    bool IsMuted(const QString& host, qint64 now) const;
    // The end of the longest mute of the host still running at `now`, 0 when none.
    qint64 MutedUntil(const QString& host, qint64 now) const;
    // The hosts muted at `now` with the end of their longest mute, by address.
    QList<THostMute> Active(qint64 now) const;
    // Forgets entries that ended before `now`.
    void Prune(qint64 now);

private:
    struct TEntry {
        quint64 Token = 0;
        qint64 Until = 0;
    };
    QHash<QString, QList<TEntry>> m_entries;
    quint64 m_lastToken = kOperator;
};
