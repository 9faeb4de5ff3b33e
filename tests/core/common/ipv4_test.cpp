// The one reader and writer of IPv4 address and range texts.

#include "core/common/ipv4.h"

#include <gtest/gtest.h>

TEST(Ipv4, AddressTexts) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t address;
    };
    const Case cases[] = {
        {"0.0.0.0", true, 0},
        {"255.255.255.255", true, 0xFFFFFFFFu},
        {"192.168.1.10", true, 0xC0A8010Au},
        {"127.0.0.1", true, 0x7F000001u},
        {" 10.1.2.3 ", true, 0x0A010203u}, // blanks around the whole text
        {"\t10.1.2.3\n", true, 0x0A010203u},
        {"010.001.000.009", true, 0x0A010009u}, // leading zeros are decimal, never octal
        {"008.0.0.1", true, 0x08000001u},
        {"", false, 0},
        {"   ", false, 0},
        {"1.2.3", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1.2.3.4.", false, 0},
        {".1.2.3.4", false, 0},
        {"1..2.3", false, 0},
        {"256.1.1.1", false, 0},
        {"1.2.3.999", false, 0},
        {"0010.0.0.1", false, 0}, // at most three digits
        {"1.2.3.0256", false, 0},
        {"+1.2.3.4", false, 0},
        {"-1.2.3.4", false, 0},
        {"1. 2.3.4", false, 0}, // no blanks inside
        {"1.2.3.4 x", false, 0},
        {"1.2.3.4/24", false, 0},
        {"0x7f.0.0.1", false, 0},
        {"1.2.3.a", false, 0},
        {"localhost", false, 0},
        {"host.example", false, 0},
        {"::1", false, 0},
        {"2130706433", false, 0},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        const std::optional<uint32_t> address = ParseIpv4(text);
        EXPECT_EQ(address.has_value(), c.valid) << c.text;
        EXPECT_EQ(IsIpv4(text), c.valid) << c.text;
        // The address is compared only when both the parse and the case are valid, so a wrong
        // accept shows only as the has_value failure.
        if (address && c.valid) {
            EXPECT_EQ(*address, c.address) << c.text;
        }
    }
    // A digit that is not ASCII (Arabic-Indic three) is no digit here.
    EXPECT_FALSE(ParseIpv4(QStringLiteral("1.2.3.\u0663")));
}

TEST(Ipv4, WrittenWithoutLeadingZerosAndReadBack) {
    EXPECT_EQ(FormatIpv4(0xC0A8010Au), QStringLiteral("192.168.1.10"));
    EXPECT_EQ(FormatIpv4(0), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(FormatIpv4(std::array<uint8_t, 4>{10, 0, 0, 254}), QStringLiteral("10.0.0.254"));
    EXPECT_EQ(Ipv4Fields(0xC0A8010Au), (std::array<uint8_t, 4>{192, 168, 1, 10}));
    EXPECT_EQ(NormalizedIpv4(QStringLiteral(" 010.001.000.009")), QStringLiteral("10.1.0.9"));
    EXPECT_EQ(NormalizedIpv4(QStringLiteral("1.2.3")), QString());
    // Round trip at both ends of the address range and at points in between.
    for (uint32_t address : {0u, 1u, 0x7F000001u, 0x80808080u, 0xFFFFFFFEu, 0xFFFFFFFFu})
        EXPECT_EQ(ParseIpv4(FormatIpv4(address)), address);
}

TEST(Ipv4, RangeTexts) {
    struct Case {
        const char* text;
        bool valid;
        uint32_t address;
        int prefix;
    };
    const Case cases[] = {
        {"10.0.0.0/24", true, 0x0A000000u, 24},
        {"127.0.9.77/30", true, 0x7F00094Du, 30},
        {"0.0.0.0/0", true, 0, 0},
        {"1.2.3.4/32", true, 0x01020304u, 32},
        {" 10.0.0.0/8 ", true, 0x0A000000u, 8},
        {"10.0.0.0/08", true, 0x0A000000u, 8},
        {"10.0.0.0", false, 0, 0},
        {"10.0.0.0/", false, 0, 0},
        {"10.0.0.0/33", false, 0, 0},
        {"10.0.0.0/100", false, 0, 0},
        {"10.0.0.0/-1", false, 0, 0},
        {"10.0.0.0/+8", false, 0, 0},
        {"10.0.0.0/ 24", false, 0, 0},
        {"10.0.0.0 /24", false, 0, 0},
        {"10.0.0.0/x", false, 0, 0},
        {"10.0.0/24", false, 0, 0},
        {"1.2.3.4/8/1", false, 0, 0},
        {"/24", false, 0, 0},
    };
    for (const Case& c : cases) {
        const std::optional<TIpv4Range> range = ParseIpv4Range(QString::fromLatin1(c.text));
        EXPECT_EQ(range.has_value(), c.valid) << c.text;
        if (range && c.valid) {
            EXPECT_EQ(range->Address, c.address) << c.text;
            EXPECT_EQ(range->Prefix, c.prefix) << c.text;
        }
    }
}

// For /29 the mask keeps the top 29 bits, 0xFFFFFFF8. The network ANDs it with .77 (0x4D) to give
// .72 (0x48), and the broadcast sets the three low bits, giving .79 (0x4F). /0 spans every
// address; /32 spans only the address itself.
TEST(Ipv4, RangeBounds) {
    const TIpv4Range range{0x7F00094Du, 29}; // 127.0.9.77/29
    EXPECT_EQ(range.Mask(), 0xFFFFFFF8u);
    EXPECT_EQ(range.Network(), 0x7F000948u);
    EXPECT_EQ(range.Broadcast(), 0x7F00094Fu);
    const TIpv4Range all{0x01020304u, 0};
    EXPECT_EQ(all.Mask(), 0u);
    EXPECT_EQ(all.Network(), 0u);
    EXPECT_EQ(all.Broadcast(), 0xFFFFFFFFu);
    const TIpv4Range one{0x01020304u, 32};
    EXPECT_EQ(one.Network(), 0x01020304u);
    EXPECT_EQ(one.Broadcast(), 0x01020304u);
}
