/*
 * Encodes and decodes TFTP datagrams as QByteArrays. Every 16-bit field is big-endian, and strings
 * and option pairs are NUL-ended. Parse switches on the opcode and rejects anything too short or
 * malformed instead of reading past the end. The builders write the same layouts that Parse reads,
 * so a built packet parses back to the same fields. The helpers check option values, clean peer
 * text and do netascii conversion for whoever uses the packets.
 */
#include "core/firmware/tftp_packet.h"

namespace Tftp {

namespace {

// The high byte goes first (network order): for example, 0x0203 becomes the bytes 02 03.
void Put16(QByteArray& out, uint16_t value) {
    out.append(static_cast<char>(value >> 8));
    out.append(static_cast<char>(value & 0xFF));
}

uint16_t Get16(const QByteArray& in, int at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(in[at]) << 8 |
                                 static_cast<uint8_t>(in[at + 1]));
}

// The NUL-ended field at `at`; false when the datagram ends before its NUL.
bool Field(const QByteArray& in, int& at, QByteArray& field) {
    const qsizetype end = in.indexOf('\0', at);
    if (end < 0)
        return false;
    field = in.mid(at, end - at);
    at = static_cast<int>(end) + 1;
    return true;
}

// Name and value pairs up to the end of the datagram.
bool Options(const QByteArray& in, int at, TOptions& options) {
    while (at < in.size()) {
        QByteArray name, value;
        // A name without its value, or with no NUL before the end, fails the whole datagram; an
        // empty name is refused too.
        if (!Field(in, at, name) || !Field(in, at, value) || name.isEmpty())
            return false;
        options.append({name, value});
    }
    return true;
}

void PutOptions(QByteArray& out, const TOptions& options) {
    for (const auto& [name, value] : options) {
        out += name;
        out += '\0';
        out += value;
        out += '\0';
    }
}

} // namespace

std::optional<TPacket> Parse(const QByteArray& in) {
    if (in.size() < 2)
        return std::nullopt;
    TPacket p;
    p.Opcode = Get16(in, 0);
    switch (p.Opcode) {
    case tftpRrq:
    case tftpWrq: {
        int at = 2;
        // The file name and the mode must both be NUL-ended, and the file name must not be empty;
        // anything after them must be complete option pairs.
        if (!Field(in, at, p.FileName) || !Field(in, at, p.Mode) || p.FileName.isEmpty() ||
            !Options(in, at, p.Options))
            return std::nullopt;
        return p;
    }
    case tftpData:
        if (in.size() < 4)
            return std::nullopt;
        p.Block = Get16(in, 2);
        // The data may be empty: a 4-byte DATA packet is a block with no bytes.
        p.Data = in.mid(4);
        return p;
    case tftpAck:
        if (in.size() < 4)
            return std::nullopt;
        p.Block = Get16(in, 2);
        return p;
    case tftpError: {
        if (in.size() < 4)
            return std::nullopt;
        p.ErrorCode = Get16(in, 2);
        // A text without its NUL is taken to the end: the code alone is what matters.
        const qsizetype end = in.indexOf('\0', 4);
        // With no NUL, mid(4, -1) takes every byte after the code.
        p.Text = in.mid(4, end < 0 ? -1 : end - 4);
        return p;
    }
    case tftpOack:
        // A bare 2-byte OACK parses to an empty option list.
        if (!Options(in, 2, p.Options))
            return std::nullopt;
        return p;
    default:
        return std::nullopt;
    }
}

QByteArray Request(uint16_t opcode, const QByteArray& fileName, const QByteArray& mode,
                   const TOptions& options) {
    QByteArray out;
    Put16(out, opcode);
    out += fileName;
    out += '\0';
    out += mode;
    out += '\0';
    PutOptions(out, options);
    return out;
}

QByteArray Data(uint16_t block, const char* data, int length) {
    QByteArray out;
    out.reserve(4 + length);
    Put16(out, tftpData);
    Put16(out, block);
    out.append(data, length);
    return out;
}

QByteArray Data(uint16_t block, const QByteArray& data) {
    return Data(block, data.constData(), static_cast<int>(data.size()));
}

QByteArray Ack(uint16_t block) {
    QByteArray out;
    Put16(out, tftpAck);
    Put16(out, block);
    return out;
}

QByteArray Error(uint16_t code, const QByteArray& text) {
    QByteArray out;
    Put16(out, tftpError);
    Put16(out, code);
    out += text;
    out += '\0';
    return out;
}

QByteArray Oack(const TOptions& options) {
    QByteArray out;
    Put16(out, tftpOack);
    PutOptions(out, options);
    return out;
}

std::optional<QByteArray> Option(const TOptions& options, const QByteArray& name) {
    for (const auto& [n, value] : options)
        if (n.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

std::optional<int> BlockSizeValue(const QByteArray& value, int limit) {
    // At most six digits keeps n within 999999, so the sum below cannot overflow an int; for
    // example, "1468" gives 1468, and "4" is refused as below kMinBlockSize.
    if (value.isEmpty() || value.size() > 6)
        return std::nullopt;
    int n = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    if (n < kMinBlockSize || n > limit)
        return std::nullopt;
    return n;
}

QString CleanText(const QByteArray& text) {
    QString out;
    for (char c : text) {
        if (c >= 0x20 && c <= 0x7E)
            out += QLatin1Char(c);
        // The length is checked after each kept character, so the text stops at exactly
        // kMaxErrorText before trimming, and trimming may shorten it further.
        if (out.size() >= kMaxErrorText)
            break;
    }
    return out.trimmed();
}

QByteArray NetasciiEncode(const QByteArray& data) {
    QByteArray out;
    // The reserve only guesses at the growth; the bytes added by CR and LF may exceed it.
    out.reserve(data.size() + data.size() / 16 + 2);
    for (char c : data) {
        if (c == '\n') {
            out += '\r';
            out += '\n';
        } else if (c == '\r') {
            out += '\r';
            out += '\0';
        } else {
            out += c;
        }
    }
    return out;
}

bool IsMulticast(quint32 address) {
    // Only the top octet decides: for example, 0xE0000001 has a top octet of 224 and counts as
    // multicast.
    const quint32 first = address >> 24;
    return first >= 224 && first <= 239;
}

} // namespace Tftp
