// TFTP datagrams: the one parser drops what is short or malformed; option values, peer texts
// and netascii are handled by small functions tested here by table.

#include "core/firmware/tftp_packet.h"

#include <gtest/gtest.h>

namespace {

// Takes an explicit length, so embedded NUL bytes stay in the array.
QByteArray B(const char* text, int length) {
    return QByteArray(text, length);
}

} // namespace

// Each case is too short for its opcode, has an unknown opcode, or lacks a required field or its
// closing NUL. Parse returns nothing for all of them.
TEST(TftpPacket, ShortAndMalformedDatagramsParseToNothing) {
    const QByteArray cases[] = {
        QByteArray(),
        B("\0", 1),
        B("\0\4", 2),
        B("\0\4\0", 3),
        B("\0\3\0", 3),
        B("\0\5\0", 3),
        B("\0\7\0\1", 4), // no such opcode
        B("\0\0\0\1", 4),
        B("\0\2name\0octet", 12), // mode without its NUL
        B("\0\2\0octet\0", 9),    // empty file name
        B("\0\6blksize\0", 10),   // option without its value
        B("\0\6blksize\0"
          "512",
          13),
        B("\0\6\0"
          "512\0",
          7), // option without a name
    };
    for (const QByteArray& c : cases)
        EXPECT_FALSE(Tftp::Parse(c)) << c.toHex().toStdString();
}

TEST(TftpPacket, EveryKindRoundTrips) {
    const Tftp::TOptions options = {{"blksize", "1024"}, {"tsize", "0"}};
    auto wrq = Tftp::Parse(Tftp::Request(tftpWrq, "ap_v210.dwn", "octet", options));
    ASSERT_TRUE(wrq);
    EXPECT_EQ(wrq->Opcode, tftpWrq);
    EXPECT_EQ(wrq->FileName, "ap_v210.dwn");
    EXPECT_EQ(wrq->Mode, "octet");
    EXPECT_EQ(wrq->Options, options);

    // The largest block number still round-trips.
    auto data = Tftp::Parse(Tftp::Data(0xFFFF, QByteArray(512, 'x')));
    ASSERT_TRUE(data);
    EXPECT_EQ(data->Block, 0xFFFF);
    EXPECT_EQ(data->Data, QByteArray(512, 'x'));
    // An empty data block parses, as a final block must.
    auto empty = Tftp::Parse(Tftp::Data(2, QByteArray()));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->Data.isEmpty());

    // The block number is read high byte first: bytes 0x12 and 0x34 give 0x1234.
    auto ack = Tftp::Parse(B("\0\4\x12\x34", 4));
    ASSERT_TRUE(ack);
    EXPECT_EQ(ack->Opcode, tftpAck);
    EXPECT_EQ(ack->Block, 0x1234);

    auto error = Tftp::Parse(Tftp::Error(1, "File not found"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->ErrorCode, 1);
    EXPECT_EQ(error->Text, "File not found");
    // A text without its NUL counts to the end of the datagram.
    auto unended = Tftp::Parse(B("\0\5\0\2no room", 11));
    ASSERT_TRUE(unended);
    EXPECT_EQ(unended->Text, "no room");

    auto oack = Tftp::Parse(Tftp::Oack({{"BLKSIZE", "1468"}}));
    ASSERT_TRUE(oack);
    // Options are looked up without regard to case.
    EXPECT_EQ(Tftp::Option(oack->Options, "blksize"), QByteArray("1468"));
    EXPECT_FALSE(Tftp::Option(oack->Options, "tsize"));
    // An OACK with no options at all is still valid.
    auto bare = Tftp::Parse(B("\0\6", 2));
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->Options.isEmpty());
}

TEST(TftpPacket, BlockSizeValuesByTable) {
    const struct {
        const char* Value;
        int Limit;
        std::optional<int> Expected;
    } cases[] = {
        {"512", 1500, 512}, {"8", 1500, 8},   {"1500", 1500, 1500}, {"1501", 1500, {}},
        {"7", 1500, {}},    {"0", 1500, {}},  {"70000", 65464, {}}, {"2000000000", 65464, {}},
        {"abc", 1500, {}},  {"", 1500, {}},   {" 512", 1500, {}},   {"+512", 1500, {}},
        {"512x", 1500, {}}, {"-8", 1500, {}},
    };
    // Only plain decimal digits are accepted, from 8 up to Limit. A leading space, a sign or
    // trailing characters are refused, and so is a value too large.
    for (const auto& c : cases)
        EXPECT_EQ(Tftp::BlockSizeValue(QByteArray(c.Value), c.Limit), c.Expected) << c.Value;
}

TEST(TftpPacket, PeerTextsArePrintableAndShort) {
    // Control bytes and the CR LF are dropped.
    EXPECT_EQ(Tftp::CleanText(B("Disk\x01 full\r\n", 12)), "Disk full");
    EXPECT_EQ(Tftp::CleanText(B("\xff\xfe"
                                "abc\x7f",
                                6)),
              "abc");
    // Long texts are cut to kMaxErrorText.
    EXPECT_EQ(Tftp::CleanText(QByteArray(1000, 'A')).size(), Tftp::kMaxErrorText);
    EXPECT_EQ(Tftp::CleanText("<b>bold</b>"), "<b>bold</b>"); // shown as plain text, kept
    EXPECT_EQ(Tftp::CleanText(QByteArray()), "");
}

TEST(TftpPacket, NetasciiTranslatesLineEndsAndBareCarriageReturns) {
    // LF becomes CR LF and every CR becomes CR NUL, even one already followed by LF, so 9 bytes
    // grow to 13.
    EXPECT_EQ(Tftp::NetasciiEncode(B("a\nb\rc\r\nd\0", 9)), B("a\r\nb\r\0c\r\0\r\nd\0", 13));
    EXPECT_EQ(Tftp::NetasciiEncode(QByteArray()), QByteArray());
}

TEST(TftpPacket, MulticastIsTheFirstOctet224To239) {
    // The address is a 32-bit number with the first octet in its top byte.
    EXPECT_TRUE(Tftp::IsMulticast(0xE0000001));  // 224.0.0.1
    EXPECT_TRUE(Tftp::IsMulticast(0xEFFFFFFF));  // 239.255.255.255
    EXPECT_FALSE(Tftp::IsMulticast(0xDFFFFFFF)); // 223.255.255.255
    EXPECT_FALSE(Tftp::IsMulticast(0xF0000000)); // 240.0.0.0
    EXPECT_FALSE(Tftp::IsMulticast(0x0A00E005)); // 10.0.224.5
}
