// The monitor's charts: rates from a history fed here (incremental updates, restarts, a
// hidden chart catching up, the period of the samples held with its time axis, the axis
// scale with room above the lines, the legend's names), and from the simulator with a known
// traffic rate, with the export of what a chart shows.

#include "core/monitor/monitor_polls.h"
#include "core/monitor/statistics_tree.h"
#include "gui/monitor/rate_chart.h"
#include "monitor_test_support.h"
#include "support/small_file_system.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeView>

using namespace MonitorTest;

namespace {

constexpr qint64 kStart = 1'800'000'000'000; // ms since the epoch

// Feeds a statistics history one sample every `stepMs` (by default one per point of a
// chart): counter 0 (bytes) grows by `bytes`, counter 1 (packets) by `packets` per second,
// the others stand still.
class TFeeder {
public:
    explicit TFeeder(TCounterHistory& history, qint64 stepMs = TRateChart::kBucketMs)
        : m_history(history), m_stepMs(stepMs) {}
    TSampleOutcome Next(quint32 bytes, quint32 packets) {
        m_values.resize(m_history.CounterCount());
        m_values[0] += static_cast<quint32>(bytes * m_stepMs / 1000);
        m_values[1] += static_cast<quint32>(packets * m_stepMs / 1000);
        m_upTime += static_cast<quint32>(m_stepMs / 10);
        m_hostMs += m_stepMs;
        return m_history.AddSample(m_upTime, m_values, m_hostMs);
    }
    // The device starts again: up-time and counters from (near) zero.
    TSampleOutcome Restart() {
        m_values.fill(0);
        m_upTime = 50;
        m_hostMs += m_stepMs;
        return m_history.AddSample(m_upTime, m_values, m_hostMs);
    }

private:
    TCounterHistory& m_history;
    qint64 m_stepMs;
    QList<quint32> m_values;
    quint32 m_upTime = 1000;
    qint64 m_hostMs = kStart;
};

// The time axis shows its labels: dark text under the plot, as drawn.
bool TimeLabelsShown(TRateChart& chart) {
    VantorelTest::Spin(50); // the chart lays itself out from the event loop
    const QImage image = chart.grab().toImage();
    const QRect plot = chart.chart()->plotArea().toRect().translated(chart.viewport()->pos());
    int dark = 0;
    for (int y = plot.bottom() + 3; y < std::min(image.height(), plot.bottom() + 24); ++y)
        for (int x = plot.left(); x <= plot.right() && x < image.width(); ++x)
            dark += QColor(image.pixel(x, y)).lightness() < 128;
    return dark > 20;
}

QList<double> Rates(const QList<QPointF>& points) {
    QList<double> rates;
    for (const QPointF& p : points)
        rates << p.y();
    return rates;
}

class RateChart : public ::testing::Test {
protected:
    RateChart() : m_history(StatisticsCounters(ptLX310), 1000), m_chart(m_history) {
        m_chart.resize(640, 400);
        m_chart.show();
    }
    TCounterHistory m_history;
    TRateChart m_chart;
};

class ChartsAgainstTheSimulator : public MonitorFixture {};

} // namespace

TEST_F(RateChart, NewSamplesAddOnePointPerLineWithoutRebuilding) {
    m_chart.SetCounters({0, 1});
    TFeeder feed(m_history);
    feed.Next(52000, 180);
    m_chart.Sync();
    feed.Next(52000, 180);
    m_chart.Sync();
    const int rebuilds = m_chart.RebuildCount();
    for (int i = 0; i < 20; ++i) {
        feed.Next(52000, 180);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.RebuildCount(), rebuilds);
    const QList<QPointF> bytes = m_chart.LinePoints(0);
    ASSERT_EQ(bytes.size(), 21); // the first sample has no rate
    for (double rate : Rates(bytes))
        EXPECT_DOUBLE_EQ(rate, 52000.0);
    for (double rate : Rates(m_chart.LinePoints(1)))
        EXPECT_DOUBLE_EQ(rate, 180.0);
    EXPECT_EQ(bytes.last().x(), static_cast<qreal>(m_history.Latest(0).Time));
    // One axis per unit, scaled to the rates.
    EXPECT_EQ(m_chart.AxisTitle(0), QStringLiteral("kbytes/s"));
    EXPECT_EQ(m_chart.AxisTitle(1), QStringLiteral("packets/s"));
    EXPECT_TRUE(m_chart.LinePoints(2).isEmpty());
    // A repeated answer adds nothing.
    EXPECT_EQ(m_history.AddSample(m_history.Latest(0).UpTime, QList<quint32>(24, 0), kStart),
              TSampleOutcome::Repeated);
    m_chart.Sync();
    EXPECT_EQ(m_chart.LinePoints(0).size(), 21);
}

TEST_F(RateChart, SamplesFasterThanAPointShareItsMean) {
    m_chart.SetCounters({0});
    // Four samples a point: the newest point is updated, not a new one added.
    TFeeder feed(m_history, TRateChart::kBucketMs / 4);
    feed.Next(1000, 1);
    m_chart.Sync();
    const quint32 rates[] = {1000, 1000, 1000, 2000, 2000, 2000, 2000, 4000};
    for (quint32 rate : rates) {
        feed.Next(rate, 1);
        m_chart.Sync();
    }
    // Rates at 1.0 and 1.5 s make the first point, 2.0 to 3.5 s the second, 4.0 and 4.5 s
    // the third (points cover 2 s each).
    const QList<QPointF> points = m_chart.LinePoints(0);
    ASSERT_EQ(points.size(), 3);
    EXPECT_DOUBLE_EQ(points[0].y(), 1000.0);
    EXPECT_DOUBLE_EQ(points[1].y(), (1000.0 + 3 * 2000.0) / 4);
    EXPECT_DOUBLE_EQ(points[2].y(), (2000.0 + 4000.0) / 2);
    EXPECT_EQ(points[2].x(), static_cast<qreal>(m_history.Latest(0).Time));
    // Built from scratch, the same points.
    m_chart.SetCounters({0});
    EXPECT_EQ(m_chart.LinePoints(0), points);
}

TEST_F(RateChart, ARestartStartsANewPieceOfLine) {
    m_chart.SetCounters({0});
    TFeeder feed(m_history);
    for (int i = 0; i < 4; ++i) {
        feed.Next(1000, 1);
        m_chart.Sync();
    }
    EXPECT_EQ(feed.Restart(), TSampleOutcome::Restarted);
    m_chart.Sync();
    // A new piece begins at the restart (no rate there), the first keeps its points.
    EXPECT_EQ(m_chart.SegmentCount(0), 2);
    EXPECT_EQ(m_chart.LinePoints(0).size(), 3);
    for (int i = 0; i < 3; ++i) {
        feed.Next(2000, 1);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.SegmentCount(0), 2);
    EXPECT_EQ(Rates(m_chart.LinePoints(0)), (QList<double>{1000, 1000, 1000, 2000, 2000, 2000}));
    // The same from scratch (a new selection) gives the same pieces.
    m_chart.SetCounters({0});
    EXPECT_EQ(m_chart.SegmentCount(0), 2);
    EXPECT_EQ(m_chart.LinePoints(0).size(), 6);
}

TEST_F(RateChart, AHiddenChartWaitsAndCatchesUpWhenShown) {
    m_chart.SetCounters({0});
    TFeeder feed(m_history);
    for (int i = 0; i < 3; ++i) {
        feed.Next(500, 1);
        m_chart.Sync();
    }
    const int rebuilds = m_chart.RebuildCount();
    m_chart.hide();
    for (int i = 0; i < 5; ++i) {
        feed.Next(700, 1);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.LinePoints(0).size(), 2);
    m_chart.show();
    EXPECT_EQ(Rates(m_chart.LinePoints(0)), (QList<double>{500, 500, 700, 700, 700, 700, 700}));
    EXPECT_EQ(m_chart.RebuildCount(), rebuilds);
}

TEST_F(RateChart, TheTimeAxisSpansTheSamplesHeldWithTimeLabels) {
    m_chart.SetCounters({0});
    TFeeder feed(m_history);
    feed.Next(1000, 1);
    m_chart.Sync();
    const qint64 first = m_history.Latest(0).Time;
    // A fresh poll starts at the left edge of a short axis and grows to the right.
    for (int i = 0; i < 3; ++i) {
        feed.Next(1000, 1);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.TimeAxisMin(), first);
    EXPECT_EQ(m_chart.TimeAxisMax(), first + TRateChart::kMinSpanMs);
    // Past that, from the oldest sample to the newest.
    for (int i = 0; i < 40; ++i) {
        feed.Next(1000, 1);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.TimeAxisMin(), first);
    EXPECT_EQ(m_chart.TimeAxisMax(), m_history.Latest(0).Time);
    EXPECT_EQ(m_chart.SinceMs(), first);
    // Labelled times, as many as the width holds.
    EXPECT_TRUE(TimeLabelsShown(m_chart));
    EXPECT_GE(m_chart.TimeTickCount(), 4);
    m_chart.resize(260, 300);
    QCoreApplication::processEvents();
    EXPECT_LE(m_chart.TimeTickCount(), 3);
    EXPECT_GE(m_chart.TimeTickCount(), 2);
}

TEST_F(RateChart, AnHourOfSamplesStaysInFewPointsAndTheAxisScales) {
    m_chart.SetCounters({0});
    TFeeder feed(m_history);
    const int samples = static_cast<int>(TCounterHistory::kKeepMs / TRateChart::kBucketMs) + 100;
    for (int i = 0; i < samples; ++i) {
        feed.Next(i < samples - 30 ? 400 : 5'000'000, 1);
        m_chart.Sync();
    }
    const QList<QPointF> points = m_chart.LinePoints(0);
    const qint64 latest = m_history.Latest(0).Time;
    ASSERT_FALSE(points.isEmpty());
    // The whole hour the history holds, in points of 12 s.
    EXPECT_EQ(m_chart.SinceMs(), m_history.Point(0, 0).Time);
    EXPECT_GE(m_chart.SinceMs(), latest - TCounterHistory::kKeepMs);
    EXPECT_LE(m_chart.SinceMs(), latest - TCounterHistory::kKeepMs + TRateChart::kBucketMs);
    EXPECT_EQ(m_chart.TimeAxisMin(), m_chart.SinceMs());
    EXPECT_EQ(m_chart.BucketMs(), 12'000);
    EXPECT_GE(points.first().x(), m_chart.SinceMs());
    EXPECT_LE(points.size(), TRateChart::kMaxPoints + 1);
    EXPECT_GE(points.size(), TRateChart::kMaxPoints - 1);
    // Wider buckets came in a few steps, each a rebuild; the rest was incremental.
    EXPECT_LE(m_chart.RebuildCount(), 8);
    // The axis moved to another multiple of its unit; the rates read the same.
    EXPECT_EQ(m_chart.AxisTitle(0), QStringLiteral("Mbytes/s"));
    EXPECT_NEAR(points.first().y(), 400.0, 1e-6);
    EXPECT_NEAR(points.last().y(), 5'000'000.0, 1e-3);
    // Room above the highest line: 5 Mbytes/s on an axis to 6.
    EXPECT_DOUBLE_EQ(m_chart.AxisMax(0), 6.0);
    EXPECT_DOUBLE_EQ(m_chart.AxisStep(0), 1.0);
    // Built from scratch, the same points.
    m_chart.SetCounters({0});
    EXPECT_EQ(m_chart.LinePoints(0), points);

    EXPECT_EQ(TRateChart::BucketMsFor(0), TRateChart::kBucketMs);
    EXPECT_EQ(TRateChart::BucketMsFor(600'000), TRateChart::kBucketMs);
    EXPECT_EQ(TRateChart::BucketMsFor(600'001), 2 * TRateChart::kBucketMs);
    EXPECT_EQ(TRateChart::BucketMsFor(3'600'000), 12'000);
}

TEST_F(RateChart, LinesAreNamedShortlyAndLeaveRoomAboveThem) {
    m_chart.SetCounters({0, 1, 5});
    TFeeder feed(m_history);
    for (int i = 0; i < 5; ++i) {
        feed.Next(200000, 180);
        m_chart.Sync();
    }
    EXPECT_EQ(m_chart.LegendName(0), QStringLiteral("Tx bytes"));
    EXPECT_EQ(m_chart.LegendName(1), QStringLiteral("Tx unicast frames"));
    EXPECT_EQ(m_chart.LegendName(5), QStringLiteral("Rx bytes"));
    EXPECT_EQ(m_chart.LegendName(2), QString());
    // The legend under the chart names every line in full, on as many rows as it needs.
    const QString legend = m_chart.LegendText();
    for (const char* name : {"Tx bytes", "Tx unicast frames", "Rx bytes"})
        EXPECT_TRUE(legend.contains(QLatin1String(name))) << legend.toStdString();
    const int oneRow = m_chart.Legend()->height();
    m_chart.resize(220, 400);
    QCoreApplication::processEvents();
    EXPECT_GT(m_chart.Legend()->height(), oneRow);
    EXPECT_GE(m_chart.Legend()->height(),
              m_chart.Legend()->heightForWidth(m_chart.Legend()->width()));
    // 200 kbytes/s on an axis to 250, labelled every 50; 180 packets/s on one to 200.
    EXPECT_DOUBLE_EQ(m_chart.AxisMax(0), 250.0);
    EXPECT_DOUBLE_EQ(m_chart.AxisStep(0), 50.0);
    EXPECT_DOUBLE_EQ(m_chart.AxisMax(1), 200.0);
    for (int counter : {0, 1})
        for (const QPointF& point : m_chart.LinePoints(counter))
            EXPECT_LT(point.y(), m_chart.AxisMax(counter) * (counter == 0 ? 1000 : 1) / 1.09);
}

TEST_F(RateChart, GaugesAreShownInPercent) {
    TCounterHistory quality(WirelessQualityCounters(), 1000);
    // Inside a window, as wide and low as on the monitor's Wireless State tab.
    QWidget window;
    window.resize(670, 270);
    TRateChart& chart = *new TRateChart(quality, &window);
    chart.resize(window.size());
    chart.SetCounters({0, 1});
    window.show();
    for (quint32 i = 0; i < 30; ++i) {
        quality.AddSample(200 * (i + 1), {7, 15}, kStart + TRateChart::kBucketMs * i);
        chart.Sync();
    }
    EXPECT_EQ(Rates(chart.LinePoints(0)), QList<double>(30, 47));
    EXPECT_EQ(Rates(chart.LinePoints(1)), QList<double>(30, 100));
    EXPECT_EQ(chart.AxisTitle(0), QStringLiteral("%"));
    EXPECT_TRUE(TimeLabelsShown(chart));
    // 100 % stays clear of the frame.
    EXPECT_GT(chart.AxisMax(1), 100.0);
    EXPECT_EQ(chart.LegendName(1), QStringLiteral("Signal strength"));
}

TEST_F(ChartsAgainstTheSimulator, RatesMatchTheTrafficAndTheChartExportsWhatItShows) {
    StartFleet({"--fleet", "1:1"});
    const QString ap = m_sim.Devices()[0].Address;
    ASSERT_EQ(m_sim.Command(QStringLiteral("traffic %1 200000").arg(ap)), QStringLiteral("ok"));
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    monitor.SetPollInterval(kFastPoll);
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsStatistics);
    const TStatisticsTreeModel& tree = monitor.StatisticsTree();
    // The Ethernet transmission branch: bytes and packets.
    const QModelIndex branch = tree.index(0, 0, tree.index(0, 0));
    monitor.tvStatistics->setCurrentIndex(branch);
    TRateChart* chart = monitor.Chart(TFormDeviceInfo::pkStatistics);
    EXPECT_EQ(chart->Counters(), (QList<int>{0, 1, 2, 3, 4}));
    monitor.tbtnStartStatistics->click();
    ASSERT_TRUE(WaitFor([&] { return chart->LinePoints(0).size() >= 2; }));
    // Rates from the device's up-time: 200000 bytes/s and 200000 / 1000 packets/s.
    const QList<QPointF> bytes = chart->LinePoints(0);
    for (qsizetype i = 0; i < bytes.size(); ++i)
        EXPECT_NEAR(bytes[i].y(), 200000.0, 2000.0) << i;
    const QList<QPointF> packets = chart->LinePoints(1);
    ASSERT_FALSE(packets.isEmpty());
    EXPECT_NEAR(packets.last().y(), 200.0, 2.0);
    EXPECT_EQ(chart->AxisTitle(0), QStringLiteral("kbytes/s"));
    EXPECT_EQ(chart->AxisTitle(1), QStringLiteral("packets/s"));
    EXPECT_TRUE(tree.LeafIndex(0).data().toString().startsWith("Total bytes of Tx Frames : "));

    // A leaf: that counter only.
    monitor.tvStatistics->setCurrentIndex(tree.LeafIndex(5));
    EXPECT_EQ(chart->Counters(), QList<int>{5});
    EXPECT_FALSE(chart->LinePoints(5).isEmpty());
    monitor.tbtnStopStatistics->click();

    // Export: what the chart shows, as CSV.
    const QString path = m_dir.filePath(QStringLiteral("rx.csv"));
    m_services.FileAnswers = {path};
    monitor.tbtnExportStatistics->click();
    ASSERT_EQ(m_services.FileQuestions.size(), 1u);
    EXPECT_TRUE(m_services.FileQuestions[0].Save);
    EXPECT_EQ(m_services.FileQuestions[0].Filter, QStringLiteral("CSV Files (*.csv)"));
    EXPECT_EQ(m_services.FileQuestions[0].Suffix, QStringLiteral("csv"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines =
        QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("time,counter,value,rate"));
    const TCounterHistory& history = monitor.History(TFormDeviceInfo::pkStatistics);
    EXPECT_EQ(lines.size(), 1 + history.SampleCount());
    for (qsizetype i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].section(',', 1, 1),
                  QStringLiteral("Ethernet/Reception/Total bytes of Rx Frames"));
    EXPECT_NEAR(lines.last().section(',', 3, 3).toDouble(), 200000.0, 2000.0);

    // A file that cannot be written: an error box, nothing else.
    m_services.FileAnswers = {m_dir.filePath(QStringLiteral("missing/dir/rx.csv"))};
    monitor.tbtnExportStatistics->click();
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_TRUE(m_services.Boxes[0].Text.startsWith(QStringLiteral("Cannot create")));
    // Cancelled: nothing written, nothing said.
    monitor.tbtnExportStatistics->click();
    EXPECT_EQ(m_services.Boxes.size(), 1u);

    // A full disk: an error box, and the file there before stays whole.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString full = disk.FilePath(QStringLiteral("rx.csv"));
        {
            QFile old(full);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            ASSERT_EQ(old.write("old\r\n"), 5);
        }
        ASSERT_TRUE(disk.Fill());
        const size_t boxes = m_services.Boxes.size();
        m_services.FileAnswers = {full};
        monitor.tbtnExportStatistics->click();
        disk.Release();
        ASSERT_EQ(m_services.Boxes.size(), boxes + 1);
        // "Cannot create" where the full disk refuses even the temporary file.
        EXPECT_TRUE(m_services.Boxes.back().Text.startsWith(QStringLiteral("Cannot write")) ||
                    m_services.Boxes.back().Text.startsWith(QStringLiteral("Cannot create")))
            << m_services.Boxes.back().Text.toStdString();
        QFile old(full);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        EXPECT_EQ(old.readAll(), QByteArray("old\r\n"));
    }
}
