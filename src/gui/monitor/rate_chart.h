#pragma once
// A chart of some counters of a TCounterHistory over every sample the history holds (up to its
// hour): the rate per second of each counter (the level in percent for a gauge), one line per
// counter named in the legend by its short name ("Tx unicast frames"), with a value axis per
// unit (packets/s on one side, bytes/s on the other) that scales itself and leaves room above
// the lines, and a time axis from the oldest sample held to the newest (at least
// kMinSpanMs, so a fresh poll starts at the left and grows to the right) labelled with times.
//
// Painting stays cheap: a line holds at most about kMaxPoints points, one per bucket of
// samples (the mean of the samples that fell into it). Buckets are kBucketMs wide up to ten
// minutes and widen in steps of kBucketMs as the period grows, so a chart costs the same at
// any poll interval and period. Each new sample appends or updates one point per line and
// drops the points that left the history; the lines are rebuilt only when the counters shown
// change, the buckets widen or the axis moves to another multiple of its unit. A hidden chart
// (another tab, a minimised window) does nothing but note that it is behind, and catches up
// when it is shown again. A new segment of the history (the device restarted, the poll was
// stopped and started again) starts a new piece of line: no line across the gap.

#include "core/monitor/counter_history.h"
#include "gui/monitor/chart_scale.h"

#include <QChartView>
#include <QList>
#include <QPointF>

class QDateTimeAxis;
class QLabel;
class QLineSeries;
class QValueAxis;

class TRateChart : public QChartView {
    Q_OBJECT
public:
    static constexpr qint64 kBucketMs = 2000;    // the narrowest bucket
    static constexpr int kMaxPoints = 300;       // per line, about
    static constexpr qint64 kMinSpanMs = 10'000; // the time axis spans at least this

    explicit TRateChart(const TCounterHistory& history, QWidget* parent = nullptr);
    ~TRateChart() override;

    // Shows the lines of these counters (indexes into the history's counters).
    void SetCounters(const QList<int>& counters);
    const QList<int>& Counters() const { return m_counters; }
    // Takes the samples the history gained since the last call.
    void Sync();

    // The start of the period shown (ms since the epoch): the oldest sample held, what an
    // export of the chart covers. 0 before the first sample.
    qint64 SinceMs() const;
    // The width of the buckets for a period of `spanMs`: kBucketMs up to kMaxPoints buckets,
    // then the next multiple of kBucketMs that keeps the period within kMaxPoints buckets.
    static qint64 BucketMsFor(qint64 spanMs);
    qint64 BucketMs() const { return m_bucketMs; }
    // The range of the time axis (ms since the epoch) and its number of labelled ticks.
    qint64 TimeAxisMin() const;
    qint64 TimeAxisMax() const;
    int TimeTickCount() const;
    // The range and tick interval of the value axis of a counter's line, in shown units
    // (see AxisTitle); 0 when not shown.
    double AxisMax(int counter) const;
    double AxisStep(int counter) const;
    // The name of a counter's line in the legend; empty when not shown.
    QString LegendName(int counter) const;
    // The legend under the chart as plain text: "\u25A0 Tx bytes   \u25A0 Tx unicast ...".
    QString LegendText() const;
    const QLabel* Legend() const { return m_legend; }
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
    void resizeEvent(QResizeEvent* event) override;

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
    void UpdateAxes(qint64 oldest, qint64 latest);
    void UpdateTimeTicks();
    void UpdateLegend();
    void PlaceLegend(); // under the chart, as high as its lines need
    void ApplyScale(TAxis& axis, const TAxisScale& scale);
    qint64 SampleTime(int sample) const;
    const TLine* LineOf(int counter) const;

    const TCounterHistory& m_history;
    QList<int> m_counters;
    QList<TLine> m_lines;
    QList<TAxis> m_axes;
    QDateTimeAxis* m_timeAxis;
    QLabel* m_legend;
    qint64 m_lastTime = -1; // time of the newest sample taken, -1 none
    qint64 m_bucketMs = kBucketMs;
    bool m_behind = false; // samples arrived while hidden
    bool m_dirty = true;   // the lines must be built anew
    int m_rebuilds = 0;
};
