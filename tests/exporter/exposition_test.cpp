// The exposition formats: what each format writes for each metric type, escaping, numbers.

#include "exporter/exposition.h"

#include <gtest/gtest.h>

namespace {

// Written builds one family of each kind: a counter whose help and label values hold backslashes,
// quotes and newlines, an info family, a gauge with no labels, and a histogram whose samples carry
// the suffixes _bucket, _sum and _count. Both format tests compare its output whole, so any change
// here must change both expected strings.
std::string Written(TExpositionFormat format) {
    TExposition out(format);
    out.Family("demo_bytes", TMetricType::Counter, "Bytes \\ seen\nin \"two\" lines.");
    // This is the largest uint64_t value, so the expected lines show that integers are written in
    // full digits rather than rounded through a double.
    out.Sample({{"group", "Ethernet/Transmission"}, {"name", "a \"quoted\" \\ name\n"}},
               uint64_t{18446744073709551615ull});
    out.Family("demo_device", TMetricType::Info, "Identity.");
    // The tab inside this label value comes out as a plain blank in both expected outputs.
    out.Sample({{"name", "AP\t1"}}, uint64_t{1});
    out.Family("demo_level", TMetricType::Gauge, "A level.");
    out.Sample(0.25);
    out.Family("demo_seconds", TMetricType::Histogram, "Durations.");
    out.Sample({{"le", "0.5"}}, uint64_t{2}, "_bucket");
    out.Sample({{"le", "+Inf"}}, uint64_t{3}, "_bucket");
    out.Sample({}, 1.75, "_sum");
    out.Sample({}, uint64_t{3}, "_count");
    return out.Finish();
}

// In the text format, a counter's HELP and TYPE lines use the sample name with _total, and an info
// family is declared as gauge. In help text, backslash and newline are escaped but double quotes
// are left as they are.
TEST(Exposition, TextFormatNamesFamiliesByTheirSamples) {
    EXPECT_EQ(Written(TExpositionFormat::Text),
              "# HELP demo_bytes_total Bytes \\\\ seen\\nin \"two\" lines.\n"
              "# TYPE demo_bytes_total counter\n"
              "demo_bytes_total{group=\"Ethernet/Transmission\",name=\"a \\\"quoted\\\" \\\\ "
              "name\\n\"} 18446744073709551615\n"
              "# HELP demo_device_info Identity.\n"
              "# TYPE demo_device_info gauge\n"
              "demo_device_info{name=\"AP 1\"} 1\n"
              "# HELP demo_level A level.\n"
              "# TYPE demo_level gauge\n"
              "demo_level 0.25\n"
              "# HELP demo_seconds Durations.\n"
              "# TYPE demo_seconds histogram\n"
              "demo_seconds_bucket{le=\"0.5\"} 2\n"
              "demo_seconds_bucket{le=\"+Inf\"} 3\n"
              "demo_seconds_sum 1.75\n"
              "demo_seconds_count 3\n");
}

// OpenMetrics declares each family by its base name, keeps info as its own type, escapes quotes in
// help text as well, and ends the output with "# EOF".
TEST(Exposition, OpenMetricsNamesFamiliesByTheirBaseAndEnds) {
    EXPECT_EQ(Written(TExpositionFormat::OpenMetrics),
              "# HELP demo_bytes Bytes \\\\ seen\\nin \\\"two\\\" lines.\n"
              "# TYPE demo_bytes counter\n"
              "demo_bytes_total{group=\"Ethernet/Transmission\",name=\"a \\\"quoted\\\" \\\\ "
              "name\\n\"} 18446744073709551615\n"
              "# HELP demo_device Identity.\n"
              "# TYPE demo_device info\n"
              "demo_device_info{name=\"AP 1\"} 1\n"
              "# HELP demo_level A level.\n"
              "# TYPE demo_level gauge\n"
              "demo_level 0.25\n"
              "# HELP demo_seconds Durations.\n"
              "# TYPE demo_seconds histogram\n"
              "demo_seconds_bucket{le=\"0.5\"} 2\n"
              "demo_seconds_bucket{le=\"+Inf\"} 3\n"
              "demo_seconds_sum 1.75\n"
              "demo_seconds_count 3\n"
              "# EOF\n");
}

// An empty or wildcard Accept header yields text; the last case, which lists openmetrics-text
// first with the highest weight, yields OpenMetrics even though text/plain is also offered.
TEST(Exposition, FormatFollowsTheAcceptHeader) {
    const struct {
        const char* accept;
        TExpositionFormat format;
    } cases[] = {
        {"", TExpositionFormat::Text},
        {"*/*", TExpositionFormat::Text},
        {"text/plain;version=0.0.4;q=1,*/*;q=0.1", TExpositionFormat::Text},
        // What Prometheus 2.42 sends.
        {"application/openmetrics-text;version=1.0.0,application/openmetrics-text;version=0.0.1;"
         "q=0.75,text/plain;version=0.0.4;q=0.5,*/*;q=0.1",
         TExpositionFormat::OpenMetrics},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TExposition::FormatFor(c.accept), c.format) << c.accept;
    EXPECT_STREQ(TExposition::ContentType(TExpositionFormat::Text),
                 "text/plain; version=0.0.4; charset=utf-8");
    EXPECT_STREQ(TExposition::ContentType(TExpositionFormat::OpenMetrics),
                 "application/openmetrics-text; version=1.0.0; charset=utf-8");
}

// Number writes integral values without a decimal point, very large values such as 1e21 in
// exponent form, and infinities and NaN as the words the formats expect.
TEST(Exposition, NumbersAndLabelValues) {
    EXPECT_EQ(TExposition::Number(3), "3");
    EXPECT_EQ(TExposition::Number(0.0005), "0.0005");
    EXPECT_EQ(TExposition::Number(1e21), "1e+21");
    EXPECT_EQ(TExposition::Number(1.0 / 0.0), "+Inf");
    EXPECT_EQ(TExposition::Number(-1.0 / 0.0), "-Inf");
    EXPECT_EQ(TExposition::Number(std::nan("")), "NaN");
    // A device name from the network: Latin-1 text becomes UTF-8, control characters blanks.
    EXPECT_EQ(TExposition::LabelValue(QString::fromLatin1("caf\xe9\x01\x7f\\\"\n")),
              "caf\xc3\xa9  \\\\\\\"\\n");
}

} // namespace
