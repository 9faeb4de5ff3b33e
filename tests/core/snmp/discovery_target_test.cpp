// Discovery targets: the addresses a target names, and the one rule that Preferences, the
// settings, the command-line tool and discovery share.

#include "core/snmp/discovery_target.h"

#include <gtest/gtest.h>

TEST(DiscoveryTarget, AddressesOfTargetsAndRanges) {
    EXPECT_EQ(DiscoveryAddresses("255.255.255.255"), QStringList{"255.255.255.255"});
    EXPECT_EQ(DiscoveryAddresses(" 127.255.255.255 "), QStringList{"127.255.255.255"});
    // Leading zeros in each octet are removed from the returned text, so 000 becomes 0 and 009
    // becomes 9.
    EXPECT_EQ(DiscoveryAddresses("127.000.009.001"), QStringList{"127.0.9.1"});
    EXPECT_EQ(DiscoveryAddresses("127.0.9.0/29"),
              (QStringList{"127.0.9.1", "127.0.9.2", "127.0.9.3", "127.0.9.4", "127.0.9.5",
                           "127.0.9.6"}));
    EXPECT_EQ(DiscoveryAddresses("127.0.9.77/30"), (QStringList{"127.0.9.77", "127.0.9.78"}));
    // A /31 has no network or broadcast address to drop, so both of its addresses are kept.
    EXPECT_EQ(DiscoveryAddresses("127.0.9.4/31"), (QStringList{"127.0.9.4", "127.0.9.5"}));
    EXPECT_EQ(DiscoveryAddresses("127.0.9.4/32"), QStringList{"127.0.9.4"});
    EXPECT_EQ(DiscoveryAddresses("10.0.0.0/24").size(), 254);
    // /16 is the widest range accepted. 65536 addresses minus network and broadcast leaves 65534,
    // and the host part 200.7 is masked away, so the list starts at 10.1.0.1.
    const QStringList widest = DiscoveryAddresses("10.1.200.7/16");
    ASSERT_EQ(widest.size(), 65534);
    EXPECT_EQ(widest.first(), QStringLiteral("10.1.0.1"));
    EXPECT_EQ(widest.last(), QStringLiteral("10.1.255.254"));
    EXPECT_EQ(DiscoveryAddresses("255.255.255.252/30"),
              (QStringList{"255.255.255.253", "255.255.255.254"}));
    // Rejected inputs include a /8 wider than the /16 limit, and a space after the slash, which is
    // not trimmed as outer spaces are.
    for (const char* bad :
         {"", "host.example", "10.0.0.0/", "10.0.0.0/33", "10.0.0.0/x", "10.0.0/24", "::1",
          "10.0.0.0/8", "256.1.1.1", "1.2.3.4.5", "10.0.0.0/-1", "10.0.0.0/ 24", "localhost"}) {
        QString error;
        EXPECT_TRUE(DiscoveryAddresses(bad, &error).isEmpty()) << bad;
        EXPECT_FALSE(error.isEmpty()) << bad;
        // The error text written through the pointer must equal what DiscoveryTargetError reports
        // for the same input.
        EXPECT_EQ(DiscoveryTargetError(bad), error) << bad;
    }
}

// Each case must give the same verdict from both functions: no error exactly when at least one
// address comes back.
TEST(DiscoveryTarget, OneRuleForEveryone) {
    const std::pair<const char*, bool> cases[] = {
        {"255.255.255.255", true}, {"127.255.255.255", true}, {"10.0.0.0/24", true},
        {"192.168.1.7/32", true},  {" 10.1.2.3 ", true},      {"10.0.0.0/16", true},
        {"10.0.0.0/15", false},    {"10.0.0.0/8", false},     {"0.0.0.0/0", false},
        {"10.0.0.0/33", false},    {"10.0.0/24", false},      {"256.1.1.1", false},
        {"10.0.0.0/", false},      {"host.example", false},   {"", false},
        {"1.2.3.4/8/1", false},    {"-1.2.3.4", false},       {"+1.2.3.4", false},
    };
    for (const auto& [text, valid] : cases) {
        const QString target = QString::fromLatin1(text);
        EXPECT_EQ(DiscoveryTargetError(target).isEmpty(), valid) << text;
        EXPECT_EQ(!DiscoveryAddresses(target).isEmpty(), valid) << text;
    }
}

TEST(DiscoveryTarget, MessagesNameTheTargetAndTheLimit) {
    // The message differs for a range that is too wide and for text that does not parse, and it
    // quotes the target.
    EXPECT_EQ(DiscoveryTargetError("10.0.0.0/8"),
              QStringLiteral("The discovery range \"10.0.0.0/8\" is too large (at most /16)"));
    EXPECT_EQ(DiscoveryTargetError("10.0.0/24"),
              QStringLiteral("Invalid discovery target \"10.0.0/24\""));
    EXPECT_EQ(DiscoveryTargetError("10.0.0.0/16"), QString());
}
