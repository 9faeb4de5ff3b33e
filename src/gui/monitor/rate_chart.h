#pragma once
// A chart of some counters of a TCounterHistory over the last ten minutes: the rate per second
// of each counter (the level in percent for a gauge), one line per counter, with a value
// axis per unit (packets/s on one side, bytes/s on the other) that scales itself.
//
// Painting stays cheap: a line holds at most one point per kBucketMs (the mean of the samples
// that fell into it, 300 points over the period), so a chart costs the same at any poll
// interval; each new sample appends or updates one point per line and drops the points that
// left the period; the lines are rebuilt only when the counters shown change or the axis
// moves to another multiple of its unit. A hidden chart (another tab, a minimised window)
// does nothing but note that it is behind, and catches up when it is shown again. A device
// restart starts a new piece of line (no line across the gap).

#include "core/monitor/counter_history.h"
#include "gui/monitor/chart_scale.h"

#include <QChartView>
#include <QList>
#include <QPointF>

class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

class TRateChart : public QChartView {
    Q_OBJECT
public:
    static constexpr qint64 kSpanMs = 10 * 60 * 1000;
    static constexpr qint64 kBucketMs = 2000;

    explicit TRateChart(const TCounterHistory& history, QWidget* parent = nullptr);
    ~TRateChart() override;

    // Shows the lines of these counters (indexes into the history's counters).
    void SetCounters(const QList<int>& counters);
    const QList<int>& Counters() const { return m_counters; }
    // Takes the samples the history gained since the last call.
    void Sync();

    // The start of the period shown (ms since the epoch): what an export of the chart covers.
    // 0 before the first sample.
    qint64 SinceMs() const;
    // The points of a counter's line, per second (percent for a gauge), oldest first, over all
    // its pieces; empty when the counter is not shown. A point stands at the newest sample of
    // its kBucketMs and shows the mean of that bucket's samples.
    QList<QPointF> LinePoints(int counter) const;
    // The pieces of a counter's line (1 unless the device restarted in the period).
    int SegmentCount(int counter) const;
    // The title of the value axis of a counter's line ("kbytes/s"); empty when not shown.
    QString AxisTitle(int counter) const;
    // How often the lines were built from the whole history (tests of the incremental path).
    int RebuildCount() const { return m_rebuilds; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct TAxis {
        TCounterUnit Unit;
        QValueAxis* Axis = nullptr;
        TAxisScale Scale;
    };
    struct TLine {
        int Counter = 0;
        int AxisIndex = 0;
        QList<QLineSeries*> Segments;
        // The bucket of the line's newest point and the sum and count of its samples (per
        // second, unscaled): a sample of the same bucket updates that point.
        qint64 Bucket = -1;
        double Sum = 0;
        int Count = 0;
    };

    void Rebuild();
    // The shown value of sample `sample` of `line`'s counter; false when it has none (no
    // rate at a segment start).
    bool ValueAt(const TLine& line, int sample, QPointF& point, bool& segmentStart) const;
    QLineSeries* AddSegment(TLine& line);
    void AppendSamples(int first, int end);
    void DropBefore(qint64 cutoff);
    void UpdateAxes(qint64 latest);
    qint64 SampleTime(int sample) const;
    const TLine* LineOf(int counter) const;

    const TCounterHistory& m_history;
    QList<int> m_counters;
    QList<TLine> m_lines;
    QList<TAxis> m_axes;
    QDateTimeAxis* m_timeAxis;
    qint64 m_lastTime = -1; // time of the newest sample taken, -1 none
    bool m_behind = false;  // samples arrived while hidden
    bool m_dirty = true;    // the lines must be built anew
    int m_rebuilds = 0;
};
