// The process's own figures from /proc.

#include "exporter/process_stats.h"

#include <gtest/gtest.h>

namespace {

// The command name holds spaces and ")", so the fields can only be found after the last ")". The
// CPU time is (250 + 50) ticks / 100 = 3 s. The start is 1000 / 100 = 10 s after the boot time
// given, 1.7e9. The resident size is 300 pages of 4096 bytes. A line with too few fields is
// refused.
TEST(ProcessStats, ParsesProcStatWithAnOddCommandName) {
    // Fields 14 (utime) 250, 15 (stime) 50, 22 (starttime) 1000, 23 (vsize), 24 (rss) 300.
    const QByteArray stat = "4242 (a) b (c)) S 1 4242 4242 0 -1 4194304 100 0 0 0 250 50 0 0 20 "
                            "0 3 0 1000 123456789 300 18446744073709551615 1 1 0 0 0 0 0 0 0 0 "
                            "0 0 17 1 0 0 0 0 0";
    const std::optional<TProcessStats> s = ParseProcStat(stat, 100, 4096, 1.7e9);
    ASSERT_TRUE(s.has_value());
    EXPECT_DOUBLE_EQ(s->CpuSeconds, 3.0);
    EXPECT_DOUBLE_EQ(s->StartTimeSeconds, 1.7e9 + 10);
    EXPECT_DOUBLE_EQ(s->VirtualBytes, 123456789);
    EXPECT_DOUBLE_EQ(s->ResidentBytes, 300.0 * 4096);
    EXPECT_FALSE(ParseProcStat("garbage", 100, 4096, 0).has_value());
    EXPECT_FALSE(ParseProcStat("1 (x) S 1 2", 100, 4096, 0).has_value());
}

// Reads the running test's own /proc entries: more than two open descriptors and a start time
// after 1.5e9 seconds since the epoch.
TEST(ProcessStats, ReadsThisProcess) {
    const std::optional<TProcessStats> s = ReadProcessStats();
    ASSERT_TRUE(s.has_value());
    EXPECT_GT(s->ResidentBytes, 0);
    EXPECT_GT(s->OpenFds, 2);
    EXPECT_GT(s->StartTimeSeconds, 1.5e9);
}

} // namespace
