#pragma once
// Counting the rows of the station table in as few GetNextRequests as its answers allow.
//
// A walk asks one row per request. Here one GetNextRequest asks from several points at once:
// the column itself and the column followed by .p+1 ... .p+n-1, where p is the largest row
// index found so far (0 at first). Each point answers the next row after it, so every row
// up to the last point's answer is found, dense or sparse, in one round trip per n rows; the
// count goes on from the largest index found while the last point's answer is still in the
// column.
//
// The walk's stopping rules are snmpwalk's: an answer outside the column ends the table, an
// index that does not grow past its point ends it (an agent that repeats itself), and a v1
// noSuchName means the MIB ended at that point: the points before it are asked once more and
// the count ends there. An agent that finds the request too big gets half as many points.
// Bounded in rows and requests.

#include "core/snmp/snmp_message.h"

#include <QString>
#include <QStringList>
#include <cstdint>

class TStationCount {
public:
    static constexpr int kPoints = 16;
    static constexpr int kMaxRows = 4096;
    static constexpr int kMaxRequests = 512;

    // `column`: the table column's OID without row index.
    explicit TStationCount(QString column, int points = kPoints);

    // The OIDs of the next GetNextRequest (empty once done).
    QStringList NextRequest() const;
    // The answer to the last NextRequest().
    void Take(const TSnmpMessage& answer);

    bool Done() const { return m_done; }
    // Points per request as the agent takes them (fewer after a tooBig).
    int Points() const { return m_points; }
    // The rows found (the whole table once Done() and not Failed()).
    int Rows() const { return m_rows; }
    // The agent answered with an error other than the end of its MIB: no count.
    bool Failed() const { return m_failed; }
    int ErrorStatus() const { return m_errorStatus; }

private:
    // The row index of `oid` within the column, 0 when it is not a row of it.
    quint32 RowOf(const QString& oid) const;
    void End() { m_done = true; }

    QString m_column;
    QString m_prefix; // column + "."
    int m_points;
    int m_asked;        // points in the next request
    quint32 m_from = 0; // p: the largest index found so far
    quint32 m_last = 0; // largest index counted
    int m_rows = 0;
    int m_requests = 0;
    bool m_lastRound = false; // after a noSuchName: this request is the last
    bool m_done = false;
    bool m_failed = false;
    int m_errorStatus = 0;
};
