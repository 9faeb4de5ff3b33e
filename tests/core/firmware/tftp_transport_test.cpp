// The TFTP client on a transport of the test's own (no socket, a clock that moves only when
// the client waits): its time-outs, repeats and the end of a transfer whose last block is
// never acknowledged, told without waiting in real time.

#include "core/firmware/id_trivial_ftp.h"
#include "core/firmware/tftp_packet.h"
#include "core/firmware/tftp_transport.h"

#include <QByteArray>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

constexpr quint32 kServer = 0x7F000001;
constexpr quint16 kServerPort = 3001;

struct TSent {
    qint64 At;
    Tftp::TPacket Packet;
    TUdpPeer To;
};

// A server that answers each datagram the client sends with what `answer` returns (nothing:
// silence), on a clock that moves by what the client waits.
class TFakeTransport : public TTftpTransport {
public:
    using TAnswer = std::function<std::optional<QByteArray>(const Tftp::TPacket& sent)>;

    TFakeTransport(std::vector<TSent>& sent, TAnswer answer)
        : m_sent(sent), m_answer(std::move(answer)) {}

    void Open() override { m_open = true; }
    bool IsOpen() const override { return m_open; }
    qint64 Now() const override { return m_now; }
    void SendTo(const QByteArray& datagram, const TUdpPeer& to) override {
        const std::optional<Tftp::TPacket> packet = Tftp::Parse(datagram);
        ASSERT_TRUE(packet.has_value());
        m_sent.push_back({m_now, *packet, to});
        if (std::optional<QByteArray> reply = m_answer(*packet))
            m_waiting.push_back(*reply);
    }
    bool Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) override {
        if (m_waiting.empty()) {
            m_now += timeoutMs;
            return false;
        }
        datagram = m_waiting.front();
        m_waiting.erase(m_waiting.begin());
        from = {kServer, kServerPort};
        return true;
    }

private:
    std::vector<TSent>& m_sent;
    TAnswer m_answer;
    std::vector<QByteArray> m_waiting;
    qint64 m_now = 0;
    bool m_open = false;
};

TIdTrivialFTP& Client(TIdTrivialFTP& client, std::vector<TSent>& sent,
                      TFakeTransport::TAnswer answer) {
    client.Host = QStringLiteral("127.0.0.1");
    client.ReceiveTimeout = 20000;
    client.RetransmitInterval = 1000;
    client.Transport = [&sent, answer] { return std::make_unique<TFakeTransport>(sent, answer); };
    return client;
}

} // namespace

// A request nobody answers is repeated at 1, 2, 4, 4, ... RetransmitIntervals and given up
// ReceiveTimeout after it was first sent, on the transport's clock.
TEST(TftpTransport, AnUnansweredRequestIsRepeatedWithBackOffUntilTheTimeout) {
    std::vector<TSent> sent;
    TIdTrivialFTP client;
    Client(client, sent, [](const Tftp::TPacket&) { return std::nullopt; });
    try {
        client.UploadStream(QByteArray(100, 'x'), QStringLiteral("x.dwn"));
        FAIL() << "no time-out";
    } catch (const EIdTFTPException& e) {
        EXPECT_EQ(e.Message(), "Timeout");
    }
    std::vector<qint64> times;
    for (const TSent& s : sent) {
        EXPECT_EQ(s.Packet.Opcode, tftpWrq);
        EXPECT_EQ(s.To, (TUdpPeer{kServer, 69}));
        times.push_back(s.At);
    }
    EXPECT_EQ(times, (std::vector<qint64>{0, 1000, 3000, 7000, 11000, 15000, 19000}));
    EXPECT_FALSE(client.FinalBlockAcknowledged());
}

// The client tells a transfer acknowledged to its end from one whose last block met silence
// (counted complete: the device may restart first), and sends that block again meanwhile.
TEST(TftpTransport, AFinalBlockThatIsNeverAcknowledgedIsToldApart) {
    for (const bool ackFinal : {true, false}) {
        SCOPED_TRACE(ackFinal ? "acknowledged" : "silence");
        std::vector<TSent> sent;
        TIdTrivialFTP client;
        const QByteArray bytes(2 * 512 + 100, 'y');
        Client(client, sent, [ackFinal](const Tftp::TPacket& p) -> std::optional<QByteArray> {
            if (p.Opcode == tftpWrq)
                return Tftp::Ack(0);
            if (p.Opcode == tftpData && (ackFinal || p.Data.size() == 512))
                return Tftp::Ack(p.Block);
            return std::nullopt;
        });
        EXPECT_NO_THROW(client.UploadStream(bytes, QStringLiteral("x.dwn")));
        EXPECT_EQ(client.FinalBlockAcknowledged(), ackFinal);
        int finals = 0;
        for (const TSent& s : sent)
            finals += s.Packet.Opcode == tftpData && s.Packet.Block == 3 ? 1 : 0;
        EXPECT_EQ(finals, ackFinal ? 1 : 7) << "the last block repeated until the time-out";
        EXPECT_EQ(sent.back().To, (TUdpPeer{kServer, kServerPort}));
    }
}
