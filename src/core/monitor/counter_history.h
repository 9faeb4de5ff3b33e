#pragma once
// The recent history of a device's counters, for the monitor's charts and the command-line
// monitor: samples timestamped with the device's own up-time, rates per second, 32-bit
// counter wrap, device restarts, and a bounded ring of the last hour.
//
// Time. Every sample carries the device's sysUpTime (hundredths of a second), read in the
// same request as the values, so a late answer or a busy window does not distort a rate.
// On the time axis a sample sits at its segment's anchor plus the up-time since that anchor;
// the anchor is the host clock at the first sample of the segment.
//
// Rates. Between two samples of one segment a counter's rate is its increase divided by the
// up-time between them. A counter whose value is lower than before has wrapped once at 2^32:
// its increase is value + 2^32 - previous (two wraps within one poll interval cannot be told
// from one).
//
// Restarts. A sample begins a new segment (no rate, no line across the gap) when
//   - the up-time went back (compared as 32-bit serial numbers, so the up-time's own wrap
//     after 497 days continues the segment), or
//   - the up-time went forward by more than twice the host's elapsed time plus a minute
//     (an up-time that restarted high, or jumped), or
//   - a counter went back: its increase read as a signed 32-bit number is negative. A wrap
//     would have to move the counter forward by more than half its range (2^31) within one
//     poll interval, which no device of this family reaches (2^31 bytes in 60 s is 35 MB/s);
//     so a counter that fell was reset, as on a restart.
// A sample with the same up-time as the previous one is a repeated answer and is not kept.
// A poll that was stopped and started again calls Interrupt(): its next sample also begins a
// new segment, so no line and no rate span the time nothing was read.
//
// Gauges (link quality, signal strength) keep their values and have no rate; they go up and
// down freely and only the up-time decides their segments.

#include <QList>
#include <QString>
#include <optional>
#include <vector>

enum class TCounterKind : uint8_t { Counter, Gauge };
enum class TCounterUnit : uint8_t { Bytes, Packets, Level };

// "bytes/s", "packets/s"; a level has no unit ("").
QString CounterUnitText(TCounterUnit unit);

struct TCounterInfo {
    QString Name;  // "Total bytes of Tx Frames"
    QString Group; // "Ethernet/Transmission"
    QString Oid;   // as polled
    TCounterKind Kind = TCounterKind::Counter;
    TCounterUnit Unit = TCounterUnit::Packets;
    // Short, and unique within the counter's root ("Tx unicast frames"): what a chart's
    // legend shows. Empty: the Name.
    QString Legend;
    // "Ethernet/Transmission/Total bytes of Tx Frames": unique where names repeat.
    QString Path() const { return Group + QLatin1Char('/') + Name; }
};

struct TCounterPoint {
    qint64 Time = 0;    // ms since the epoch (UTC)
    quint32 UpTime = 0; // the device's up-time in hundredths of a second
    quint32 Value = 0;
    bool SegmentStart = false;
    // Per second; none at a segment's start, for the oldest sample kept and for gauges.
    std::optional<double> Rate;
};

struct TCounterSeries {
    int Counter = 0;
    QList<TCounterPoint> Points;
};

enum class TSampleOutcome {
    First,     // the first sample
    Continued, // rates against the previous sample
    Restarted, // a new segment: the device restarted (or its counters were reset)
    Resumed,   // a new segment after Interrupt(): the poll was stopped meanwhile
    Repeated,  // the same up-time again: not kept
};

// ISO-8601 in UTC with milliseconds: 2026-12-16T10:00:01.250Z.
QString HistoryTimeText(qint64 msSinceEpoch);

class TCounterHistory {
public:
    static constexpr qint64 kKeepMs = 3600 * 1000;

    // `pollIntervalMs` (kept within 1000..60000) sizes the ring: an hour of samples.
    TCounterHistory(const QList<TCounterInfo>& counters, int pollIntervalMs);

    const QList<TCounterInfo>& Counters() const { return m_counters; }
    int CounterCount() const { return static_cast<int>(m_counters.size()); }
    // The counter with this Path(), -1 when none.
    int IndexOfPath(const QString& path) const;
    // The counters under a path: "" all, "Ethernet", "Ethernet/Transmission", or one
    // counter's Path().
    QList<int> CountersOf(const QString& path) const;

    // A new poll interval resizes the ring; the newest samples stay.
    void SetPollInterval(int pollIntervalMs);
    int Capacity() const { return m_capacity; }
    int SampleCount() const { return m_count; }
    void Clear();
    // The samples stop here: the next one starts a new segment (see above).
    void Interrupt() { m_interrupted = true; }

    // One answer: the device's up-time, one value per counter in the order of Counters(),
    // and the host clock (ms since the epoch) when it arrived. Throws EError when the number
    // of values differs from the number of counters.
    TSampleOutcome AddSample(quint32 upTime, const QList<quint32>& values, qint64 hostMs);

    // Sample `sample` (0 the oldest kept) of a counter.
    TCounterPoint Point(int counter, int sample) const;
    // The newest sample of a counter; SampleCount() must be above 0.
    TCounterPoint Latest(int counter) const { return Point(counter, m_count - 1); }
    // The samples of a counter whose Time is at least `sinceMs`, oldest first.
    QList<TCounterPoint> Series(int counter, qint64 sinceMs = 0) const;
    // The series of every counter under `path` (see CountersOf).
    QList<TCounterSeries> GroupSeries(const QString& path, qint64 sinceMs = 0) const;

    // What a chart of these counters shows since `sinceMs`, as CSV: a header line
    // "time,counter,value,rate", then one line per sample and counter, oldest first; the
    // counter by its Path(), the rate empty where there is none. Lines end with CRLF.
    QString Csv(const QList<int>& counters, qint64 sinceMs = 0) const;

private:
    struct TSampleRow {
        qint64 Time = 0;
        qint64 HostMs = 0;
        quint32 UpTime = 0;
        bool SegmentStart = false;
    };
    int Slot(int sample) const { return (m_first + sample) % m_capacity; }
    quint32 ValueAt(int sample, int counter) const;
    bool CountersFell(const QList<quint32>& values) const;
    void DropOldest();

    QList<TCounterInfo> m_counters;
    int m_capacity = 0;
    int m_first = 0;
    int m_count = 0;
    std::vector<TSampleRow> m_rows; // m_capacity rows
    std::vector<quint32> m_values;  // m_capacity * counter count, row by row
    qint64 m_anchorTime = 0;
    quint32 m_anchorUpTime = 0;
    bool m_interrupted = false;
};
