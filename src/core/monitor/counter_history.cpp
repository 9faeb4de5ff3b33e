/*
 * Keeps a bounded history of counter samples in a ring: m_rows holds one row of times per sample,
 * and m_values holds the values of all counters for that sample side by side. AddSample classes
 * each sample as first, repeated, continued, resumed or restarted. Samples that continue a segment
 * are timed by the device up-time from the segment's anchor, so their spacing follows the device
 * clock. Point derives rates within a segment, and Series, GroupSeries and Csv read samples back
 * from a given time.
 */
#include "core/monitor/counter_history.h"

#include "core/common/error.h"
#include "core/snmp/mib.h"

#include <QDateTime>

#include <algorithm>

namespace {

// Up-time counts hundredths of a second, so each tick is 10 ms.
constexpr qint64 kTickMs = 10;
// How far the up-time may run ahead of the host clock before the sample counts as a restart.
constexpr qint64 kUpTimeLeadMs = 60 * 1000;

// A field holding a comma, quote or line break is quoted and its quotes are doubled, so a"b
// becomes "a""b".
QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

int CapacityFor(int pollIntervalMs) {
    // There is one slot per poll interval across kKeepMs, plus one so both ends of the span fit;
    // the interval first passes through Clamp with bounds 1000 and 60000.
    return static_cast<int>(TCounterHistory::kKeepMs / Clamp(1000, pollIntervalMs, 60000)) + 1;
}

} // namespace

QString CounterUnitText(TCounterUnit unit) {
    switch (unit) {
    case TCounterUnit::Bytes:
        return QStringLiteral("bytes/s");
    case TCounterUnit::Packets:
        return QStringLiteral("packets/s");
    case TCounterUnit::Level:
        break;
    }
    return {};
}

QString HistoryTimeText(qint64 msSinceEpoch) {
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch, Qt::UTC).toString(Qt::ISODateWithMs);
}

TCounterHistory::TCounterHistory(const QList<TCounterInfo>& counters, int pollIntervalMs)
    : m_counters(counters) {
    m_capacity = CapacityFor(pollIntervalMs);
    m_rows.resize(static_cast<size_t>(m_capacity));
    m_values.resize(static_cast<size_t>(m_capacity) * static_cast<size_t>(m_counters.size()));
}

int TCounterHistory::IndexOfPath(const QString& path) const {
    for (int i = 0; i < m_counters.size(); ++i)
        if (m_counters[i].Path() == path)
            return i;
    return -1;
}

QList<int> TCounterHistory::CountersOf(const QString& path) const {
    QList<int> counters;
    const QString prefix = path + QLatin1Char('/');
    for (int i = 0; i < m_counters.size(); ++i) {
        const QString own = m_counters[i].Path();
        if (path.isEmpty() || own == path || own.startsWith(prefix))
            counters << i;
    }
    return counters;
}

void TCounterHistory::SetPollInterval(int pollIntervalMs) {
    const int capacity = CapacityFor(pollIntervalMs);
    if (capacity == m_capacity)
        return;
    // The newest samples that fit are kept and copied from slot 0 on: with 100 samples and a new
    // capacity of 61, samples 39 to 99 become slots 0 to 60.
    const int keep = std::min(m_count, capacity);
    const size_t n = static_cast<size_t>(m_counters.size());
    std::vector<TSampleRow> rows(static_cast<size_t>(capacity));
    std::vector<quint32> values(static_cast<size_t>(capacity) * n);
    for (int i = 0; i < keep; ++i) {
        const int from = Slot(m_count - keep + i);
        rows[static_cast<size_t>(i)] = m_rows[static_cast<size_t>(from)];
        std::copy_n(m_values.begin() + static_cast<std::ptrdiff_t>(from * n), n,
                    values.begin() + static_cast<std::ptrdiff_t>(i * n));
    }
    m_rows = std::move(rows);
    m_values = std::move(values);
    m_capacity = capacity;
    m_first = 0;
    m_count = keep;
}

void TCounterHistory::Clear() {
    // Storage and capacity stay as they are; only the ring's start, its length and the interrupted
    // mark are reset.
    m_first = 0;
    m_count = 0;
    m_interrupted = false;
}

quint32 TCounterHistory::ValueAt(int sample, int counter) const {
    const size_t slot = static_cast<size_t>(Slot(sample));
    return m_values[slot * static_cast<size_t>(m_counters.size()) + static_cast<size_t>(counter)];
}

bool TCounterHistory::CountersFell(const QList<quint32>& values) const {
    for (int k = 0; k < m_counters.size(); ++k) {
        if (m_counters[k].Kind != TCounterKind::Counter)
            continue;
        // Reading the wrapping difference as signed tells a fall from a 32-bit wrap: last
        // 0xFFFFFFF0 and new 0x10 differ by 0x20, which is no fall.
        if (static_cast<qint32>(values[k] - ValueAt(m_count - 1, k)) < 0)
            return true;
    }
    return false;
}

void TCounterHistory::DropOldest() {
    m_first = (m_first + 1) % m_capacity;
    --m_count;
}

TSampleOutcome TCounterHistory::AddSample(quint32 upTime, const QList<quint32>& values,
                                          qint64 hostMs) {
    // A count mismatch throws before anything is stored.
    if (values.size() != m_counters.size())
        throw EError(QStringLiteral("%1 counter values for %2 counters")
                         .arg(values.size())
                         .arg(m_counters.size()));
    TSampleOutcome outcome = TSampleOutcome::First;
    TSampleRow row;
    row.HostMs = hostMs;
    row.UpTime = upTime;
    if (m_count > 0) {
        const TSampleRow& last = m_rows[static_cast<size_t>(Slot(m_count - 1))];
        const qint32 ticks = static_cast<qint32>(upTime - last.UpTime);
        // A sample with the same up-time as the last one stores nothing.
        if (ticks == 0)
            return TSampleOutcome::Repeated;
        // A host clock set back counts as no time passed.
        const qint64 hostElapsed = std::max<qint64>(0, hostMs - last.HostMs);
        // A restart is an up-time that went back, one that ran further than twice the host's
        // elapsed time plus a minute, or a counter that fell; after 5000 ms on the host the limit
        // is 70000 ms, or 7000 ticks.
        const bool restarted =
            ticks < 0 || ticks * kTickMs > 2 * hostElapsed + kUpTimeLeadMs || CountersFell(values);
        if (restarted || m_interrupted) {
            outcome = restarted ? TSampleOutcome::Restarted : TSampleOutcome::Resumed;
            // A new segment never starts before the end of the previous one.
            row.Time = std::max(hostMs, last.Time + 1);
        } else {
            outcome = TSampleOutcome::Continued;
            // The up-time difference from the segment's anchor is unsigned, so a wrap within the
            // segment still counts forward: anchor up-time 1000 at time T and up-time 1500 give T
            // + 5000 ms.
            row.Time = m_anchorTime + static_cast<qint64>(upTime - m_anchorUpTime) * kTickMs;
        }
    } else {
        row.Time = hostMs;
    }
    // A repeated sample has already returned above, so it leaves the interrupted mark set.
    m_interrupted = false;
    if (outcome != TSampleOutcome::Continued) {
        row.SegmentStart = true;
        m_anchorTime = row.Time;
        m_anchorUpTime = upTime;
    }

    // A full ring gives up its oldest sample so that the slot after the newest one is free.
    if (m_count == m_capacity)
        DropOldest();
    const int slot = Slot(m_count);
    m_rows[static_cast<size_t>(slot)] = row;
    std::copy(values.begin(), values.end(),
              m_values.begin() + static_cast<std::ptrdiff_t>(slot) * m_counters.size());
    ++m_count;
    // Keep the last hour even when answers come faster than the interval.
    while (m_count > 1 && m_rows[static_cast<size_t>(m_first)].Time < row.Time - kKeepMs)
        DropOldest();
    return outcome;
}

TCounterPoint TCounterHistory::Point(int counter, int sample) const {
    TCounterPoint point;
    if (!InRange(0, counter, CounterCount() - 1) || !InRange(0, sample, m_count - 1))
        return point;
    const TSampleRow& row = m_rows[static_cast<size_t>(Slot(sample))];
    point.Time = row.Time;
    point.UpTime = row.UpTime;
    point.Value = ValueAt(sample, counter);
    point.SegmentStart = row.SegmentStart;
    // Rates come only for counters and only from the second stored sample of a segment on. The
    // unsigned differences survive wraps, and multiplying by 100 turns the rate per tick into a
    // rate per second: 500 more over 200 ticks is 250 per second.
    if (sample > 0 && !row.SegmentStart && m_counters[counter].Kind == TCounterKind::Counter) {
        const TSampleRow& previous = m_rows[static_cast<size_t>(Slot(sample - 1))];
        const quint32 ticks = row.UpTime - previous.UpTime;
        const quint32 increase = point.Value - ValueAt(sample - 1, counter);
        point.Rate = static_cast<double>(increase) * 100.0 / static_cast<double>(ticks);
    }
    return point;
}

QList<TCounterPoint> TCounterHistory::Series(int counter, qint64 sinceMs) const {
    QList<TCounterPoint> points;
    for (int s = 0; s < m_count; ++s)
        if (m_rows[static_cast<size_t>(Slot(s))].Time >= sinceMs)
            points << Point(counter, s);
    return points;
}

QList<TCounterSeries> TCounterHistory::GroupSeries(const QString& path, qint64 sinceMs) const {
    QList<TCounterSeries> series;
    for (int counter : CountersOf(path))
        series << TCounterSeries{counter, Series(counter, sinceMs)};
    return series;
}

QString TCounterHistory::Csv(const QList<int>& counters, qint64 sinceMs) const {
    // Writes one CRLF-ended line per stored sample from sinceMs on and per valid counter index;
    // the rate field is empty when the point has none and has three decimals otherwise.
    QString csv = QStringLiteral("time,counter,value,rate\r\n");
    for (int s = 0; s < m_count; ++s) {
        if (m_rows[static_cast<size_t>(Slot(s))].Time < sinceMs)
            continue;
        for (int counter : counters) {
            if (!InRange(0, counter, CounterCount() - 1))
                continue;
            const TCounterPoint p = Point(counter, s);
            csv += HistoryTimeText(p.Time) + QLatin1Char(',') +
                   CsvField(m_counters[counter].Path()) + QLatin1Char(',') +
                   QString::number(p.Value) + QLatin1Char(',') +
                   (p.Rate ? QString::number(*p.Rate, 'f', 3) : QString()) + QStringLiteral("\r\n");
        }
    }
    return csv;
}
