// The value axis of the monitor's charts: round upper ends and multiples of the unit.

#include "gui/monitor/chart_scale.h"

#include <gtest/gtest.h>

// Rounds up to the next 1, 2 or 5 times a power of ten and keeps a value already on that ladder:
// 1.01 gives 2, 2.5 gives 5, 4500 gives 5000, and 2 stays 2. Zero and negatives give 1.
TEST(ChartScale, NiceCeilingIsOneTwoOrFiveTimesAPowerOfTen) {
    const std::pair<double, double> cases[] = {
        {0, 1},       {-5, 1},    {0.3, 0.5},   {1, 1},       {1.01, 2},  {2, 2},
        {2.5, 5},     {7, 10},    {10, 10},     {100, 100},   {101, 200}, {999, 1000},
        {4500, 5000}, {1e6, 1e6}, {1.2e9, 2e9}, {5e-3, 5e-3},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_DOUBLE_EQ(NiceCeiling(value), expected) << value;
}

// RateAxisScale divides the rate by a factor (1, 1e3, 1e6 and 1e9 in these cases), names the unit
// with that prefix, and gives Max and Step in the divided unit. For 52000 bytes/s the factor is
// 1e3, giving 52, and the axis goes to 60 in steps of 10. A rate of 200 packets/s gets 250, not
// 200, so the top value has room above it. Level always shows % with factor 1 and an axis of 110
// in steps of 20.
TEST(ChartScale, RatesGetAMultipleOfTheirUnitAndRoomAboveThem) {
    struct Case {
        double max;
        TCounterUnit unit;
        double factor, axisMax, step;
        const char* title;
    };
    const Case cases[] = {
        {0, TCounterUnit::Bytes, 1, 1, 0.2, "bytes/s"},
        {180, TCounterUnit::Packets, 1, 200, 50, "packets/s"},
        {200, TCounterUnit::Packets, 1, 250, 50, "packets/s"},
        {999, TCounterUnit::Bytes, 1, 1200, 200, "bytes/s"},
        {1000, TCounterUnit::Bytes, 1e3, 1.2, 0.2, "kbytes/s"},
        {52000, TCounterUnit::Bytes, 1e3, 60, 10, "kbytes/s"},
        {200000, TCounterUnit::Bytes, 1e3, 250, 50, "kbytes/s"},
        {5e6, TCounterUnit::Bytes, 1e6, 6, 1, "Mbytes/s"},
        {3e12, TCounterUnit::Bytes, 1e9, 3500, 500, "Gbytes/s"},
        {25000, TCounterUnit::Packets, 1e3, 30, 5, "kpackets/s"},
        {12, TCounterUnit::Level, 1, 110, 20, "%"},
        {100, TCounterUnit::Level, 1, 110, 20, "%"},
    };
    for (const Case& c : cases) {
        const TAxisScale scale = RateAxisScale(c.max, c.unit);
        EXPECT_DOUBLE_EQ(scale.Factor, c.factor) << c.max;
        // The tolerance is relative because the expected tops range from 1 to 3500.
        EXPECT_NEAR(scale.Max, c.axisMax, c.axisMax * 1e-9) << c.max;
        EXPECT_DOUBLE_EQ(scale.Step, c.step) << c.max;
        EXPECT_EQ(scale.Title.toStdString(), c.title) << c.max;
    }
    // Every rate leaves room above it, in at most 8 labelled steps.
    for (double rate = 1; rate < 1e10; rate *= 1.37) {
        const TAxisScale scale = RateAxisScale(rate, TCounterUnit::Bytes);
        // Multiplying back by Factor gives the axis top in the rate's own unit, and it must clear
        // the rate by kAxisHeadroom.
        EXPECT_GE(scale.Max * scale.Factor, rate * (1 + kAxisHeadroom) * (1 - 1e-9)) << rate;
        EXPECT_LE(scale.Max / scale.Step, 8.0 + 1e-9) << rate;
        EXPECT_LE(scale.Max, 1200.0 * (1 + 1e-9)) << rate; // short labels
    }
}
