/*
 * Plots counters of a TCounterHistory against time. Rebuild makes one value axis per unit and one
 * line per chosen counter, scales the axes from the whole history, and appends the samples
 * averaged into time buckets. Sync is called as the history grows: it appends only samples newer
 * than the last one shown, drops points older than the oldest sample held and rescales, and falls
 * back to Rebuild when the history no longer continues what is shown. While the chart is hidden,
 * work is recorded in m_dirty and m_behind and done in showEvent. Points are stored divided by
 * their axis's scale factor, and the accessors multiply them back.
 */
#include "gui/monitor/rate_chart.h"

#include "core/monitor/monitor_texts.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLabel>
#include <QLegend>
#include <QLineSeries>
#include <QResizeEvent>
#include <QTextDocument>
#include <QValueAxis>

#include <algorithm>

TRateChart::TRateChart(const TCounterHistory& history, QWidget* parent)
    : QChartView(parent), m_history(history) {
    // The view's own chart: setChart() would hand its first chart back to us, to delete.
    QChart* chart = this->chart();
    chart->setAnimationOptions(QChart::NoAnimation);
    // The chart's own legend puts its entries in one row and cuts their names short; ours
    // wraps between entries, under the chart.
    chart->legend()->hide();
    chart->setMargins(QMargins(4, 4, 4, 4));
    m_legend = new QLabel(this);
    m_legend->setObjectName(QStringLiteral("lbLegend"));
    m_legend->setTextFormat(Qt::RichText);
    m_legend->setWordWrap(true);
    m_legend->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_legend->setContentsMargins(6, 2, 6, 4);
    setRenderHint(QPainter::Antialiasing, false);
    // One time axis is shared by every series. It is attached to each new series in AddSegment and
    // is never rebuilt.
    m_timeAxis = new QDateTimeAxis();
    m_timeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    // Two ticks are only a starting point; UpdateTimeTicks adjusts the count once the plot has a
    // width.
    m_timeAxis->setTickCount(2);
    chart->addAxis(m_timeAxis, Qt::AlignBottom);
    // As many time labels as the plot's width holds. Queued: a tick count changed while the
    // chart lays itself out leaves the time axis without its labels.
    connect(
        chart, &QChart::plotAreaChanged, this, [this] { UpdateTimeTicks(); }, Qt::QueuedConnection);
    setMinimumSize(200, 150);
}

TRateChart::~TRateChart() = default;

// Takes indices into the history's counters. When the chart is hidden, the work is only marked
// dirty and showEvent rebuilds later. Rebuild skips indices that are out of range.
void TRateChart::SetCounters(const QList<int>& counters) {
    m_counters = counters;
    m_dirty = true;
    if (isVisible())
        Rebuild();
}

// Reads the time of counter 0, so every counter is taken to share the same sample times. Callers
// check that the history has counters and samples before calling.
qint64 TRateChart::SampleTime(int sample) const {
    return m_history.Point(0, sample).Time;
}

qint64 TRateChart::SinceMs() const {
    // An empty history, or one with no counters, gives 0.
    if (m_history.SampleCount() == 0 || m_history.CounterCount() == 0)
        return 0;
    return SampleTime(0);
}

// Rounds the span up to a whole number of widest buckets. A span of up to kBucketMs * kMaxPoints
// gives kBucketMs, one ms more gives 2 * kBucketMs, and a zero or negative span still gives 1
// step.
qint64 TRateChart::BucketMsFor(qint64 spanMs) {
    const qint64 widest = kBucketMs * kMaxPoints;
    const qint64 steps = std::max<qint64>(1, (spanMs + widest - 1) / widest);
    return kBucketMs * steps;
}

qint64 TRateChart::TimeAxisMin() const {
    return m_timeAxis->min().toMSecsSinceEpoch();
}

qint64 TRateChart::TimeAxisMax() const {
    return m_timeAxis->max().toMSecsSinceEpoch();
}

int TRateChart::TimeTickCount() const {
    return m_timeAxis->tickCount();
}

// Returns false when a rate counter has no rate for this sample, and the caller then places no
// point. segmentStart is set even in that case, so a break still splits the line. x is the sample
// time in ms, and y is divided by the axis factor.
bool TRateChart::ValueAt(const TLine& line, int sample, QPointF& point, bool& segmentStart) const {
    const TCounterPoint p = m_history.Point(line.Counter, sample);
    segmentStart = p.SegmentStart;
    const TAxis& axis = m_axes[line.AxisIndex];
    double value;
    // Gauge counters are plotted as QualityPercent of their raw value. All other counters are
    // plotted by their rate.
    if (m_history.Counters()[line.Counter].Kind == TCounterKind::Gauge)
        value = QualityPercent(static_cast<int>(p.Value));
    else if (p.Rate)
        value = *p.Rate;
    else
        return false;
    point = QPointF(static_cast<qreal>(p.Time), value / axis.Scale.Factor);
    return true;
}

// The chart owns each series once it is added. The name is the counter's legend when it has one
// and its name otherwise. The first piece keeps the chart's automatic colour, and UpdateLegend and
// LegendName read that first piece.
QLineSeries* TRateChart::AddSegment(TLine& line) {
    auto* series = new QLineSeries();
    const TCounterInfo& info = m_history.Counters()[line.Counter];
    series->setName(info.Legend.isEmpty() ? info.Name : info.Legend);
    chart()->addSeries(series);
    series->attachAxis(m_timeAxis);
    series->attachAxis(m_axes[line.AxisIndex].Axis);
    if (line.Segments.isEmpty()) {
        line.Segments << series;
        return series;
    }
    // A further piece of the same line: its colour.
    series->setColor(line.Segments.first()->color());
    line.Segments << series;
    return series;
}

void TRateChart::Rebuild() {
    ++m_rebuilds;
    m_dirty = false;
    m_behind = false;
    // removeAllSeries also deletes the series. Axes removed with removeAxis are handed back, which
    // is why they are deleted here.
    chart()->removeAllSeries();
    for (const TAxis& axis : m_axes) {
        chart()->removeAxis(axis.Axis);
        delete axis.Axis;
    }
    m_axes.clear();
    m_lines.clear();

    // Counters that share a unit share one axis. The first axis goes on the left and every later
    // axis on the right.
    for (int counter : m_counters) {
        if (counter < 0 || counter >= m_history.CounterCount())
            continue;
        const TCounterUnit unit = m_history.Counters()[counter].Unit;
        int axisIndex = -1;
        for (int a = 0; a < m_axes.size(); ++a)
            if (m_axes[a].Unit == unit)
                axisIndex = a;
        if (axisIndex < 0) {
            // An axis starts with the scale for 0 and is rescaled below once the rates are known.
            TAxis axis{unit, new QValueAxis(), RateAxisScale(0, unit)};
            axis.Axis->setLabelFormat(QStringLiteral("%.4g"));
            // Labels at multiples of the scale's step, from 0; the top above the last one
            // is the room left above the lines.
            axis.Axis->setTickType(QValueAxis::TicksDynamic);
            axis.Axis->setTickAnchor(0);
            ApplyScale(axis, axis.Scale);
            chart()->addAxis(axis.Axis, m_axes.isEmpty() ? Qt::AlignLeft : Qt::AlignRight);
            axisIndex = static_cast<int>(m_axes.size());
            m_axes << axis;
        }
        TLine line;
        line.Counter = counter;
        line.AxisIndex = axisIndex;
        m_lines << line;
    }
    for (TLine& line : m_lines)
        AddSegment(line);
    UpdateLegend();

    const int count = m_history.SampleCount();
    if (count == 0 || m_history.CounterCount() == 0) {
        // A negative m_lastTime makes the next Sync with samples rebuild. The time axis spans now
        // to now, which UpdateAxes widens to kMinSpanMs.
        m_lastTime = -1;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        UpdateAxes(now, now);
        return;
    }
    const qint64 latest = SampleTime(count - 1);
    const qint64 oldest = SampleTime(0);
    m_bucketMs = BucketMsFor(latest - oldest);
    const int first = 0;
    // The scale first, from the rates of the period, so the points are placed once.
    for (int a = 0; a < m_axes.size(); ++a) {
        double maxRate = 0;
        for (const TLine& line : m_lines) {
            if (line.AxisIndex != a)
                continue;
            for (int s = first; s < count; ++s) {
                QPointF point;
                bool start;
                if (ValueAt(line, s, point, start))
                    maxRate = std::max(maxRate, point.y() * m_axes[a].Scale.Factor);
            }
        }
        m_axes[a].Scale = RateAxisScale(maxRate, m_axes[a].Unit);
    }
    AppendSamples(first, count);
    UpdateAxes(oldest, latest);
}

// Within each line, samples that fall in the same bucket (time / m_bucketMs) merge into one point,
// placed at the latest sample's time with their mean value. For example, values 4 and then 6 in
// one bucket leave a single point of 5. Bucket, Sum and Count live in the line, so a bucket can go
// on growing across Sync calls.
void TRateChart::AppendSamples(int first, int end) {
    for (TLine& line : m_lines) {
        const double factor = m_axes[line.AxisIndex].Scale.Factor;
        QList<QPointF> pending; // new points of the newest piece
        for (int s = first; s < end; ++s) {
            QPointF point;
            bool start = false;
            const bool has = ValueAt(line, s, point, start);
            // A segment start opens a new piece only when the current piece already has points.
            // This means a break on the very first sample leaves no empty series behind. Pending
            // points are appended to the old piece first, and the bucket is reset so the new
            // piece's first point is not merged into it.
            if (start && (line.Segments.last()->count() > 0 || !pending.isEmpty())) {
                line.Segments.last()->append(pending);
                pending.clear();
                AddSegment(line);
                line.Bucket = -1;
            }
            if (!has)
                continue;
            const qint64 bucket = static_cast<qint64>(point.x()) / m_bucketMs;
            const double value = point.y() * factor;
            if (bucket != line.Bucket) {
                line.Bucket = bucket;
                line.Sum = value;
                line.Count = 1;
                pending << point;
                continue;
            }
            line.Sum += value;
            ++line.Count;
            const QPointF mean(point.x(), line.Sum / line.Count / factor);
            // When the bucket began in an earlier call, its point is already in the series, so the
            // series' last point is replaced instead.
            if (!pending.isEmpty())
                pending.last() = mean;
            else if (QLineSeries* segment = line.Segments.last(); segment->count() > 0)
                segment->replace(segment->count() - 1, mean);
        }
        if (!pending.isEmpty())
            line.Segments.last()->append(pending);
    }
    if (end > 0)
        m_lastTime = SampleTime(end - 1);
}

// Expects x to rise within and across pieces. Pieces that lie wholly before the cutoff are removed
// and deleted. The last piece is kept even if it empties, because UpdateLegend, LineOf's callers
// and AddSegment all read Segments.first() or Segments.last().
void TRateChart::DropBefore(qint64 cutoff) {
    for (TLine& line : m_lines) {
        while (!line.Segments.isEmpty()) {
            QLineSeries* segment = line.Segments.first();
            int n = 0;
            while (n < segment->count() && segment->at(n).x() < cutoff)
                ++n;
            if (n == segment->count() && line.Segments.size() > 1) {
                chart()->removeSeries(segment);
                delete segment;
                line.Segments.removeFirst();
                continue;
            }
            if (n > 0)
                segment->removePoints(0, n);
            break;
        }
    }
}

// Sets the axis to run from 0 to Max with a label every Step, and records the scale so that later
// calls can compare against it.
void TRateChart::ApplyScale(TAxis& axis, const TAxisScale& scale) {
    axis.Axis->setRange(0, scale.Max);
    axis.Axis->setTickInterval(scale.Step);
    axis.Axis->setTitleText(scale.Title);
    axis.Scale = scale;
}

void TRateChart::UpdateLegend() {
    // One entry per line: its colour and its name, kept together (non-breaking spaces);
    // lines break only between entries.
    QStringList entries;
    for (const TLine& line : m_lines) {
        const QLineSeries* first = line.Segments.first();
        // The name is HTML-escaped, so characters such as < and & show literally in the rich-text
        // label.
        entries << QStringLiteral("<span style=\"color:%1\">&#9632;</span>&nbsp;%2")
                       .arg(first->color().name(), first->name().toHtmlEscaped().replace(
                                                       QLatin1Char(' '), QStringLiteral("&nbsp;")));
    }
    m_legend->setText(entries.join(QStringLiteral(" &nbsp; ")));
    m_legend->setVisible(!entries.isEmpty());
    PlaceLegend();
}

// The legend's height for the full inner width becomes the viewport's bottom margin, which shrinks
// the chart so the label fits below it. For example, with an inner height of 200 and a 30 px
// legend, the label fills the bottom 30 px. A hidden legend takes no room.
void TRateChart::PlaceLegend() {
    const QRect inside =
        rect().marginsRemoved(QMargins(frameWidth(), frameWidth(), frameWidth(), frameWidth()));
    const int height = m_legend->isVisibleTo(this) ? m_legend->heightForWidth(inside.width()) : 0;
    setViewportMargins(0, 0, 0, std::max(0, height));
    m_legend->setGeometry(inside.left(), inside.bottom() + 1 - height, inside.width(), height);
    chart()->resize(viewport()->size());
    setSceneRect(chart()->geometry());
}

void TRateChart::resizeEvent(QResizeEvent* event) {
    // Runs before the base handler, so the viewport margins already hold the legend's new height.
    PlaceLegend();
    QChartView::resizeEvent(event);
    // The view sizes its chart to the whole widget; the chart belongs above the legend.
    chart()->resize(viewport()->size());
    setSceneRect(chart()->geometry());
}

void TRateChart::UpdateTimeTicks() {
    // One label per ~90 px of plot ("hh:mm:ss" with room between), 2 to 7 of them.
    const qreal plot = chart()->plotArea().width();
    const int width = plot > 0 ? static_cast<int>(plot) : std::max(0, this->width() - 120);
    // For example, a 400 px plot gives 400 / 90 + 1 = 5 ticks, a 100 px plot gives 2, and 700 px
    // would give 8 but is clamped to 7. Before the first layout the plot has no width, so the
    // widget's width less 120 is used instead.
    const int ticks = std::clamp(width / 90 + 1, 2, 7);
    if (m_timeAxis->tickCount() != ticks)
        m_timeAxis->setTickCount(ticks);
}

void TRateChart::UpdateAxes(qint64 oldest, qint64 latest) {
    // From the oldest sample held; a short period grows to the right of a fixed start.
    m_timeAxis->setRange(QDateTime::fromMSecsSinceEpoch(oldest),
                         QDateTime::fromMSecsSinceEpoch(std::max(latest, oldest + kMinSpanMs)));
    UpdateTimeTicks();
    for (int a = 0; a < m_axes.size(); ++a) {
        TAxis& axis = m_axes[a];
        double maxShown = 0;
        for (const TLine& line : m_lines)
            if (line.AxisIndex == a)
                for (const QLineSeries* segment : line.Segments)
                    for (const QPointF& point : segment->points())
                        maxShown = std::max(maxShown, point.y());
        // The largest stored y is multiplied back to real units before a new scale is chosen, so
        // axes can shrink as well as grow.
        const TAxisScale scale = RateAxisScale(maxShown * axis.Scale.Factor, axis.Unit);
        if (scale.Factor != axis.Scale.Factor) {
            // Another multiple of the unit: the points of this axis are placed anew.
            const double ratio = axis.Scale.Factor / scale.Factor;
            for (const TLine& line : m_lines) {
                if (line.AxisIndex != a)
                    continue;
                for (QLineSeries* segment : line.Segments) {
                    QList<QPointF> points = segment->points();
                    for (QPointF& point : points)
                        point.setY(point.y() * ratio);
                    segment->replace(points);
                }
            }
        }
        // The scale is also applied again when the axis's own maximum differs from the scale.
        if (scale.Max != axis.Scale.Max || scale.Factor != axis.Scale.Factor ||
            scale.Step != axis.Scale.Step || axis.Axis->max() != scale.Max)
            ApplyScale(axis, scale);
        axis.Scale = scale;
    }
}

void TRateChart::Sync() {
    // A hidden chart only notes that it is behind, and showEvent catches up.
    if (!isVisible()) {
        m_behind = true;
        return;
    }
    if (m_dirty) {
        Rebuild();
        return;
    }
    m_behind = false;
    const int count = m_history.SampleCount();
    if (count == 0 || m_history.CounterCount() == 0)
        return;
    const qint64 latest = SampleTime(count - 1);
    if (latest == m_lastTime)
        return;
    const qint64 oldest = SampleTime(0);
    // A history that lost what we showed (cleared, or everything shown has left it), or a
    // period that needs wider buckets: start afresh.
    if (m_lastTime < 0 || latest < m_lastTime || oldest > m_lastTime ||
        BucketMsFor(latest - oldest) != m_bucketMs) {
        Rebuild();
        return;
    }
    // Walks back from the end past every sample newer than the last one shown. For example, with
    // times 10, 20, 30, 40 and m_lastTime 20, first becomes 2 and the samples at 30 and 40 are
    // appended. Sample times must rise for this to hold.
    int first = count;
    while (first > 0 && SampleTime(first - 1) > m_lastTime)
        --first;
    AppendSamples(first, count);
    // Points are dropped after appending, so a bucket still open from the last call is merged
    // before anything older than the history is trimmed.
    DropBefore(oldest);
    UpdateAxes(oldest, latest);
}

void TRateChart::showEvent(QShowEvent* event) {
    QChartView::showEvent(event);
    if (m_dirty)
        Rebuild();
    else if (m_behind)
        Sync();
}

// The returned pointer points into m_lines and does not survive the next Rebuild. When a counter
// was listed twice, only its first line is found.
const TRateChart::TLine* TRateChart::LineOf(int counter) const {
    for (const TLine& line : m_lines)
        if (line.Counter == counter)
            return &line;
    return nullptr;
}

// Joins every piece of the line in order and multiplies y by the axis factor, giving rates in the
// counter's own unit.
QList<QPointF> TRateChart::LinePoints(int counter) const {
    QList<QPointF> points;
    const TLine* line = LineOf(counter);
    if (!line)
        return points;
    const double factor = m_axes[line->AxisIndex].Scale.Factor;
    for (const QLineSeries* segment : line->Segments)
        for (const QPointF& point : segment->points())
            points << QPointF(point.x(), point.y() * factor);
    return points;
}

int TRateChart::SegmentCount(int counter) const {
    const TLine* line = LineOf(counter);
    return line ? static_cast<int>(line->Segments.size()) : 0;
}

QString TRateChart::AxisTitle(int counter) const {
    const TLine* line = LineOf(counter);
    return line ? m_axes[line->AxisIndex].Scale.Title : QString();
}

double TRateChart::AxisMax(int counter) const {
    const TLine* line = LineOf(counter);
    return line ? m_axes[line->AxisIndex].Axis->max() : 0;
}

double TRateChart::AxisStep(int counter) const {
    const TLine* line = LineOf(counter);
    return line ? m_axes[line->AxisIndex].Axis->tickInterval() : 0;
}

QString TRateChart::LegendName(int counter) const {
    const TLine* line = LineOf(counter);
    return line ? line->Segments.first()->name() : QString();
}

// Strips the markup through a QTextDocument and turns non-breaking spaces back into plain ones.
QString TRateChart::LegendText() const {
    QTextDocument document;
    document.setHtml(m_legend->text());
    return document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' '));
}
