#pragma once
// TFTP datagrams (RFC 1350, options RFC 2347/2348): building and the one parser, shared by
// the client, the simulator's server and the test servers. A datagram that is not one of the
// five kinds, or is cut short, parses to nothing and is dropped by whoever received it.

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <cstdint>
#include <optional>

enum TTftpOpcode : uint16_t {
    tftpRrq = 1,
    tftpWrq = 2,
    tftpData = 3,
    tftpAck = 4,
    tftpError = 5,
    tftpOack = 6,
};

// Error codes of ERROR packets.
enum TTftpErrorCode : uint16_t {
    tftpErrUndefined = 0,
    tftpErrFileNotFound = 1,
    tftpErrAccessViolation = 2,
    tftpErrDiskFull = 3,
    tftpErrIllegalOperation = 4,
    tftpErrUnknownTransferId = 5,
    tftpErrFileExists = 6,
    tftpErrNoSuchUser = 7,
    tftpErrOptionNegotiation = 8,
};

namespace Tftp {

inline constexpr int kDefaultBlockSize = 512;
// blksize limits of RFC 2348.
inline constexpr int kMinBlockSize = 8;
inline constexpr int kMaxBlockSize = 65464;
// The longest server error text we keep.
inline constexpr int kMaxErrorText = 200;

using TOptions = QList<QPair<QByteArray, QByteArray>>;

struct TPacket {
    uint16_t Opcode = 0;
    uint16_t Block = 0;     // DATA, ACK
    uint16_t ErrorCode = 0; // ERROR
    QByteArray Text;        // ERROR: the message bytes as sent, up to the NUL
    QByteArray FileName;    // RRQ, WRQ
    QByteArray Mode;        // RRQ, WRQ, as sent
    TOptions Options;       // RRQ, WRQ, OACK: name and value pairs in order
    QByteArray Data;        // DATA
};

// The packet in a datagram, or nothing when it is shorter than its kind needs, has an
// unknown opcode, a request without its two NUL-ended fields or options that are not
// NUL-ended pairs.
std::optional<TPacket> Parse(const QByteArray& datagram);

QByteArray Request(uint16_t opcode, const QByteArray& fileName, const QByteArray& mode,
                   const TOptions& options = {});
QByteArray Data(uint16_t block, const QByteArray& data);
QByteArray Data(uint16_t block, const char* data, int length);
QByteArray Ack(uint16_t block);
QByteArray Error(uint16_t code, const QByteArray& text);
QByteArray Oack(const TOptions& options);

// The value of an option by name (case-insensitive, as RFC 2347 asks), nothing when absent.
std::optional<QByteArray> Option(const TOptions& options, const QByteArray& name);
// A blksize value: decimal digits only, within kMinBlockSize..`limit`.
std::optional<int> BlockSizeValue(const QByteArray& value, int limit);

// A peer's error text as it may be shown: printable ASCII only (the rest removed), cut to
// kMaxErrorText characters, spaces at the ends trimmed.
QString CleanText(const QByteArray& text);

// Data in netascii (RFC 1350, with RFC 764's line ends): LF becomes CR LF, a CR that is not
// part of a line end becomes CR NUL. Each byte maps on its own, so blocks can be encoded as
// they are read.
QByteArray NetasciiEncode(const QByteArray& data);

// A multicast group address (224.0.0.0 to 239.255.255.255) in host byte order.
bool IsMulticast(quint32 address);

} // namespace Tftp
