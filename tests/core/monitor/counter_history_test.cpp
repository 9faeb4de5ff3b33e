// The counter history: rates from the device's up-time, 32-bit wrap, restarts, the ring
// bound, series by group, CSV, and the samples the monitor's polls give.

#include "core/monitor/counter_history.h"
#include "core/monitor/monitor_polls.h"
#include "core/monitor/monitor_texts.h"

#include <QMap>
#include <QSet>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// Host time base for every sample; steps add milliseconds to it.
constexpr qint64 kT0 = 1'800'000'000'000; // ms since the epoch (2027-01-15)

// Two counters and a gauge.
QList<TCounterInfo> TestCounters() {
    // Each entry is name, group, OID, kind, unit and legend; Path() is group/name. Indices 0 and 1
    // are counters and index 2 is a gauge, which is how the tests use Latest(0), Latest(1) and
    // Latest(2).
    return {
        {"bytes", "Ethernet/Transmission", "1.1", TCounterKind::Counter, TCounterUnit::Bytes,
         "Tx bytes"},
        {"frames", "Ethernet/Reception", "1.2", TCounterKind::Counter, TCounterUnit::Packets,
         "Rx frames"},
        {"link", "Wireless State", "1.3", TCounterKind::Gauge, TCounterUnit::Level, "Link"},
    };
}

// Up-time is in ticks of 10 ms. For example, 100 ticks with 1000 more bytes gives 1000 bytes/s. A
// nullopt rate means the sample must have none.
struct Step {
    quint32 upTime;
    QList<quint32> values;
    qint64 hostMs; // after kT0
    TSampleOutcome outcome;
    std::optional<double> bytesRate, framesRate;
};

// Turns an outcome into a word so a failed comparison prints its name rather than a number.
std::string OutcomeName(TSampleOutcome o) {
    switch (o) {
    case TSampleOutcome::First:
        return "First";
    case TSampleOutcome::Continued:
        return "Continued";
    case TSampleOutcome::Restarted:
        return "Restarted";
    case TSampleOutcome::Resumed:
        return "Resumed";
    case TSampleOutcome::Repeated:
        return "Repeated";
    }
    return "?";
}

// When only one side has a rate, the ASSERT ends just this helper. The calling test goes on to its
// next check.
void ExpectRate(const std::optional<double>& got, const std::optional<double>& expected,
                const std::string& what) {
    ASSERT_EQ(got.has_value(), expected.has_value()) << what;
    if (expected) {
        EXPECT_NEAR(*got, *expected, 1e-6) << what;
    }
}

} // namespace

// A rate is the counter's increase modulo 2^32 divided by the up-time's increase in seconds. For
// example, 2000 to 5000 over 150 ticks is 3000 / 1.5 s = 2000/s. For a wrap, kMax-299 to 700 is an
// increase of 300 + 700 = 1000 over 1 s. The up-time itself wraps the same way: kMax-99 to 100 is
// 200 ticks, or 2 s.
TEST(CounterHistory, RatesWrapsAndRestarts) {
    constexpr quint32 kMax = 0xFFFFFFFFu;
    const auto none = std::nullopt;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // An increase of 0x7FFFFFFF still gives a rate, while 0x80000000 or more (a fall of one is
    // 2^32-1) is a restart. A falling gauge is never a restart. Up-time running 100000000 ticks
    // ahead in 1 s of host time is a restart, but 6000 ticks (60 s) in 1 s is within 2*1 + 60 = 62
    // s and continues, at 1000/60 bytes/s. The same up-time as before is Repeated.
    const Case cases[] = {
        {"steady rates from up-time, not from the host clock",
         {{100, {1000, 10, 5}, 0, TSampleOutcome::First, none, none},
          // The answer reached the host 700 ms late; the device says 1 s passed.
          {200, {2000, 15, 9}, 1700, TSampleOutcome::Continued, 1000.0, 5.0},
          {350, {5000, 15, 2}, 3200, TSampleOutcome::Continued, 2000.0, 0.0},
          {351, {5001, 16, 2}, 3210, TSampleOutcome::Continued, 100.0, 100.0}}},
        {"a counter wraps at 2^32",
         {{1000, {kMax - 299, 7, 0}, 0, TSampleOutcome::First, none, none},
          {1100, {700, 8, 0}, 1000, TSampleOutcome::Continued, 1000.0, 1.0},
          {1200, {1700, 9, 0}, 2000, TSampleOutcome::Continued, 1000.0, 1.0}}},
        {"a counter at its maximum wraps to zero",
         {{100, {kMax - 999, kMax, 0}, 0, TSampleOutcome::First, none, none},
          {200, {kMax, 0, 0}, 1000, TSampleOutcome::Continued, 999.0, 1.0},
          {300, {999, 1, 0}, 2000, TSampleOutcome::Continued, 1000.0, 1.0}}},
        {"an increase below half the range is a rate, from half the range on a reset",
         {{100, {0, 0, 0}, 0, TSampleOutcome::First, none, none},
          {200, {0x7FFFFFFF, 0, 0}, 1000, TSampleOutcome::Continued, double(0x7FFFFFFF), 0.0},
          {300, {0xFFFFFFFF, 0, 0}, 2000, TSampleOutcome::Restarted, none, none}}},
        {"the up-time going back is a restart",
         {{500000, {5000000, 900, 3}, 0, TSampleOutcome::First, none, none},
          {500100, {5001000, 901, 3}, 1000, TSampleOutcome::Continued, 1000.0, 1.0},
          {50, {100, 0, 3}, 2000, TSampleOutcome::Restarted, none, none},
          {150, {1100, 2, 3}, 3000, TSampleOutcome::Continued, 1000.0, 2.0}}},
        {"counters falling while the up-time goes forward is a restart",
         {{300, {5000000, 900, 3}, 0, TSampleOutcome::First, none, none},
          // Restarted 1 s after the last poll, up 59 s since: up-time 3 s -> 59 s.
          {5900, {2000, 50, 3}, 60000, TSampleOutcome::Restarted, none, none},
          {6000, {3000, 60, 3}, 61000, TSampleOutcome::Continued, 1000.0, 10.0}}},
        {"one counter falling by one is a reset, not a wrap",
         {{100, {1000, 10, 0}, 0, TSampleOutcome::First, none, none},
          {200, {999, 20, 0}, 1000, TSampleOutcome::Restarted, none, none}}},
        {"a gauge going down is no restart",
         {{100, {1000, 10, 15}, 0, TSampleOutcome::First, none, none},
          {200, {1000, 10, 3}, 1000, TSampleOutcome::Continued, 0.0, 0.0}}},
        {"the up-time's own wrap after 497 days continues the segment",
         {{kMax - 99, {1000, 10, 0}, 0, TSampleOutcome::First, none, none},
          {100, {3000, 12, 0}, 2000, TSampleOutcome::Continued, 1000.0, 1.0}}},
        {"an up-time far ahead of the host clock is a restart",
         {{100, {1000, 10, 0}, 0, TSampleOutcome::First, none, none},
          {100 + 100000000, {2000, 11, 0}, 1000, TSampleOutcome::Restarted, none, none},
          // Ahead, but within twice the host's time plus a minute: a late answer.
          {100 + 100000000 + 6000,
           {3000, 12, 0},
           2000,
           TSampleOutcome::Continued,
           1000.0 / 60.0,
           1.0 / 60.0}}},
        {"a repeated answer is not kept",
         {{100, {1000, 10, 0}, 0, TSampleOutcome::First, none, none},
          {100, {1000, 10, 0}, 500, TSampleOutcome::Repeated, none, none},
          {200, {1500, 10, 0}, 1000, TSampleOutcome::Continued, 500.0, 0.0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh history per case. These short cases stay far below the ring's capacity.
        TCounterHistory history(TestCounters(), 1000);
        // Repeated answers are not stored, so the stored count can fall behind the step index.
        int kept = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            const std::string where = "step " + std::to_string(i);
            const TSampleOutcome outcome = history.AddSample(s.upTime, s.values, kT0 + s.hostMs);
            EXPECT_EQ(OutcomeName(outcome), OutcomeName(s.outcome)) << where;
            if (outcome != TSampleOutcome::Repeated)
                ++kept;
            ASSERT_EQ(history.SampleCount(), kept) << where;
            const TCounterPoint bytes = history.Latest(0);
            // After a Repeated answer, Latest still shows the previous step's sample. i-1 is valid
            // because no case starts with a Repeated step.
            EXPECT_EQ(bytes.UpTime, c.steps[i].outcome == TSampleOutcome::Repeated
                                        ? c.steps[i - 1].upTime
                                        : s.upTime)
                << where;
            if (outcome == TSampleOutcome::Repeated)
                continue;
            EXPECT_EQ(bytes.Value, s.values[0]) << where;
            // First, Restarted and Resumed each open a segment, so any outcome but Continued must
            // set SegmentStart.
            EXPECT_EQ(bytes.SegmentStart, outcome != TSampleOutcome::Continued) << where;
            ExpectRate(bytes.Rate, s.bytesRate, where + " bytes");
            ExpectRate(history.Latest(1).Rate, s.framesRate, where + " frames");
            // The gauge keeps its value as given and never gets a rate.
            EXPECT_FALSE(history.Latest(2).Rate.has_value()) << "gauges have no rate";
            EXPECT_EQ(history.Latest(2).Value, s.values[2]);
        }
    }
}

// Within a segment, a sample's time is the segment start plus the up-time elapsed since then. For
// example, 1100-1000 = 100 ticks gives kT0+1000, and 250 ticks gives kT0+2500, whatever the host
// clock said.
TEST(CounterHistory, TimesFollowTheDeviceAndNeverGoBack) {
    TCounterHistory history(TestCounters(), 1000);
    history.AddSample(1000, {0, 0, 0}, kT0);
    // Host delays do not move the samples: 1 s and 2.5 s of up-time later.
    history.AddSample(1100, {0, 0, 0}, kT0 + 1900);
    history.AddSample(1250, {0, 0, 0}, kT0 + 2600);
    EXPECT_EQ(history.Point(0, 1).Time, kT0 + 1000);
    EXPECT_EQ(history.Point(0, 2).Time, kT0 + 2500);
    // A restart starts its segment at the host's time, but never before the last sample.
    history.AddSample(10, {0, 0, 0}, kT0 + 2000);
    EXPECT_EQ(history.Point(0, 3).Time, kT0 + 2501);
    history.AddSample(110, {0, 0, 0}, kT0 + 3000);
    EXPECT_EQ(history.Point(0, 4).Time, kT0 + 3501);
    // Milliseconds since the epoch are written in UTC, ISO style, with milliseconds and a Z.
    EXPECT_EQ(HistoryTimeText(kT0 + 1250), QStringLiteral("2027-01-15T08:00:01.250Z"));
}

// Interrupt makes the next stored sample start a new segment without a rate, even when up-time and
// counters moved forward as in an ordinary step.
TEST(CounterHistory, AnInterruptedPollResumesInANewSegment) {
    TCounterHistory history(TestCounters(), 1000);
    history.AddSample(1000, {0, 0, 0}, kT0);
    history.AddSample(1100, {1000, 10, 0}, kT0 + 1000);
    // Stopped for a minute while the device went on counting, then polled again.
    history.Interrupt();
    // A repeated answer is not kept and does not use up the interruption.
    EXPECT_EQ(history.AddSample(1100, {1000, 10, 0}, kT0 + 1100), TSampleOutcome::Repeated);
    // Here the up-time and counters moved forward, yet the outcome is Resumed rather than
    // Continued.
    EXPECT_EQ(history.AddSample(7100, {900000, 20, 0}, kT0 + 61000), TSampleOutcome::Resumed);
    EXPECT_EQ(history.AddSample(7200, {901000, 30, 0}, kT0 + 62000), TSampleOutcome::Continued);
    ASSERT_EQ(history.SampleCount(), 4);
    // No rate across the pause: the first one after it comes from the two samples after it.
    const TCounterPoint resumed = history.Point(0, 2);
    EXPECT_TRUE(resumed.SegmentStart);
    EXPECT_FALSE(resumed.Rate.has_value());
    EXPECT_EQ(resumed.Time, kT0 + 61000);
    ASSERT_TRUE(history.Point(0, 3).Rate.has_value());
    // Counter 0 goes 901000-900000 over 100 ticks, giving 1000/s; counter 1 goes 30-20, giving
    // 10/s.
    EXPECT_DOUBLE_EQ(*history.Point(0, 3).Rate, 1000.0);
    EXPECT_DOUBLE_EQ(*history.Point(1, 3).Rate, 10.0);
    // Only the next sample: later ones continue as before.
    EXPECT_EQ(history.AddSample(7300, {902000, 40, 0}, kT0 + 63000), TSampleOutcome::Continued);
    // Cleared, the history starts afresh.
    history.Interrupt();
    // After Clear the next sample is First, as in a new history, and the one after it continues
    // normally.
    history.Clear();
    EXPECT_EQ(history.AddSample(7400, {0, 0, 0}, kT0 + 64000), TSampleOutcome::First);
    EXPECT_EQ(history.AddSample(7500, {0, 0, 0}, kT0 + 65000), TSampleOutcome::Continued);
}

// Capacity is an hour of samples at the poll interval plus one, with the interval held between 1 s
// and 60 s: 3600000/1000+1 = 3601, and 3600000/60000+1 = 61. Samples also leave once they are
// older than kKeepMs. At 600 s steps that leaves 7 samples spanning 6 gaps of 600 s.
TEST(CounterHistory, RingKeepsTheLastHour) {
    struct Case {
        int intervalMs;
        int stepMs; // the device's time between samples
        int samples;
        int capacity;
        int kept;
    };
    const Case cases[] = {
        {1000, 1000, 4000, 3601, 3601}, {60000, 60000, 200, 61, 61},
        {500, 1000, 10, 3601, 10},      // intervals below 1 s count as 1 s
        {120000, 60000, 100, 61, 61},   // above 60 s as 60 s
        {60000, 600000, 20, 61, 7},     // slower than the interval: an hour, not 61 samples
        {1000, 250, 20000, 3601, 3601}, // faster: the count bound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.intervalMs);
        TCounterHistory history(TestCounters(), c.intervalMs);
        EXPECT_EQ(history.Capacity(), c.capacity);
        // Ticks per step are stepMs/10; for example, 250 ms steps are 25 ticks.
        const quint32 ticks = static_cast<quint32>(c.stepMs / 10);
        for (int i = 0; i < c.samples; ++i)
            history.AddSample(ticks * (i + 1), {quint32(i) * 10, quint32(i), 1},
                              kT0 + qint64(i) * c.stepMs);
        ASSERT_EQ(history.SampleCount(), c.kept);
        const TCounterPoint oldest = history.Point(0, 0);
        const TCounterPoint newest = history.Latest(0);
        EXPECT_EQ(newest.Value, quint32(c.samples - 1) * 10);
        // Samples are dropped from the front, so the oldest kept value is (samples - kept) * 10.
        EXPECT_EQ(oldest.Value, quint32(c.samples - c.kept) * 10);
        EXPECT_LE(newest.Time - oldest.Time, TCounterHistory::kKeepMs);
        // The oldest kept sample lost its predecessor: no rate; the next one has its rate.
        EXPECT_FALSE(oldest.Rate.has_value());
        ASSERT_TRUE(history.Point(0, 1).Rate.has_value());
        EXPECT_NEAR(*history.Point(0, 1).Rate, 10.0 * 1000 / c.stepMs, 1e-9);
        EXPECT_EQ(history.Series(0).size(), c.kept);
    }
}

// A 60 s interval shrinks the ring to 61 and keeps the newest 61 of 100 samples, values 39 to 99.
// The rate of the newest sample survives the shrink.
TEST(CounterHistory, ANewIntervalResizesTheRingKeepingTheNewest) {
    TCounterHistory history(TestCounters(), 1000);
    for (int i = 0; i < 100; ++i)
        history.AddSample(quint32(100 * (i + 1)), {quint32(i), 0, 0}, kT0 + i * 1000);
    history.SetPollInterval(60000);
    EXPECT_EQ(history.Capacity(), 61);
    ASSERT_EQ(history.SampleCount(), 61);
    EXPECT_EQ(history.Point(0, 0).Value, 39u);
    EXPECT_EQ(history.Latest(0).Value, 99u);
    EXPECT_NEAR(*history.Latest(0).Rate, 1.0, 1e-9);
    // The ring is full, so the 101st sample pushes out value 39 and the oldest becomes 40.
    history.AddSample(10100, {100, 0, 0}, kT0 + 100000);
    EXPECT_EQ(history.SampleCount(), 61);
    EXPECT_EQ(history.Point(0, 0).Value, 40u);
    // Growing the capacity back keeps the 61 samples but does not restore the dropped ones.
    history.SetPollInterval(1000);
    EXPECT_EQ(history.Capacity(), 3601);
    EXPECT_EQ(history.SampleCount(), 61);
    EXPECT_EQ(history.Latest(0).Value, 100u);
    history.Clear();
    EXPECT_EQ(history.SampleCount(), 0);
    EXPECT_EQ(history.AddSample(5, {1, 1, 1}, kT0), TSampleOutcome::First);
}

// A value list whose length is not the counter count throws EError and stores nothing.
TEST(CounterHistory, WrongNumberOfValuesIsRefused) {
    TCounterHistory history(TestCounters(), 1000);
    EXPECT_THROW(history.AddSample(1, {1, 2}, kT0), EError);
    EXPECT_EQ(history.SampleCount(), 0);
}

// CountersOf matches whole path segments. "Ethernet" finds both Ethernet groups (10 counters),
// "Ether" finds none, the empty prefix finds all 24, and a counter's full path finds only that
// counter.
TEST(CounterHistory, GroupsSeriesAndCsv) {
    TCounterHistory history(StatisticsCounters(ptWEB), 1000);
    ASSERT_EQ(history.CounterCount(), 24);
    EXPECT_EQ(history.CountersOf("Ethernet/Transmission"), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(history.CountersOf("Ethernet").size(), 10);
    EXPECT_EQ(history.CountersOf("Wireless").first(), 10);
    EXPECT_EQ(history.CountersOf("").size(), 24);
    EXPECT_TRUE(history.CountersOf("Ether").isEmpty());
    const int wirelessTx = history.IndexOfPath("Wireless/Transmission/Number of Tx Unicast Frames");
    EXPECT_EQ(wirelessTx, 10);
    EXPECT_EQ(history.CountersOf(history.Counters()[10].Path()), QList<int>{10});
    EXPECT_EQ(history.Counters()[0].Oid, QStringLiteral("1.3.6.1.2.1.2.2.1.16.2"));
    EXPECT_EQ(history.Counters()[13].Oid, QStringLiteral("1.3.6.1.4.1.6923.3.4.1.6.4.0"));
    EXPECT_EQ(CounterUnitText(history.Counters()[0].Unit), QStringLiteral("bytes/s"));
    EXPECT_EQ(CounterUnitText(history.Counters()[13].Unit), QStringLiteral("bytes/s"));
    EXPECT_EQ(CounterUnitText(history.Counters()[1].Unit), QStringLiteral("packets/s"));

    // Counter k at sample i is k*1000 + i*(k+1)*50, and samples are 50 ticks (0.5 s) apart.
    // Counter k's rate is therefore (k+1)*100/s: 100 for counter 0 and 600 for counter 5. Counter
    // 5 at i=1 is 5000 + 6*50 = 5300.
    QList<quint32> values(24, 0);
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 24; ++k)
            values[k] = quint32(k * 1000 + i * (k + 1) * 50);
        history.AddSample(quint32(200 + i * 50), values, kT0 + i * 500);
    }
    // The samples fall at kT0, kT0+500 and kT0+1000, and from kT0+500 on there are two. Counter
    // 17's rate is 18*100 = 1800/s.
    const QList<TCounterSeries> group = history.GroupSeries("Wireless/Reception", kT0 + 500);
    ASSERT_EQ(group.size(), 7);
    EXPECT_EQ(group[0].Counter, 17);
    ASSERT_EQ(group[0].Points.size(), 2);
    EXPECT_NEAR(*group[0].Points[0].Rate, 18 * 50 * 2.0, 1e-9);

    // The CSV has a header, then rows ordered by time and then by counter, with rates to three
    // decimals and CR LF line ends.
    EXPECT_EQ(history.Csv({0, 5}, kT0 + 500),
              QStringLiteral("time,counter,value,rate\r\n"
                             "2027-01-15T08:00:00.500Z,Ethernet/Transmission/Total bytes of Tx "
                             "Frames,50,100.000\r\n"
                             "2027-01-15T08:00:00.500Z,Ethernet/Reception/Total bytes of Rx "
                             "Frames,5300,600.000\r\n"
                             "2027-01-15T08:00:01.000Z,Ethernet/Transmission/Total bytes of Tx "
                             "Frames,100,100.000\r\n"
                             "2027-01-15T08:00:01.000Z,Ethernet/Reception/Total bytes of Rx "
                             "Frames,5600,600.000\r\n"));

    // The first sample has no rate; a name with a comma or quote is quoted.
    TCounterHistory odd(
        {{"a,\"b\"", "G", "1", TCounterKind::Counter, TCounterUnit::Packets, QString()}}, 1000);
    // A single First sample has no rate, so its rate column stays empty.
    odd.AddSample(1, {7}, kT0);
    // A field with a comma or quote is wrapped in quotes, with each inner quote doubled.
    EXPECT_EQ(odd.Csv({0, 3}), QStringLiteral("time,counter,value,rate\r\n"
                                              "2027-01-15T08:00:00.000Z,\"G/a,\"\"b\"\"\",7,\r\n"));
}

// In every counter set, each legend is non-empty, at most 24 characters, does not start with
// "Number of", and is unique among counters with the same root group. It contains "bytes" exactly
// when the unit is Bytes.
TEST(MonitorPolls, LegendNamesAreShortAndTellTheCountersOfARootApart) {
    for (const QList<TCounterInfo>& counters :
         {StatisticsCounters(ptLX310), StatisticsCounters(ptWEB), WirelessQualityCounters()}) {
        QMap<QString, QSet<QString>> byRoot;
        for (const TCounterInfo& info : counters) {
            SCOPED_TRACE(info.Path().toStdString());
            EXPECT_FALSE(info.Legend.isEmpty());
            EXPECT_LE(info.Legend.size(), 24);
            EXPECT_FALSE(info.Legend.startsWith(QLatin1String("Number of")));
            // section(0, 0) keeps the text before the first slash: "Ethernet/Transmission" gives
            // "Ethernet".
            const QString root = info.Group.section(QLatin1Char('/'), 0, 0);
            EXPECT_FALSE(byRoot[root].contains(info.Legend));
            byRoot[root] << info.Legend;
            // Bytes say so; frames are not called bytes.
            EXPECT_EQ(info.Legend.contains(QLatin1String("bytes")),
                      info.Unit == TCounterUnit::Bytes);
        }
    }
    const QList<TCounterInfo> counters = StatisticsCounters(ptLX310);
    EXPECT_EQ(counters[1].Legend, QStringLiteral("Tx unicast frames"));
    EXPECT_EQ(counters[5].Legend, QStringLiteral("Rx bytes"));
    EXPECT_EQ(counters[23].Legend, QStringLiteral("Undecryptable WEP frames"));
}

// The statistics poll is 24 counter MIBs plus the up-time. Each value is read as unsigned 32-bit
// decimal text. The values count down from 4294967295, so counter 23 reads 4294967272.
TEST(MonitorPolls, SamplesOfTheStatisticsAndWirelessPolls) {
    TMibArray statistics = StatisticsPollMibs(ptBridge);
    ASSERT_EQ(statistics.size(), 25);
    for (int k = 0; k < 24; ++k)
        statistics[k].Value = QString::number(4294967295u - quint32(k));
    statistics[kStatisticsUpTimeIndex].Value = QStringLiteral("123456");
    const TCounterSample sample = StatisticsSampleOf(statistics);
    EXPECT_EQ(sample.UpTime, 123456u);
    ASSERT_EQ(sample.Values.size(), 24);
    EXPECT_EQ(sample.Values[0], 4294967295u);
    EXPECT_EQ(sample.Values[23], 4294967272u);

    // An empty value, trailing letters, a minus sign, 2^32 and exponent notation are each refused
    // with EConvertError.
    for (const QString bad : {"", "12x", "-1", "4294967296", "1e3"}) {
        TMibArray broken = statistics;
        broken[7].Value = bad;
        EXPECT_THROW(StatisticsSampleOf(broken), EConvertError) << bad.toStdString();
    }
    TMibArray noUpTime = statistics;
    // With its last entry removed the array is one entry short, which throws EListError rather
    // than a conversion error.
    noUpTime.removeLast();
    EXPECT_THROW(StatisticsSampleOf(noUpTime), EListError);

    TMibArray wireless = WirelessStatePollMibs(ptWEB);
    ASSERT_EQ(wireless.size(), 6);
    // The quality value carries one number in the low 16 bits and another from bit 16 up. The low
    // part 3 comes out as 3, while the high part 32 comes out as 15.
    wireless[wsCommQuality].Value = QString::number(3 | 32 << 16);
    wireless[kWirelessUpTimeIndex].Value = QStringLiteral("77");
    const TCounterSample quality = WirelessQualitySampleOf(wireless);
    EXPECT_EQ(quality.UpTime, 77u);
    EXPECT_EQ(quality.Values, (QList<quint32>{3, 15}));
    TCounterHistory levels(WirelessQualityCounters(), 1000);
    // The quality values are accepted by a history over WirelessQualityCounters, whose counter 1
    // is the signal strength.
    EXPECT_EQ(levels.AddSample(quality.UpTime, quality.Values, kT0), TSampleOutcome::First);
    EXPECT_EQ(levels.Counters()[1].Path(), QStringLiteral("Wireless State/Signal Strength"));
}
