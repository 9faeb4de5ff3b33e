// The value axis of the monitor's charts: round upper ends and multiples of the unit.

#include "gui/monitor/chart_scale.h"

#include <gtest/gtest.h>

TEST(ChartScale, NiceCeilingIsOneTwoOrFiveTimesAPowerOfTen) {
    const std::pair<double, double> cases[] = {
        {0, 1},       {-5, 1},    {0.3, 0.5},   {1, 1},       {1.01, 2},  {2, 2},
        {2.5, 5},     {7, 10},    {10, 10},     {100, 100},   {101, 200}, {999, 1000},
        {4500, 5000}, {1e6, 1e6}, {1.2e9, 2e9}, {5e-3, 5e-3},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_DOUBLE_EQ(NiceCeiling(value), expected) << value;
}

TEST(ChartScale, RatesGetAMultipleOfTheirUnit) {
    struct Case {
        double max;
        TCounterUnit unit;
        double factor, axisMax;
        const char* title;
    };
    const Case cases[] = {
        {0, TCounterUnit::Bytes, 1, 1, "bytes/s"},
        {180, TCounterUnit::Packets, 1, 200, "packets/s"},
        {999, TCounterUnit::Bytes, 1, 1000, "bytes/s"},
        {1000, TCounterUnit::Bytes, 1e3, 1, "kbytes/s"},
        {52000, TCounterUnit::Bytes, 1e3, 100, "kbytes/s"},
        {5e6, TCounterUnit::Bytes, 1e6, 5, "Mbytes/s"},
        {3e12, TCounterUnit::Bytes, 1e9, 5000, "Gbytes/s"},
        {25000, TCounterUnit::Packets, 1e3, 50, "kpackets/s"},
        {12, TCounterUnit::Level, 1, 100, "%"},
    };
    for (const Case& c : cases) {
        const TAxisScale scale = RateAxisScale(c.max, c.unit);
        EXPECT_DOUBLE_EQ(scale.Factor, c.factor) << c.max;
        EXPECT_DOUBLE_EQ(scale.Max, c.axisMax) << c.max;
        EXPECT_EQ(scale.Title.toStdString(), c.title) << c.max;
    }
}
