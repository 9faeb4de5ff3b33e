// libFuzzer target: the TFTP client (TIdTrivialFTP) uploading a file to a server whose every
// answer comes from the input, without sockets and without waiting: a scripted transport
// hands the client the input's datagrams and moves a clock of its own.
//
// Whatever the server says, the client must end (success or one of its errors, nothing
// else), report progress that never goes back or beyond the file, send DATA to one peer
// only, and never count a transfer complete unless the blocks it sent, in order, are the
// file (translated for netascii).
//
// Input: [block size] [mode and host] [size low] [size high], then records of
// [kind] [length] [bytes]: kind 0 a datagram from the server's port, 1 from another port of
// the server's address, 2 from another address, 3 silence (length x 50 ms), 4 the ACK of the
// last DATA block sent, 5 an OACK granting blksize = the record's bytes. When the records
// run out, the server is silent.

#include "core/common/error.h"
#include "core/firmware/id_trivial_ftp.h"
#include "core/firmware/tftp_packet.h"
#include "core/firmware/tftp_transport.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr quint32 kServer = 0x7F000001;   // 127.0.0.1, also the answer to a multicast request
constexpr quint32 kStranger = 0x7F000063; // 127.0.0.99
constexpr quint16 kServerPort = 3001;

void Fail(const char* what) {
    std::fprintf(stderr, "tftp client: %s\n", what);
    std::abort();
}

struct TRecord {
    uint8_t Kind;
    QByteArray Bytes;
};

// What the client sent, kept by the target: the transport goes with the transfer.
struct TSentData {
    std::optional<TUdpPeer> Peer;
    bool HaveBlock = false;
    uint16_t LastBlock = 0;
    QByteArray LastData;
    QByteArray File; // the blocks in order
    int Transports = 0;
};

class TScriptedTransport : public TTftpTransport {
public:
    TScriptedTransport(std::vector<TRecord> records, TSentData& sent)
        : m_records(std::move(records)), m_data(sent) {
        ++m_data.Transports;
    }

    void Open() override { m_open = true; }
    bool IsOpen() const override { return m_open; }
    qint64 Now() const override { return m_now; }

    void SendTo(const QByteArray& datagram, const TUdpPeer& to) override {
        ++m_now; // time moves, so a client that never waits still reaches its time-outs
        const std::optional<Tftp::TPacket> packet = Tftp::Parse(datagram);
        if (!packet)
            Fail("the client sent a datagram that does not parse");
        if (packet->Opcode != tftpData)
            return;
        if (m_data.Peer && !(*m_data.Peer == to))
            Fail("DATA sent to two peers");
        m_data.Peer = to;
        // A repeat carries the same block; a new block follows the last one.
        if (m_data.HaveBlock && packet->Block == m_data.LastBlock) {
            if (packet->Data != m_data.LastData)
                Fail("a repeated block with other bytes");
            return;
        }
        if (m_data.HaveBlock && packet->Block != static_cast<uint16_t>(m_data.LastBlock + 1))
            Fail("a block skipped");
        if (!m_data.HaveBlock && packet->Block != 1)
            Fail("the first block is not block 1");
        m_data.HaveBlock = true;
        m_data.LastBlock = packet->Block;
        m_data.LastData = packet->Data;
        m_data.File += packet->Data;
    }

    bool Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) override {
        while (m_next < m_records.size()) {
            const TRecord& record = m_records[m_next++];
            switch (record.Kind % 6) {
            case 0:
                return Give(record.Bytes, {m_server, kServerPort}, datagram, from);
            case 1:
                return Give(record.Bytes, {m_server, kServerPort + 1}, datagram, from);
            case 2:
                return Give(record.Bytes, {kStranger, kServerPort}, datagram, from);
            case 3: {
                const qint64 silence = 50LL * record.Bytes.size();
                if (silence >= timeoutMs) {
                    m_now += timeoutMs;
                    return false;
                }
                m_now += silence;
                continue;
            }
            case 4:
                return Give(Tftp::Ack(m_data.HaveBlock ? m_data.LastBlock : 0),
                            {m_server, kServerPort}, datagram, from);
            default:
                return Give(Tftp::Oack({{"blksize", record.Bytes}}), {m_server, kServerPort},
                            datagram, from);
            }
        }
        m_now += std::max(timeoutMs, 1);
        return false;
    }

private:
    bool Give(const QByteArray& bytes, const TUdpPeer& peer, QByteArray& datagram, TUdpPeer& from) {
        ++m_now;
        datagram = bytes;
        from = peer;
        return true;
    }

    std::vector<TRecord> m_records;
    size_t m_next = 0;
    quint32 m_server = kServer;
    qint64 m_now = 0;
    bool m_open = false;
    TSentData& m_data;
};

QByteArray Source(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 37 + i / 7) & 0xFF);
    // Line ends, so netascii has something to translate.
    for (int i = 5; i < size; i += 61)
        bytes[i] = (i / 61) % 2 ? '\n' : '\r';
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4)
        return 0;
    const int blockSizes[] = {8, 16, 512, 1024, 1468, 65464, 100, 9};
    const int requested = blockSizes[data[0] % 8];
    const bool netascii = data[1] & 1;
    const bool multicast = data[1] & 2;
    const int sourceSize = (data[2] | data[3] << 8) % 20000;

    std::vector<TRecord> records;
    for (size_t at = 4; at + 2 <= size;) {
        TRecord record;
        record.Kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
        record.Bytes = QByteArray(reinterpret_cast<const char*>(data + at + 2),
                                  static_cast<qsizetype>(length));
        records.push_back(std::move(record));
        at += 2 + length;
    }

    TSentData sent;
    TIdTrivialFTP client;
    client.Host = multicast ? QStringLiteral("224.1.2.3") : QStringLiteral("127.0.0.1");
    client.Port = 69;
    client.RequestedBlockSize = requested;
    client.TransferMode = netascii ? tfNetAscii : tfOctet;
    client.ReceiveTimeout = 4000;
    client.RetransmitInterval = 1000;
    client.Transport = [&] { return std::make_unique<TScriptedTransport>(records, sent); };
    qint64 lastWork = 0;
    qint64 total = -1;
    client.OnWorkBegin = [&](TIdTrivialFTP&, TWorkMode, qint64 max) { total = max; };
    client.OnWork = [&](TIdTrivialFTP&, TWorkMode, qint64 count) {
        if (count < lastWork || count > total)
            Fail("progress went back or beyond the file");
        lastWork = count;
    };

    const QByteArray source = Source(sourceSize);
    bool complete = false;
    try {
        client.UploadStream(source, QStringLiteral("image.dwn"));
        complete = true;
    } catch (const EError&) {
        // Timeout, the server's error, a refused option: the client's own ways to fail.
    }
    if (sent.Transports != 1)
        Fail("not one transport for one transfer");
    if (complete) {
        const QByteArray expected = netascii ? Tftp::NetasciiEncode(source) : source;
        if (sent.File != expected)
            Fail("a transfer counted complete that did not send the file");
        if (lastWork != sourceSize)
            Fail("a complete transfer did not read the whole file");
    }
    return 0;
}
