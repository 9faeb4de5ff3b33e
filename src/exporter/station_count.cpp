/*
 * Counts the rows of one table column with GetNextRequests that each ask from several points at
 * once. NextRequest builds the OIDs from m_from and m_asked. Take reads the answer: it counts each
 * new largest row index and moves m_from on, halves the request after tooBig, or sets up one
 * shorter last round after noSuchName. The caller alternates NextRequest and Take until Done(),
 * and each answer must belong to the latest request.
 */
#include "exporter/station_count.h"

#include <algorithm>

// The clamp keeps every request at one point or more, even for a zero or negative argument; the
// first request asks all of them.
TStationCount::TStationCount(QString column, int points)
    : m_column(std::move(column)), m_prefix(m_column + u'.'), m_points(std::max(1, points)),
      m_asked(m_points) {}

QStringList TStationCount::NextRequest() const {
    QStringList oids;
    if (m_done)
        return oids;
    for (int i = 0; i < m_asked; ++i) {
        const quint64 point = static_cast<quint64>(m_from) + static_cast<quint64>(i);
        // Point 0 is the bare column, whose GetNext answers the first row; m_from 7 with m_asked 3
        // asks column.7, column.8 and column.9.
        oids << (point == 0 ? m_column : m_prefix + QString::number(point));
    }
    return oids;
}

quint32 TStationCount::RowOf(const QString& oid) const {
    if (!oid.startsWith(m_prefix))
        return 0;
    const QStringView rest = QStringView(oid).mid(m_prefix.size());
    // Ten digits can exceed 32 bits (9999999999), hence the 64-bit accumulator and the check at
    // the end; index 0 doubles as "no row".
    if (rest.isEmpty() || rest.size() > 10)
        return 0;
    quint64 index = 0;
    for (const QChar c : rest) {
        if (c < u'0' || c > u'9')
            return 0; // not a single index: not a row of this table
        index = index * 10 + static_cast<quint64>(c.unicode() - u'0');
    }
    return index > 0xFFFFFFFFull ? 0 : static_cast<quint32>(index);
}

void TStationCount::Take(const TSnmpMessage& answer) {
    if (m_done)
        return;
    ++m_requests;
    if (answer.ErrorStatus == errNoSuchName) {
        // The MIB ends at point ErrorIndex: only the points before it have answers.
        const int before = answer.ErrorIndex - 1;
        // ErrorIndex 3 gives before = 2: the next request asks only the first two points and is
        // the last one.
        if (before < 1 || before >= m_asked || m_lastRound) {
            End();
            return;
        }
        m_asked = before;
        m_lastRound = true;
        return;
    }
    if (answer.ErrorStatus == errTooBig && m_asked > 1 && !m_lastRound) {
        // Lowering m_points as well keeps later rounds small; once a single point is too big, the
        // tooBig falls through to failure.
        m_points = m_asked = std::max(1, m_asked / 2);
        return;
    }
    if (answer.ErrorStatus != errNoError) {
        m_failed = true;
        m_errorStatus = answer.ErrorStatus;
        End();
        return;
    }
    // Fewer variables than points asked leaves lastInColumn false, so the count ends after this
    // answer.
    const int answered = std::min<int>(m_asked, static_cast<int>(answer.Variables.size()));
    bool lastInColumn = answered == m_asked;
    for (int i = 0; i < answered; ++i) {
        const quint64 point = static_cast<quint64>(m_from) + static_cast<quint64>(i);
        const quint32 row = RowOf(answer.Variables[static_cast<size_t>(i)].Oid);
        if (row == 0 || row <= point) {
            // Out of the column (the table ended after this point), or an agent that does
            // not move on: the count ends here.
            lastInColumn = false;
            break;
        }
        // Overlapping points can answer the same row; only indexes beyond the largest so far are
        // counted, so each row counts once.
        if (row > m_last) {
            m_last = row;
            if (++m_rows >= kMaxRows) {
                End();
                return;
            }
        }
    }
    // Going on needs the last point still inside the column and a larger index than the round
    // started from.
    if (!lastInColumn || m_lastRound || m_requests >= kMaxRequests || m_last <= m_from) {
        End();
        return;
    }
    m_from = m_last;
    m_asked = m_points;
}
