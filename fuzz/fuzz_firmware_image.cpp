// libFuzzer target: arbitrary bytes as a firmware image file (.dwn), checked as the station
// checks it before anything is sent, with a model code and descrambling constants taken from
// the input. The check must agree with a plain reading of the header rules (mask, then the
// exchanges on whole 16-byte blocks; checksum = byte sum of 0..217, little-endian at 218;
// model code at 24; at least 242 bytes), scrambling must undo descrambling, an image built
// from the input's payload must pass, and the settings' texts of the constants must read
// back to the same constants.
//
// Input: [flags] [model] [mask] [8 bytes: the exchanges, a position per nibble] then the
// image. Flag bit 0: the built-in constants instead; bit 1: no model code (check without
// one). The last up to 64 bytes of the image also serve as settings texts and a version.

#include "core/common/error.h"
#include "core/firmware/firmware_image.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

constexpr size_t kPrefix = 11;

void Fail(const char* what) {
    std::fprintf(stderr, "firmware image: %s\n", what);
    std::abort();
}

// The header rules as written, byte by byte, without the library's helpers.
TFirmwareCheck ReferenceCheck(const QByteArray& image, std::optional<uint8_t> model,
                              const TFirmwareHeaderKey& key) {
    if (image.size() < 242)
        return TFirmwareCheck::Invalid;
    uint8_t header[222];
    for (int i = 0; i < 222; ++i)
        header[i] = static_cast<uint8_t>(image[i]) ^ key.Mask;
    for (int block = 0; block < 13; ++block)
        for (const auto& [a, b] : key.Swaps) {
            const uint8_t t = header[block * 16 + a];
            header[block * 16 + a] = header[block * 16 + b];
            header[block * 16 + b] = t;
        }
    uint32_t sum = 0;
    for (int i = 0; i < 218; ++i)
        sum += header[i];
    const uint32_t stored =
        static_cast<uint32_t>(header[218]) | static_cast<uint32_t>(header[219]) << 8 |
        static_cast<uint32_t>(header[220]) << 16 | static_cast<uint32_t>(header[221]) << 24;
    if (sum != stored)
        return TFirmwareCheck::Invalid;
    if (model && header[24] != *model)
        return TFirmwareCheck::Incompatible;
    return TFirmwareCheck::Ok;
}

TFirmwareHeaderKey KeyFrom(const uint8_t* data) {
    TFirmwareHeaderKey key;
    key.Mask = data[0];
    for (size_t i = 0; i < key.Swaps.size(); ++i)
        key.Swaps[i] = {static_cast<uint8_t>(data[1 + i] >> 4),
                        static_cast<uint8_t>(data[1 + i] & 0x0F)};
    return key;
}

void CheckSettingsTexts(const QByteArray& tail) {
    // Two texts separated by the first NUL, as a settings file could hold them.
    const qsizetype nul = tail.indexOf('\0');
    const QString mask = QString::fromLatin1(tail.left(nul < 0 ? tail.size() : nul));
    const QString swaps = nul < 0 ? QString() : QString::fromLatin1(tail.mid(nul + 1));
    TFirmwareHeaderKey key;
    try {
        key = ParseFirmwareHeaderKey(mask, swaps);
    } catch (const EConvertError&) {
        return; // refused with a reason: fine
    }
    for (const auto& [a, b] : key.Swaps)
        if (a > 15 || b > 15 || a == b)
            Fail("accepted an exchange outside 0..15");
    const TFirmwareHeaderKey again =
        ParseFirmwareHeaderKey(FirmwareHeaderMaskText(key), FirmwareHeaderSwapsText(key));
    if (!(again == key))
        Fail("settings texts do not read back");
}

void CheckBuilt(const QByteArray& payload, uint8_t model, const QByteArray& versionBytes,
                const TFirmwareHeaderKey& key) {
    const QString version = QString::fromLatin1(versionBytes);
    QByteArray built;
    try {
        built = BuildFirmwareImage(payload, model, version, key);
    } catch (const EConvertError&) {
        bool printable = version.size() < Firmware::kVersionSize;
        for (QChar c : version)
            printable = printable && c.unicode() >= 0x20 && c.unicode() <= 0x7E;
        if (printable)
            Fail("a printable short version was refused");
        return;
    }
    if (built.size() != Firmware::kHeaderSize + payload.size())
        Fail("built image has the wrong size");
    const TFirmwareCheck expected =
        built.size() < Firmware::kMinFileSize ? TFirmwareCheck::Invalid : TFirmwareCheck::Ok;
    if (CheckFirmwareImage(built, model, key) != expected)
        Fail("a built image does not pass the check");
    const std::optional<TFirmwareHeaderInfo> info = ReadFirmwareHeader(built, key);
    if (!info || info->ModelCode != model || info->Version != version ||
        info->PayloadLength != static_cast<uint32_t>(payload.size()) ||
        info->Checksum != info->ByteSum)
        Fail("a built header does not read back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kPrefix)
        return 0;
    const uint8_t flags = data[0];
    const std::optional<uint8_t> model =
        (flags & 2) ? std::nullopt : std::optional<uint8_t>(data[1]);
    const TFirmwareHeaderKey key = (flags & 1) ? TFirmwareHeaderKey::Default() : KeyFrom(data + 2);
    const QByteArray image(reinterpret_cast<const char*>(data + kPrefix),
                           static_cast<qsizetype>(size - kPrefix));

    const TFirmwareCheck check = CheckFirmwareImage(image, model, key);
    if (check != ReferenceCheck(image, model, key))
        Fail("the check disagrees with the header rules");
    if (check != TFirmwareCheck::Ok && FirmwareCheckText(check).isEmpty())
        Fail("a refusal without its text");

    const std::optional<TFirmwareHeaderInfo> info = ReadFirmwareHeader(image, key);
    if (info.has_value() != (image.size() >= Firmware::kHeaderSize))
        Fail("header read for the wrong sizes");
    if (info && check != TFirmwareCheck::Invalid && info->Checksum != info->ByteSum)
        Fail("a valid image with a checksum that does not match");

    // Scrambling undoes descrambling, for any length.
    const int length = static_cast<int>(std::min<qsizetype>(image.size(), 4096));
    QByteArray header = image.left(length);
    auto* bytes = reinterpret_cast<uint8_t*>(header.data());
    DescrambleHeader(bytes, length, key);
    ScrambleHeader(bytes, length, key);
    if (header != image.left(length))
        Fail("scrambling does not undo descrambling");

    const QByteArray tail = image.right(64);
    CheckSettingsTexts(tail);
    CheckBuilt(image.left(image.size() / 2), data[1], tail.left(tail.size() / 2), key);

    const QString name = UpgradeFileName(QString::fromLatin1(tail));
    if (name.contains(u'/') || name.contains(u'\\') || name != name.toLower())
        Fail("a file name with a folder or upper case");
    return 0;
}
