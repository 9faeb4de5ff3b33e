// Counting the station table's rows with GetNextRequests of many points: dense and sparse
// rows, an empty table, the end of the MIB, agents that repeat themselves or find it too big.

#include "exporter/station_count.h"

#include <gtest/gtest.h>

#include <set>

namespace {

const QString kColumn = QStringLiteral("1.3.6.1.4.1.6923.1.2.4.1.2");
const QString kNextColumn = QStringLiteral("1.3.6.1.4.1.6923.1.2.4.1.3.1");

// An agent whose station column holds `rows`; after the column comes another column, or
// (endOfMib) nothing at all.
struct TTableAgent {
    std::set<quint32> Rows;
    bool EndOfMib = false;
    int MaxPoints = 1000; // more points than this: tooBig
    int Requests = 0;

    TSnmpMessage Answer(const QStringList& oids) {
        ++Requests;
        TSnmpMessage answer;
        answer.PduType = pduGetResponse;
        if (oids.size() > MaxPoints) {
            answer.ErrorStatus = errTooBig;
            return answer;
        }
        for (int i = 0; i < oids.size(); ++i) {
            const QString& oid = oids[i];
            const quint32 point = oid == kColumn ? 0 : oid.mid(kColumn.size() + 1).toUInt();
            const auto next = Rows.upper_bound(point);
            if (next != Rows.end()) {
                answer.Variables.push_back(
                    TSnmpVariable::Bytes(kColumn + u'.' + QString::number(*next), "mac"));
            } else if (EndOfMib) {
                answer.ErrorStatus = errNoSuchName;
                answer.ErrorIndex = i + 1;
                answer.Variables.clear();
                return answer;
            } else {
                answer.Variables.push_back(TSnmpVariable::Text(kNextColumn, snmpInteger, "1"));
            }
        }
        return answer;
    }
};

int Count(TTableAgent& agent, int points = TStationCount::kPoints, bool* failed = nullptr) {
    TStationCount count(kColumn, points);
    for (int guard = 0; !count.Done() && guard < 1000; ++guard)
        count.Take(agent.Answer(count.NextRequest()));
    EXPECT_TRUE(count.Done());
    EXPECT_TRUE(count.NextRequest().isEmpty());
    if (failed)
        *failed = count.Failed();
    return count.Rows();
}

std::set<quint32> Range(quint32 first, quint32 last) {
    std::set<quint32> rows;
    for (quint32 r = first; r <= last; ++r)
        rows.insert(r);
    return rows;
}

TEST(StationCount, CountsInOneRequestPerBatchOfPoints) {
    const struct {
        std::set<quint32> rows;
        bool endOfMib;
        int requests;
    } cases[] = {
        {{}, false, 1},
        {{1, 2, 3}, false, 1},
        {{1, 2, 7}, false, 1},    // sparse within the first points
        {Range(1, 15), false, 1}, // the last point still answers a row... of the next?
        {Range(1, 16), false, 2}, // the last point's row: one more request
        {Range(1, 40), false, 3},
        {{5, 1000, 100000}, false, 3}, // far apart: each found from the one before
        {{}, true, 1},
        {{1, 2, 3}, true, 2}, // the MIB ends after row 3: the points before, once more
        {Range(1, 20), true, 3},
    };
    for (const auto& c : cases) {
        TTableAgent agent{c.rows, c.endOfMib};
        bool failed = true;
        EXPECT_EQ(Count(agent, TStationCount::kPoints, &failed), static_cast<int>(c.rows.size()))
            << c.rows.size() << " rows, end of MIB " << c.endOfMib;
        EXPECT_FALSE(failed);
        EXPECT_EQ(agent.Requests, c.requests)
            << c.rows.size() << " rows, end of MIB " << c.endOfMib;
    }
}

TEST(StationCount, HalvesThePointsWhenTheAnswerIsTooBig) {
    TTableAgent agent{Range(1, 10), false, 4};
    EXPECT_EQ(Count(agent), 10);
    // 16 -> 8 -> 4 points refused, then 4 points per request.
    EXPECT_LE(agent.Requests, 3 + 4);
}

TEST(StationCount, FirstRequestAsksTheColumnThenRowsAfterTheLargestFound) {
    TStationCount count(kColumn, 3);
    EXPECT_EQ(count.NextRequest(), QStringList({kColumn, kColumn + QStringLiteral(".1"),
                                                kColumn + QStringLiteral(".2")}));
    TSnmpMessage answer;
    for (const char* row : {".4", ".9", ".9"})
        answer.Variables.push_back(TSnmpVariable::Bytes(kColumn + QLatin1String(row), "m"));
    count.Take(answer);
    EXPECT_EQ(count.Rows(), 2);
    EXPECT_EQ(count.NextRequest(),
              QStringList({kColumn + QStringLiteral(".9"), kColumn + QStringLiteral(".10"),
                           kColumn + QStringLiteral(".11")}));
}

TEST(StationCount, StopsAtAnAgentThatDoesNotMoveOnOrFails) {
    {
        // Every point answered with row 1 again: counted once, then the walk stops.
        TStationCount count(kColumn, 4);
        TSnmpMessage same;
        for (int i = 0; i < 4; ++i)
            same.Variables.push_back(TSnmpVariable::Bytes(kColumn + QStringLiteral(".1"), "m"));
        count.Take(same);
        EXPECT_TRUE(count.Done());
        EXPECT_EQ(count.Rows(), 1);
    }
    {
        // An index that is no single number is not a row of this column.
        TStationCount count(kColumn, 2);
        TSnmpMessage odd;
        odd.Variables.push_back(TSnmpVariable::Bytes(kColumn + QStringLiteral(".1.5"), "m"));
        odd.Variables.push_back(TSnmpVariable::Bytes(kColumn + QStringLiteral(".2"), "m"));
        count.Take(odd);
        EXPECT_TRUE(count.Done());
        EXPECT_EQ(count.Rows(), 0);
    }
    {
        TStationCount count(kColumn);
        TSnmpMessage error;
        error.ErrorStatus = errGenErr;
        count.Take(error);
        EXPECT_TRUE(count.Done());
        EXPECT_TRUE(count.Failed());
        EXPECT_EQ(count.ErrorStatus(), errGenErr);
    }
}

} // namespace
