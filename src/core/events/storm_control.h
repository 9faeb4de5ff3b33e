#pragma once
// Storm control without a clock of its own (times are passed in, in ms): identical events
// within a window collapse into the row that opened it, and new rows are rationed by a token
// bucket (RateLimit per second, the same number as a burst); what the bucket refuses is only
// counted.

#include <QHash>
#include <QString>
#include <cstdint>
#include <queue>
#include <vector>

class TStormControl {
public:
    void SetWindowMs(qint64 windowMs) { m_windowMs = windowMs; }
    qint64 WindowMs() const { return m_windowMs; }
    void SetRateLimit(int perSecond);
    int RateLimit() const { return m_rate; }

    // The open row of `key`, 0 when none (or its window has passed by `now`).
    quint64 OpenRow(const QString& key, qint64 now) const;
    // A new row may open at `now` (takes a token when it may).
    bool TakeToken(qint64 now);
    // A row opened for `key` at `now`; its window ends WindowMs later.
    void Opened(const QString& key, quint64 id, qint64 now);
    // The rows whose windows have ended by `now`, in the order they end; their keys are free.
    std::vector<quint64> Expire(qint64 now);
    // Every open row, oldest first; no key stays open.
    std::vector<quint64> CloseAll();
    int OpenCount() const { return static_cast<int>(m_open.size()); }
    // When the next window ends (ms), -1 when none is open.
    qint64 NextEnd() const;

private:
    struct TOpen {
        quint64 Id = 0;
        qint64 End = 0;
    };
    struct TEnd {
        qint64 End;
        quint64 Id;
        QString Key;
        bool operator>(const TEnd& other) const {
            return End != other.End ? End > other.End : Id > other.Id;
        }
    };
    void Refill(qint64 now);

    qint64 m_windowMs = 60000;
    int m_rate = 50;
    double m_tokens = 50;
    qint64 m_refilled = -1;
    QHash<QString, TOpen> m_open;
    std::priority_queue<TEnd, std::vector<TEnd>, std::greater<TEnd>> m_ends;
};
