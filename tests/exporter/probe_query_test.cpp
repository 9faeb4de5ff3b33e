// What /probe accepts: targets, modules, the scrape's time-out, and what it refuses.

#include "exporter/probe_query.h"

#include <gtest/gtest.h>

namespace {

// Builds the arguments in the order given, decoded as UTF-8; order matters because the parser sees
// repeated names and must refuse them.
std::vector<TQueryArgument> Args(std::initializer_list<std::pair<const char*, const char*>> list) {
    std::vector<TQueryArgument> out;
    for (const auto& [name, value] : list)
        out.push_back({QString::fromUtf8(name), QString::fromUtf8(value)});
    return out;
}

TEST(ProbeQuery, AcceptsAnAddressWithOrWithoutPortAndAKnownModule) {
    const struct {
        std::vector<TQueryArgument> args;
        quint32 address;
        quint16 port;
        const char* module;
    } cases[] = {
        {Args({{"target", "127.0.1.1"}}), 0x7F000101, 0, "default"},
        {Args({{"target", "10.0.0.5:16100"}, {"module", "statistics"}}), 0x0A000005, 16100,
         "statistics"},
        {Args({{"module", "system"}, {"target", "192.168.1.255:1"}}), 0xC0A801FF, 1, "system"},
        // Arguments the exporter does not know are left alone.
        {Args({{"target", "127.0.0.1"}, {"debug", "1"}, {"", ""}}), 0x7F000001, 0, "default"},
    };
    for (const auto& c : cases) {
        TProbeQuery query;
        // An empty reason is how ParseProbeQuery reports that the query was accepted.
        EXPECT_EQ(ParseProbeQuery(c.args, query).toStdString(), "");
        EXPECT_EQ(query.Address, c.address);
        EXPECT_EQ(query.Port, c.port);
        // ASSERT stops here, so a null Module is never dereferenced below.
        ASSERT_NE(query.Module, nullptr);
        EXPECT_EQ(query.Module->Name.toStdString(), c.module);
    }
}

// Each case is matched as a substring of the reason, so a reason may carry more text, as long as
// it stays on one line. A port must lie between 1 and 65535 and be written as bare digits; an
// empty module name is unknown, not the default.
TEST(ProbeQuery, RefusesWithOneLineThatSaysWhy) {
    const std::string longName(500, 'x');
    const struct {
        std::vector<TQueryArgument> args;
        const char* reason;
    } cases[] = {
        {Args({}), "target is missing"},
        {Args({{"target", ""}}), "target is missing"},
        {Args({{"target", "switch.local"}}), "target \"switch.local\" is not an IPv4 address"},
        {Args({{"target", "256.0.0.1"}}), "is not an IPv4 address"},
        {Args({{"target", " 10.0.0.1"}}), "is not an IPv4 address"},
        {Args({{"target", "10.0.0.1:0"}}), "is not an IPv4 address"},
        {Args({{"target", "10.0.0.1:65536"}}), "is not an IPv4 address"},
        {Args({{"target", "10.0.0.1:"}}), "is not an IPv4 address"},
        {Args({{"target", "10.0.0.1:+80"}}), "is not an IPv4 address"},
        {Args({{"target", "::1"}}), "is not an IPv4 address"},
        {Args({{"target", "10.0.0.1"}, {"target", "10.0.0.2"}}), "target is given more than once"},
        {Args({{"target", "10.0.0.1"}, {"module", "nope"}}),
         "unknown module \"nope\" (known: default, system, statistics, wireless)"},
        {Args({{"target", "10.0.0.1"}, {"module", "a"}, {"module", "a"}}),
         "module is given more than once"},
        {Args({{"target", "10.0.0.1"}, {"module", ""}}), "unknown module \"\""},
    };
    for (const auto& c : cases) {
        TProbeQuery query;
        const QString reason = ParseProbeQuery(c.args, query);
        EXPECT_NE(reason.indexOf(QString::fromUtf8(c.reason)), -1)
            << reason.toStdString() << " / " << c.reason;
        EXPECT_FALSE(reason.contains(u'\n'));
    }
}

// A 300-digit target followed by a newline, a control character and a non-ASCII letter must be
// echoed cut short with "...", in under 160 characters. QuotedForError puts quotes around its
// input and replaces the newline and the é alike with '?'.
TEST(ProbeQuery, EchoesBadInputShortAndPrintable) {
    TProbeQuery query;
    const QString reason = ParseProbeQuery(
        {{QStringLiteral("target"), QString(300, u'9') + QStringLiteral("\n\x01\u00e9")}}, query);
    EXPECT_LT(reason.size(), 160);
    EXPECT_TRUE(reason.contains(QStringLiteral("...")));
    EXPECT_EQ(QuotedForError(QStringLiteral("a\nb\u00e9")).toStdString(), "\"a?b?\"");

    // kMaxQueryArguments + 1 unknown arguments ahead of a valid target are still refused, so the
    // limit counts every argument, known or not.
    std::vector<TQueryArgument> many(kMaxQueryArguments + 1,
                                     {QStringLiteral("x"), QStringLiteral("y")});
    many.push_back({QStringLiteral("target"), QStringLiteral("10.0.0.1")});
    EXPECT_TRUE(ParseProbeQuery(many, query).startsWith(QStringLiteral("too many")));
}

// Only plain decimals are accepted: digits with at most one point, at least one digit on each side
// of it, a value above zero, and at most 16 characters. There is no sign, exponent, space, nan or
// inf; leading zeros are allowed ("0010" is 10).
TEST(ScrapeTimeout, ReadsPositiveDecimalSeconds) {
    const struct {
        const char* text;
        std::optional<double> seconds;
    } cases[] = {
        {"10", 10.0},
        {"9.5", 9.5},
        {"0.25", 0.25},
        {"0010", 10.0},
        {"", {}},
        {"0", {}},
        {"0.0", {}},
        {"-1", {}},
        {"+1", {}},
        {"1e3", {}},
        {" 1", {}},
        {"1.", {}},
        {".5", {}},
        {"1.2.3", {}},
        {"nan", {}},
        {"inf", {}},
        {"99999999999999999", {}}, // longer than 16 characters
    };
    // EXPECT_EQ on optionals: an empty expectation matches only a refused text.
    for (const auto& c : cases)
        EXPECT_EQ(ParseScrapeTimeout(c.text), c.seconds) << c.text;
}

// The budget is the time-out less 500 ms, yet at least half the time-out and at least 1 ms, with
// the time-out capped at five minutes. No header counts as 10 s, giving 9500. For 1.0 s: 1000 -
// 500 = 500, which is half. For 0.5 s: 500 - 500 = 0, so half, 250. For 0.002 s: half of 2 ms, 1.
// For 1e6 s: capped at 300000, less 500, gives 299500.
TEST(ScrapeTimeout, ProbeBudgetLeavesTimeForTheAnswer) {
    EXPECT_EQ(ProbeBudgetMs(std::nullopt), 9500);
    EXPECT_EQ(ProbeBudgetMs(10.0), 9500);
    EXPECT_EQ(ProbeBudgetMs(1.0), 500);
    EXPECT_EQ(ProbeBudgetMs(0.5), 250); // at least half of it
    EXPECT_EQ(ProbeBudgetMs(0.002), 1);
    EXPECT_EQ(ProbeBudgetMs(1e6), 299500); // five minutes at most
}

} // namespace
