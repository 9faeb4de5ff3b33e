// Firmware image files: the header constants and their settings texts, scrambling, the
// station's check, the builder, the name a device is given, and the host list of a run.

#include "core/common/error.h"
#include "core/firmware/firmware_image.h"
#include "core/firmware/firmware_upgrade.h"

#include <QRandomGenerator>
#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Same seed, same bytes. bounded(256) gives values from 0 to 255.
QByteArray Bytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// Non-const QByteArray::data() detaches a shared copy, so scrambling `bytes` leaves `plain`
// unchanged.
uint8_t* Data(QByteArray& bytes) {
    return reinterpret_cast<uint8_t*>(bytes.data());
}

} // namespace

TEST(FirmwareHeaderKey, BuiltInConstantsReadAndWriteAsSettingsTexts) {
    const TFirmwareHeaderKey key = TFirmwareHeaderKey::Default();
    EXPECT_EQ(FirmwareHeaderMaskText(key), "0x5A");
    EXPECT_EQ(FirmwareHeaderSwapsText(key), "0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-14");
    // Empty or blank texts give back the built-in key.
    EXPECT_EQ(ParseFirmwareHeaderKey(QString(), QString()), key);
    EXPECT_EQ(ParseFirmwareHeaderKey(QStringLiteral("  "), QStringLiteral(" ")), key);
    EXPECT_EQ(ParseFirmwareHeaderKey(FirmwareHeaderMaskText(key), FirmwareHeaderSwapsText(key)),
              key);

    // "$a5" is read as hex 0xA5, and spaces after commas are accepted. Pairs keep their written
    // order, so Swaps[7] is the last pair.
    const TFirmwareHeaderKey other = ParseFirmwareHeaderKey(
        QStringLiteral("$a5"), QStringLiteral("0-1, 1-2,2-3,3-4,4-5,5-6,6-7, 15-0"));
    EXPECT_EQ(other.Mask, 0xA5);
    EXPECT_EQ(other.Swaps[1], (std::pair<uint8_t, uint8_t>(1, 2)));
    EXPECT_EQ(other.Swaps[7], (std::pair<uint8_t, uint8_t>(15, 0)));
    EXPECT_EQ(FirmwareHeaderMaskText(other), "0xA5");
    // Without a hex prefix the mask is decimal: "90" is 90, not 0x90.
    EXPECT_EQ(ParseFirmwareHeaderKey(QStringLiteral("90"), QString()).Mask, 90);
    // A text left empty keeps the built-in value of that half.
    EXPECT_EQ(ParseFirmwareHeaderKey(QStringLiteral("0x11"), QString()).Swaps, key.Swaps);
}

TEST(FirmwareHeaderKey, BadSettingsTextsAreRefusedWithTheirReason) {
    const QString swaps = QStringLiteral("0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-14");
    // Each case must throw EConvertError with a message starting "Header ". Refused masks are
    // above 255, negative, not numeric, or a bare "0x". Swap lists need exactly eight
    // comma-separated pairs of two different positions from 0 to 15.
    const struct {
        const char* Mask;
        const char* Swaps;
    } cases[] = {
        {"0x100", ""},
        {"-1", ""},
        {"zz", ""},
        {"0x", ""},
        {"", "0-13,1-6,2-9,3-15,4-11,5-8,7-12"},           // seven pairs
        {"", "0-13,1-6,2-9,3-15,4-11,5-8,7-12,10-14,0-1"}, // nine
        {"", "0-16,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},     // no position 16
        {"", "3-3,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},      // not an exchange
        {"", "a-b,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},
        {"", "1-2-3,1-6,2-9,3-15,4-11,5-8,7-12,10-14"},
        {"", "0-13;1-6;2-9;3-15;4-11;5-8;7-12;10-14"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Mask) + " / " + c.Swaps);
        try {
            ParseFirmwareHeaderKey(QString::fromLatin1(c.Mask), QString::fromLatin1(c.Swaps));
            ADD_FAILURE() << "accepted";
        } catch (const EConvertError& e) {
            EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Header ")))
                << e.Message().toStdString();
        }
    }
    // A zero mask with the built-in swaps is accepted, so zero itself is not refused.
    EXPECT_NO_THROW(ParseFirmwareHeaderKey(QStringLiteral("0x00"), swaps));
}

TEST(FirmwareHeader, ScramblingIsUndoneByDescramblingForAnyKey) {
    const TFirmwareHeaderKey keys[] = {
        TFirmwareHeaderKey::Default(),
        // Exchanges that share positions: their order matters.
        ParseFirmwareHeaderKey(QStringLiteral("0x00"),
                               QStringLiteral("0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8")),
        ParseFirmwareHeaderKey(QStringLiteral("0xFF"),
                               QStringLiteral("15-0,0-7,7-3,3-12,12-9,9-1,1-14,14-2")),
    };
    for (const TFirmwareHeaderKey& key : keys) {
        SCOPED_TRACE(FirmwareHeaderSwapsText(key).toStdString());
        // Seeding with the mask plus one gives each key its own header bytes.
        const QByteArray plain = Bytes(Firmware::kHeaderSize, key.Mask + 1u);
        QByteArray bytes = plain;
        ScrambleHeader(Data(bytes), Firmware::kHeaderSize, key);
        EXPECT_NE(bytes, plain);
        DescrambleHeader(Data(bytes), Firmware::kHeaderSize, key);
        EXPECT_EQ(bytes, plain);
    }
}

TEST(FirmwareHeader, DescramblingMasksEveryByteAndExchangesOnlyWholeBlocksInOrder) {
    const TFirmwareHeaderKey chain = ParseFirmwareHeaderKey(
        QStringLiteral("0x5A"), QStringLiteral("0-1,1-2,2-3,3-4,4-5,5-6,6-7,7-8"));
    // Byte i is stored as i ^ 0x5A, so unmasking leaves each byte equal to its original index and
    // every moved byte shows where it came from.
    QByteArray bytes(Firmware::kHeaderSize, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i ^ 0x5A);
    // The positions are places within each 16-byte block. After 0-1, place 0 holds 1; after 1-2,
    // place 1 holds 2 and place 2 holds 0. After 7-8, places 0..7 hold 1..8 and place 8 holds 0.
    // Block 12 starts at 192, so its place 8 holds 192.
    DescrambleHeader(Data(bytes), Firmware::kHeaderSize, chain);
    // Exchanged in order, the byte at 0 travels to 8 and the others move one place down.
    EXPECT_EQ(static_cast<uint8_t>(bytes[8]), 0);
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 1);
    EXPECT_EQ(static_cast<uint8_t>(bytes[7]), 8);
    EXPECT_EQ(static_cast<uint8_t>(bytes[9]), 9);
    EXPECT_EQ(static_cast<uint8_t>(bytes[16 * 12 + 8]), 16 * 12);
    // 13 whole blocks cover 0..207; the 14 bytes after them are only unmasked.
    for (int i = 208; i < Firmware::kHeaderSize; ++i)
        EXPECT_EQ(static_cast<uint8_t>(bytes[i]), i) << i;
}

TEST(FirmwareHeader, ByteSumAddsUnsignedBytes) {
    const uint8_t ones[3] = {0xFF, 0xFF, 0xFF};
    // 3 × 255 = 765, and a zero length sums to 0.
    EXPECT_EQ(ByteSum(ones, 3), 765u);
    EXPECT_EQ(ByteSum(ones, 0), 0u);
    std::array<uint8_t, Firmware::kChecksummedSize> full;
    full.fill(0xFF);
    // 218 × 255 = 55590 for the whole checksummed span.
    EXPECT_EQ(ByteSum(full.data(), Firmware::kChecksummedSize), 218u * 255u);
}

TEST(FirmwareCheck, TheStationsCheckByTable) {
    const TFirmwareHeaderKey key = TFirmwareHeaderKey::Default();
    // A 20-byte payload makes 242 bytes, so the header is 222 bytes.
    const QByteArray good = BuildFirmwareImage(Bytes(20, 1), 0x11, QStringLiteral("2.5.0"), key);
    ASSERT_EQ(good.size(), 242);
    QByteArray badSum = good;
    // Byte 40 lies inside the summed span 0..217. Byte 219 lies in the stored checksum at
    // 218..221. Byte 230 is payload, which no check covers.
    badSum[40] = static_cast<char>(badSum[40] ^ 0x01);
    QByteArray badStoredSum = good;
    badStoredSum[219] = static_cast<char>(badStoredSum[219] ^ 0x10);
    QByteArray payloadChanged = good;
    payloadChanged[230] = static_cast<char>(payloadChanged[230] ^ 0xFF); // not covered

    // A 19-byte payload (241 bytes) is Invalid while 242 passes. A model mismatch is Incompatible,
    // and no model skips that comparison. An image built with another mask fails under the default
    // key.
    const struct {
        const char* Name;
        QByteArray Image;
        std::optional<uint8_t> Model;
        TFirmwareCheck Expected;
    } cases[] = {
        {"241 bytes", BuildFirmwareImage(Bytes(19, 2), 0x11, QString(), key), 0x11,
         TFirmwareCheck::Invalid},
        {"242 bytes", good, 0x11, TFirmwareCheck::Ok},
        {"large", BuildFirmwareImage(Bytes(100000, 3), 0x11, QString(), key), 0x11,
         TFirmwareCheck::Ok},
        {"empty", QByteArray(), 0x11, TFirmwareCheck::Invalid},
        {"covered byte changed", badSum, 0x11, TFirmwareCheck::Invalid},
        {"stored checksum changed", badStoredSum, 0x11, TFirmwareCheck::Invalid},
        {"payload changed", payloadChanged, 0x11, TFirmwareCheck::Ok},
        {"other model", good, 0x15, TFirmwareCheck::Incompatible},
        {"no model given", good, std::nullopt, TFirmwareCheck::Ok},
        {"other constants",
         BuildFirmwareImage(Bytes(64, 4), 0x11, QString(),
                            ParseFirmwareHeaderKey(QStringLiteral("0x33"), QString())),
         0x11, TFirmwareCheck::Invalid},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFirmwareImage(c.Image, c.Model, key), c.Expected) << c.Name;

    EXPECT_EQ(FirmwareCheckText(TFirmwareCheck::Invalid), "Invalid firmware file!");
    EXPECT_EQ(FirmwareCheckText(TFirmwareCheck::Incompatible),
              "Incompatible firmware file! Please make sure you are using the correct firmware "
              "file.");
    EXPECT_EQ(FirmwareCheckText(TFirmwareCheck::ReadError), "File reading error!");
    EXPECT_EQ(FirmwareCheckText(TFirmwareCheck::Ok), "");
}

TEST(FirmwareCheck, AHeaderLaidOutByHandPassesWithTheSettingsConstants) {
    // Not made by our builder: model at 24, byte sum of 0..217 little-endian at 218.
    const TFirmwareHeaderKey key = ParseFirmwareHeaderKey(
        QStringLiteral("0xC3"), QStringLiteral("0-15,1-14,2-13,3-12,4-11,5-10,6-9,7-8"));
    // The model byte and the little-endian sum are written in plain form first; only then is the
    // header scrambled with the settings key.
    QByteArray image = Bytes(300, 5);
    image[24] = static_cast<char>(0x26);
    uint32_t sum = 0;
    for (int i = 0; i < 218; ++i)
        sum += static_cast<uint8_t>(image[i]);
    for (int i = 0; i < 4; ++i)
        image[218 + i] = static_cast<char>(sum >> (8 * i));
    ScrambleHeader(Data(image), Firmware::kHeaderSize, key);
    EXPECT_EQ(CheckFirmwareImage(image, 0x26, key), TFirmwareCheck::Ok);
    // Read with the built-in key, the same image no longer descrambles to a matching sum.
    EXPECT_EQ(CheckFirmwareImage(image, 0x26, TFirmwareHeaderKey::Default()),
              TFirmwareCheck::Invalid);
    const auto info = ReadFirmwareHeader(image, key);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ModelCode, 0x26);
    // Checksum is the stored value and ByteSum the recomputed one; here both equal the hand-made
    // sum.
    EXPECT_EQ(info->Checksum, sum);
    EXPECT_EQ(info->ByteSum, sum);
}

TEST(FirmwareBuilder, TheHeaderCarriesModelVersionAndPayloadLength) {
    const TFirmwareHeaderKey key = TFirmwareHeaderKey::Default();
    const QByteArray payload = Bytes(5000, 6);
    const QByteArray image = BuildFirmwareImage(payload, 0x16, QStringLiteral("3.0.1 beta"), key);
    // The image is the header followed by the payload unchanged.
    EXPECT_EQ(image.size(), Firmware::kHeaderSize + payload.size());
    EXPECT_EQ(image.mid(Firmware::kHeaderSize), payload);
    const auto info = ReadFirmwareHeader(image, key);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ModelCode, 0x16);
    EXPECT_EQ(info->Version, "3.0.1 beta");
    EXPECT_EQ(info->PayloadLength, 5000u);
    EXPECT_EQ(info->Checksum, info->ByteSum);
    // Scrambled: the version text is not readable in the file.
    EXPECT_FALSE(image.left(Firmware::kHeaderSize).contains("3.0.1"));
    // 221 bytes is one short of a header, so nothing is read.
    EXPECT_FALSE(ReadFirmwareHeader(image.left(221), key));

    // The version may be up to 31 characters. A 32nd character or a line feed makes the builder
    // throw.
    EXPECT_THROW(BuildFirmwareImage(payload, 1, QString(31, u'x') + u'y', key), EConvertError);
    EXPECT_THROW(BuildFirmwareImage(payload, 1, QStringLiteral("1.0\n"), key), EConvertError);
    EXPECT_NO_THROW(BuildFirmwareImage(payload, 1, QString(31, u'x'), key));
}

TEST(FirmwareUpgradeNames, TheDeviceGetsTheFileNameInLowerCase) {
    // Keeps the part after the last backslash or slash and lower-cases it.
    EXPECT_EQ(UpgradeFileName(QStringLiteral("C:\\Firmware\\AP_V210.DWN")), "ap_v210.dwn");
    EXPECT_EQ(UpgradeFileName(QStringLiteral("/tmp/images/Bridge-2.5.DWN")), "bridge-2.5.dwn");
    EXPECT_EQ(UpgradeFileName(QStringLiteral("plain.dwn")), "plain.dwn");
}

TEST(FirmwareUpgradeNames, HostsAreSplitAtTabsLineEndsAndSpaces) {
    // Splits at tab, CR, LF and space, dropping empty pieces such as the one after a trailing tab.
    EXPECT_EQ(TFirmwareUpgrade::SplitHosts(QStringLiteral("10.0.0.5\t10.0.0.6")),
              (QStringList{"10.0.0.5", "10.0.0.6"}));
    EXPECT_EQ(TFirmwareUpgrade::SplitHosts(QStringLiteral("a\r\nb c\t")),
              (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(TFirmwareUpgrade::SplitHosts(QString()).isEmpty());

    TDeviceInfo info;
    info.ProductType = 3;
    const TFirmwareUpgrade run(QStringLiteral("10.0.0.5\t10.0.0.6"), info);
    // Hosts are shown joined by ", ".
    EXPECT_EQ(run.AddressText(), "10.0.0.5, 10.0.0.6");
    // Product type 3 gives the WEB caption.
    EXPECT_EQ(run.Caption(), "Upgrade WEB Firmware");
    // TftpPort starts at 69, the standard TFTP port.
    EXPECT_EQ(run.TftpPort, 69);
}
