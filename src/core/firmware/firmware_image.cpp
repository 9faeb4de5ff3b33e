/*
 * Reads, checks and builds firmware images, which are a fixed-size header followed by the payload.
 * The header is stored scrambled: each byte is XORed with the key's mask, and positions are
 * exchanged within every whole 16-byte block. Checking and reading first descramble a copy of the
 * header with HeaderBytes. The header counts as valid when the byte sum of its first
 * kChecksummedSize bytes equals the little-endian 32-bit value at kChecksumOffset.
 * BuildFirmwareImage writes that sum before scrambling. The key can be parsed from text and
 * formatted back.
 */
#include "core/firmware/firmware_image.h"

#include "core/common/error.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace {

// The built-in constants, shared by the station, the image builder and the simulator.
constexpr uint8_t kDefaultMask = 0x5A;
// Each pair names two positions exchanged within every 16-byte block. Default copies these pairs
// into Swaps in order.
constexpr std::pair<uint8_t, uint8_t> kDefaultSwaps[8] = {{0, 13}, {1, 6}, {2, 9},  {3, 15},
                                                          {4, 11}, {5, 8}, {7, 12}, {10, 14}};

constexpr char kImageMark[] = "VANTOREL IMAGE";

// Little-endian: the bytes 78 56 34 12 give 0x12345678. Put32 writes the same order back.
uint32_t Get32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void Put32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void Swap(uint8_t* block, const std::pair<uint8_t, uint8_t>& positions) {
    std::swap(block[positions.first], block[positions.second]);
}

// Accepts "0x1F", "$1F" or "31", all giving 31, with surrounding spaces trimmed. Text outside
// lo..hi, such as "300" for a byte, gives nullopt.
std::optional<int> Number(const QString& text, int lo, int hi) {
    const QString t = text.trimmed();
    bool ok = false;
    int value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toInt(&ok, 16);
    else if (t.startsWith(u'$'))
        value = t.mid(1).toInt(&ok, 16);
    else
        value = t.toInt(&ok, 10);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return value;
}

// Works on a copy, so the image is left scrambled. The image must hold at least kHeaderSize bytes.
std::array<uint8_t, Firmware::kHeaderSize> HeaderBytes(const QByteArray& image,
                                                       const TFirmwareHeaderKey& key) {
    std::array<uint8_t, Firmware::kHeaderSize> header{};
    std::memcpy(header.data(), image.constData(), header.size());
    DescrambleHeader(header.data(), Firmware::kHeaderSize, key);
    return header;
}

} // namespace

TFirmwareHeaderKey TFirmwareHeaderKey::Default() {
    TFirmwareHeaderKey key;
    key.Mask = kDefaultMask;
    for (size_t i = 0; i < key.Swaps.size(); ++i)
        key.Swaps[i] = kDefaultSwaps[i];
    return key;
}

TFirmwareHeaderKey ParseFirmwareHeaderKey(const QString& maskText, const QString& swapsText) {
    TFirmwareHeaderKey key = TFirmwareHeaderKey::Default();
    // Blank text keeps the default mask, and likewise for the swaps below, so either part can be
    // set alone.
    if (!maskText.trimmed().isEmpty()) {
        const std::optional<int> mask = Number(maskText, 0, 255);
        if (!mask)
            throw EConvertError(
                QStringLiteral("Header Mask \"%1\" is not a byte value such as 0x5A")
                    .arg(maskText));
        key.Mask = static_cast<uint8_t>(*mask);
    }
    if (!swapsText.trimmed().isEmpty()) {
        const QStringList pairs = swapsText.split(u',');
        // The count must equal key.Swaps.size() exactly, because every pair of the default is
        // replaced.
        if (pairs.size() != static_cast<qsizetype>(key.Swaps.size()))
            throw EConvertError(QStringLiteral("Header Swaps \"%1\" must be eight pairs of "
                                               "positions 0..15 such as 0-13,1-6,...")
                                    .arg(swapsText));
        for (qsizetype i = 0; i < pairs.size(); ++i) {
            const QStringList ends = pairs[i].split(u'-');
            std::optional<int> a, b;
            if (ends.size() == 2) {
                a = Number(ends[0], 0, 15);
                b = Number(ends[1], 0, 15);
            }
            // Ends may be written in any notation Number accepts, such as "0x2-$5". A pair like
            // "3-3" is rejected.
            if (!a || !b || a.value() == b.value())
                throw EConvertError(QStringLiteral("Header Swaps: \"%1\" is not a pair of two "
                                                   "different positions 0..15")
                                        .arg(pairs[i].trimmed()));
            key.Swaps[static_cast<size_t>(i)] = {static_cast<uint8_t>(*a),
                                                 static_cast<uint8_t>(*b)};
        }
    }
    return key;
}

QString FirmwareHeaderMaskText(const TFirmwareHeaderKey& key) {
    // Example: a mask of 10 gives "0x0A", which Number reads back.
    return QStringLiteral("0x") +
           QString::number(key.Mask, 16).toUpper().rightJustified(2, QLatin1Char('0'));
}

// Writes the form the parser accepts, such as "2-5,1-7,...".
QString FirmwareHeaderSwapsText(const TFirmwareHeaderKey& key) {
    QStringList pairs;
    for (const auto& [a, b] : key.Swaps)
        pairs << QStringLiteral("%1-%2").arg(a).arg(b);
    return pairs.join(u',');
}

// In a length of 20, bytes 16..19 form no whole block, so they are only XORed.
void DescrambleHeader(uint8_t* buffer, int length, const TFirmwareHeaderKey& key) {
    for (int i = 0; i < length; ++i)
        buffer[i] ^= key.Mask;
    for (int block = 0; block + 16 <= length; block += 16)
        for (const auto& swap : key.Swaps)
            Swap(buffer + block, swap);
}

// Each exchange is its own inverse, so applying the pairs from last to first undoes
// DescrambleHeader's order.
void ScrambleHeader(uint8_t* buffer, int length, const TFirmwareHeaderKey& key) {
    // The exchanges undone in reverse order; the mask commutes with them.
    for (int block = 0; block + 16 <= length; block += 16)
        for (auto swap = key.Swaps.rbegin(); swap != key.Swaps.rend(); ++swap)
            Swap(buffer + block, *swap);
    for (int i = 0; i < length; ++i)
        buffer[i] ^= key.Mask;
}

// Unsigned, so the sum wraps modulo 2^32.
uint32_t ByteSum(const uint8_t* buffer, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += buffer[i];
    return sum;
}

QString FirmwareCheckText(TFirmwareCheck result) {
    switch (result) {
    case TFirmwareCheck::Ok:
        // Ok maps to an empty string, so callers can test the text for isEmpty().
        return {};
    case TFirmwareCheck::Invalid:
        return QString::fromLatin1(Firmware::kInvalidFileText);
    case TFirmwareCheck::Incompatible:
        return QString::fromLatin1(Firmware::kIncompatibleFileText);
    case TFirmwareCheck::ReadError:
        return QString::fromLatin1(Firmware::kFileReadingErrorText);
    }
    // Reached only for a value outside the enumerators.
    return {};
}

TFirmwareCheck CheckFirmwareImage(const QByteArray& image, std::optional<uint8_t> modelCode,
                                  const TFirmwareHeaderKey& key) {
    if (image.size() < Firmware::kMinFileSize)
        return TFirmwareCheck::Invalid;
    // A wrong key makes the checksum fail, so the result is Invalid, never Incompatible.
    const auto header = HeaderBytes(image, key);
    if (ByteSum(header.data(), Firmware::kChecksummedSize) !=
        Get32(header.data() + Firmware::kChecksumOffset))
        return TFirmwareCheck::Invalid;
    // Without a model code, a header with a valid checksum is Ok for any model.
    if (modelCode && header[Firmware::kModelOffset] != *modelCode)
        return TFirmwareCheck::Incompatible;
    return TFirmwareCheck::Ok;
}

std::optional<TFirmwareHeaderInfo> ReadFirmwareHeader(const QByteArray& image,
                                                      const TFirmwareHeaderKey& key) {
    // The checksum is not checked here. Checksum and ByteSum are both returned so the caller can
    // compare them.
    if (image.size() < Firmware::kHeaderSize)
        return std::nullopt;
    const auto header = HeaderBytes(image, key);
    TFirmwareHeaderInfo info;
    info.ModelCode = header[Firmware::kModelOffset];
    info.Checksum = Get32(header.data() + Firmware::kChecksumOffset);
    info.ByteSum = ByteSum(header.data(), Firmware::kChecksummedSize);
    info.PayloadLength = Get32(header.data() + Firmware::kPayloadLengthOffset);
    for (int i = 0; i < Firmware::kVersionSize; ++i) {
        const uint8_t c = header[static_cast<size_t>(Firmware::kVersionOffset + i)];
        if (c == 0)
            break;
        // Example: "1.2" then a zero gives "1.2". A byte 0x01 anywhere before the zero empties the
        // whole version.
        if (c < 0x20 || c > 0x7E) {
            info.Version.clear();
            break;
        }
        info.Version += QLatin1Char(static_cast<char>(c));
    }
    return info;
}

QByteArray BuildFirmwareImage(const QByteArray& payload, uint8_t modelCode, const QString& version,
                              const TFirmwareHeaderKey& key) {
    // At least one byte of the zero-filled field must remain as the terminator that
    // ReadFirmwareHeader stops at.
    if (version.size() >= Firmware::kVersionSize)
        throw EConvertError(QStringLiteral("The version text \"%1\" is longer than %2 characters")
                                .arg(version)
                                .arg(Firmware::kVersionSize - 1));
    for (QChar c : version)
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            throw EConvertError(
                QStringLiteral("The version text \"%1\" is not printable ASCII").arg(version));
    std::array<uint8_t, Firmware::kHeaderSize> header{};
    // Copied without its terminating zero.
    std::memcpy(header.data(), kImageMark, sizeof kImageMark - 1);
    header[Firmware::kModelOffset] = modelCode;
    const QByteArray versionBytes = version.toLatin1();
    std::memcpy(header.data() + Firmware::kVersionOffset, versionBytes.constData(),
                static_cast<size_t>(versionBytes.size()));
    Put32(header.data() + Firmware::kPayloadLengthOffset, static_cast<uint32_t>(payload.size()));
    // Computed over the plain header after every field is placed, so it matches what
    // CheckFirmwareImage sums after descrambling.
    Put32(header.data() + Firmware::kChecksumOffset,
          ByteSum(header.data(), Firmware::kChecksummedSize));
    ScrambleHeader(header.data(), Firmware::kHeaderSize, key);
    QByteArray image(reinterpret_cast<const char*>(header.data()), Firmware::kHeaderSize);
    image += payload;
    return image;
}

QString UpgradeFileName(const QString& path) {
    // With no separator, the result is -1, so the whole text is kept. Example:
    // "C:\images\Build.BIN" gives "build.bin".
    const qsizetype slash = std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\'));
    return path.mid(slash + 1).toLower();
}
