// 32-bit counters extended to 64 bits: wraps, restarts, a counter reset alone, readings that
// come in the wrong order.

#include "exporter/counter_extension.h"

#include <gtest/gtest.h>

namespace {

TRawCounters Raw(std::initializer_list<std::pair<int, quint32>> values) {
    TRawCounters raw;
    for (const auto& [k, v] : values)
        raw[static_cast<size_t>(k)] = v;
    return raw;
}

constexpr quint32 kTwo32Less(quint32 below) {
    return static_cast<quint32>(0x100000000ull - below);
}

TEST(CounterExtension, AWrapAddsTwoToTheThirtySecond) {
    TCounterExtension e;
    // 10 MB/s for 15 s passes the wrap between two readings.
    TExtendedCounters out = e.Extend(100000, Raw({{0, kTwo32Less(50'000'000)}}), 0, 0);
    EXPECT_EQ(out[0], 0x100000000ull - 50'000'000);
    out = e.Extend(101500, Raw({{0, 100'000'000}}), 15000, 15000);
    EXPECT_EQ(out[0], 0x100000000ull + 100'000'000);
    // The rate across the wrap is exact: 150 MB in 15 s.
    EXPECT_EQ(*out[0] - (0x100000000ull - 50'000'000), 150'000'000u);
    out = e.Extend(103000, Raw({{0, 250'000'000}}), 30000, 30000);
    EXPECT_EQ(out[0], 0x100000000ull + 250'000'000);
    EXPECT_EQ(e.Restarts(), 0u);
}

TEST(CounterExtension, ARestartStartsEveryCounterOver) {
    const struct {
        const char* what;
        quint32 upTimeAfter;
        int64_t hostAfterMs;
    } cases[] = {
        {"up-time went back", 500, 60000},
        // 2 * 60 s elapsed + a minute of slack is 18000 hundredths: 30000 is a jump.
        {"up-time jumped far ahead", 100000 + 30000, 60000},
    };
    for (const auto& c : cases) {
        TCounterExtension e;
        e.Extend(100000, Raw({{0, 4'000'000'000u}, {1, 7}}), 0, 0);
        e.Extend(101000, Raw({{0, 100}, {1, 9}}), 10000, 10000); // a wrap: 4e9 -> 2^32 + 100
        const TExtendedCounters out =
            e.Extend(c.upTimeAfter, Raw({{0, 300}, {1, 2}}), c.hostAfterMs, c.hostAfterMs);
        EXPECT_EQ(out[0], 300u) << c.what;
        EXPECT_EQ(out[1], 2u) << c.what;
        EXPECT_EQ(e.Restarts(), 1u) << c.what;
    }
}

TEST(CounterExtension, UpTimeWrapAfter497DaysContinues) {
    TCounterExtension e;
    e.Extend(0xFFFFFF00u, Raw({{0, 1000}}), 0, 0);
    const TExtendedCounters out = e.Extend(0x00000100u, Raw({{0, 3000}}), 5000, 5000);
    EXPECT_EQ(out[0], 3000u);
    EXPECT_EQ(e.Restarts(), 0u);
}

TEST(CounterExtension, ACounterThatFellAloneStartsOverAlone) {
    TCounterExtension e;
    e.Extend(1000, Raw({{0, 5000}, {1, 5000}}), 0, 0);
    const TExtendedCounters out = e.Extend(2000, Raw({{0, 6000}, {1, 10}}), 10000, 10000);
    EXPECT_EQ(out[0], 6000u);
    EXPECT_EQ(out[1], 10u); // went back by 4990: reset (a wrap would have moved it by > 2^31)
    EXPECT_EQ(e.Restarts(), 0u);
    const TExtendedCounters later = e.Extend(3000, Raw({{0, 7000}, {1, 20}}), 20000, 20000);
    EXPECT_EQ(later[0], 7000u);
    EXPECT_EQ(later[1], 20u);
}

TEST(CounterExtension, AnOlderReadingChangesNothing) {
    TCounterExtension e;
    e.Extend(1000, Raw({{0, 1000}}), 0, 0);
    e.Extend(2000, Raw({{0, 3000}}), 10000, 10010);
    // Sent before the last one applied (two scrapes at once), answered after it.
    const TExtendedCounters stale = e.Extend(1990, Raw({{0, 2900}}), 9990, 10020);
    EXPECT_EQ(stale[0], 2900u);
    const TExtendedCounters next = e.Extend(3000, Raw({{0, 5000}}), 20000, 20000);
    EXPECT_EQ(next[0], 5000u);
    EXPECT_EQ(e.Restarts(), 0u);
}

TEST(CounterExtension, CountersNotReadThisTimeContinueLater) {
    TCounterExtension e;
    e.Extend(1000, Raw({{0, 10}, {5, 20}}), 0, 0);
    TExtendedCounters out = e.Extend(2000, Raw({{0, 30}}), 10000, 10000);
    EXPECT_EQ(out[0], 30u);
    EXPECT_FALSE(out[5].has_value());
    out = e.Extend(3000, Raw({{0, 40}, {5, 25}}), 20000, 20000);
    EXPECT_EQ(out[5], 25u);
    // Without up-time only a counter that fell tells a restart.
    out = e.Extend(std::nullopt, Raw({{0, 41}, {5, 1}}), 30000, 30000);
    EXPECT_EQ(out[0], 41u);
    EXPECT_EQ(out[5], 1u);
}

} // namespace
