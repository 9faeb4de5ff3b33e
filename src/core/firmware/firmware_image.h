#pragma once
// Firmware image files (.dwn): the scrambled header, its check as the station does it, and
// the builder our tools and the simulator use. One definition of the header constants lives
// here; the operator may replace them by settings (group "Firmware": "Header Mask",
// "Header Swaps") when the maker's images use others.
//
// The header is the first 222 bytes of the file, scrambled. Descrambled:
//   0..217   the bytes the checksum covers; of them
//     24       the model code (the device reports it in bits 8..15 of "Capability")
//   218..221 the checksum: the byte sum of 0..217, 32-bit little-endian.
// Images we build also carry, inside the covered bytes:
//   0..15    "VANTOREL IMAGE" and NULs
//   32..63   the version text, NUL-padded (the simulator reports it as "S/W Version")
//   64..67   the payload length after the header, 32-bit little-endian
// A file must be at least 242 bytes long; the whole file, header included, is what is sent.

#include <QByteArray>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace Firmware {

inline constexpr int kHeaderSize = 222;
inline constexpr int kChecksummedSize = 218;
inline constexpr int kModelOffset = 24;
inline constexpr int kChecksumOffset = 218;
inline constexpr int kMinFileSize = 242;
inline constexpr int kVersionOffset = 32;
inline constexpr int kVersionSize = 32; // the text is at most 31 characters
inline constexpr int kPayloadLengthOffset = 64;

// The messages of the station's check.
inline constexpr const char* kInvalidFileText = "Invalid firmware file!";
inline constexpr const char* kIncompatibleFileText =
    "Incompatible firmware file! Please make sure you are using the correct firmware file.";
inline constexpr const char* kFileReadingErrorText = "File reading error!";

} // namespace Firmware

// The descrambling constants: every header byte is XORed with Mask, then each whole 16-byte
// block has Swaps carried out in order (exchange the bytes at the two positions).
struct TFirmwareHeaderKey {
    uint8_t Mask = 0;
    std::array<std::pair<uint8_t, uint8_t>, 8> Swaps{};

    // The built-in constants.
    static TFirmwareHeaderKey Default();
    bool operator==(const TFirmwareHeaderKey&) const = default;
};

// The settings' texts: the mask as "0x5A" ("$5A" and decimal are read too), the swaps as
// eight pairs of positions 0..15, "0-13,1-6,...". An empty text stands for the built-in
// value. Throws EConvertError with the reason for anything else.
TFirmwareHeaderKey ParseFirmwareHeaderKey(const QString& maskText, const QString& swapsText);
QString FirmwareHeaderMaskText(const TFirmwareHeaderKey& key);
QString FirmwareHeaderSwapsText(const TFirmwareHeaderKey& key);

// In place, on the first `length` bytes.
void DescrambleHeader(uint8_t* buffer, int length, const TFirmwareHeaderKey& key);
void ScrambleHeader(uint8_t* buffer, int length, const TFirmwareHeaderKey& key);
uint32_t ByteSum(const uint8_t* buffer, int count);

enum class TFirmwareCheck {
    Ok,
    Invalid,      // shorter than 242 bytes, or the checksum does not match
    Incompatible, // the model code is another than the device's
    ReadError,    // the file could not be read
};
// The operator's text of a result (empty for Ok).
QString FirmwareCheckText(TFirmwareCheck result);

// The station's check of an image in memory against a device's model code; without a model
// code only size and checksum are checked.
TFirmwareCheck CheckFirmwareImage(const QByteArray& image, std::optional<uint8_t> modelCode,
                                  const TFirmwareHeaderKey& key);

// What a descrambled header holds (no check is made).
struct TFirmwareHeaderInfo {
    uint8_t ModelCode = 0;
    uint32_t Checksum = 0;      // as stored
    uint32_t ByteSum = 0;       // as computed
    QString Version;            // printable text at the version offset, empty when none
    uint32_t PayloadLength = 0; // as stored by our builder
};
// Nothing when the image is shorter than a header.
std::optional<TFirmwareHeaderInfo> ReadFirmwareHeader(const QByteArray& image,
                                                      const TFirmwareHeaderKey& key);

// A scrambled header for the model and version followed by the payload. Throws
// EConvertError for a version that is too long or not printable ASCII.
QByteArray BuildFirmwareImage(const QByteArray& payload, uint8_t modelCode, const QString& version,
                              const TFirmwareHeaderKey& key);

// The name a device is given for an image: the file name part of a path (after the last
// '/' or '\'), in lower case.
QString UpgradeFileName(const QString& path);
