/*
 * Runs a scripted TFTP write server on its own thread. The constructor opens four loopback
 * sockets, settles the block size and starts Serve. Serve polls the sockets every 10 ms, passes
 * write requests from the listen socket to onRequest and transfer-port packets to onTransfer, and
 * counts what reaches the stray and impostor sockets. TState and m_record are touched only by that
 * thread until Stop joins it and copies the record out.
 */
#include "support/scripted_tftp_server.h"

#include "core/net/udp_socket.h"

#include <poll.h>
#include <random>

namespace TestSupport {

// Progress of the single transfer: the first request fixes Client and FirstReply, Expected counts
// blocks past 65535, and LastNumber keeps the last 16-bit number so a wrap can be seen.
struct TScriptedTftpServer::TState {
    TUdpSocket Listen;
    TUdpSocket Transfer;
    TUdpSocket Stray;
    TUdpSocket Impostor;
    std::mt19937 Random;
    bool HaveClient = false;
    bool StraySent = false;
    TUdpPeer Client;
    QByteArray FirstReply;
    int BlockSize = Tftp::kDefaultBlockSize;
    qint64 Expected = 1; // the next block, counted from 1 without wrapping
    uint16_t LastNumber = 0;
};

TScriptedTftpServer::TScriptedTftpServer(const TTftpScript& script)
    : m_script(script), m_state(std::make_unique<TState>()) {
    m_state->Random.seed(script.Seed);
    m_state->Listen.Open(QStringLiteral("127.0.0.1"), 0);
    m_state->Transfer.Open(QStringLiteral("127.0.0.1"), 0);
    m_state->Stray.Open(QStringLiteral("127.0.0.1"), 0);
    // The impostor's ACK comes from another address, not just another port of 127.0.0.1.
    m_state->Impostor.Open(QStringLiteral("127.0.0.2"), 0);
    m_port = m_state->Listen.LocalPort();
    // Only an OACK first reply changes the block size, and only to a numeric blksize within range;
    // with blksize 1024 a 1000-byte DATA is final, while a non-numeric value keeps the default.
    if (script.First == TTftpScript::TFirst::Oack) {
        if (const auto value = Tftp::Option(script.Oack, "blksize")) {
            bool ok = false;
            const int size = value->toInt(&ok);
            if (ok && size >= Tftp::kMinBlockSize && size <= Tftp::kMaxBlockSize)
                m_state->BlockSize = size;
        }
    }
    // Started last, so Serve finds every socket open and the block size settled.
    m_thread = std::thread([this] { Serve(); });
}

TScriptedTftpServer::~TScriptedTftpServer() {
    Stop();
}

// Setting m_stop makes Serve drain what is already queued and return, and after the join m_record
// can be copied; a second call skips the join and returns the same record.
TTftpRecord TScriptedTftpServer::Stop() {
    if (m_thread.joinable()) {
        m_stop.store(true);
        m_thread.join();
    }
    return m_record;
}

void TScriptedTftpServer::Serve() {
    TState& s = *m_state;
    // Draws from the seeded generator, so the same Seed and packet sequence lose the same packets;
    // with LossPercent 30, draws whose remainder is 0 to 29 are dropped.
    auto lost = [&] {
        return m_script.LossPercent > 0 &&
               static_cast<int>(s.Random() % 100) < m_script.LossPercent;
    };
    // The distractions go out before the real ACK, in the order short datagrams, late OACK, future
    // ACK; ACK 5 with FutureAcks is preceded by ACK 105.
    auto sendAck = [&](uint16_t number, qint64 block) {
        if (m_script.ShortDatagrams) {
            s.Transfer.SendTo(QByteArray("\0", 1), s.Client);
            s.Transfer.SendTo(QByteArray("\0\4", 2), s.Client);
            s.Transfer.SendTo(QByteArray("\0\4\0", 3), s.Client);
        }
        if (m_script.LateOack)
            s.Transfer.SendTo(Tftp::Oack({{"blksize", "8"}}), s.Client);
        if (m_script.FutureAcks)
            s.Transfer.SendTo(Tftp::Ack(static_cast<uint16_t>(number + 100)), s.Client);
        // For that block the stray socket sends the ACK instead of the transfer socket, once only
        // and never lost; a resent block later gets its ACK from the transfer port.
        if (block == m_script.StrayAtBlock && !s.StraySent) {
            s.StraySent = true;
            s.Stray.SendTo(Tftp::Ack(number), s.Client);
            return;
        }
        if (lost())
            return;
        s.Transfer.SendTo(Tftp::Ack(number), s.Client);
        if (m_script.DuplicateAcks)
            s.Transfer.SendTo(Tftp::Ack(number), s.Client);
    };

    // Every write request is counted, but only the first fixes the client and builds FirstReply;
    // with First Nothing it stays empty and requests get no answer.
    auto onRequest = [&](const Tftp::TPacket& p, const TUdpPeer& from) {
        ++m_record.Requests;
        if (!s.HaveClient) {
            s.HaveClient = true;
            s.Client = from;
            m_record.FileName = p.FileName;
            m_record.Mode = p.Mode;
            m_record.Options = p.Options;
            switch (m_script.First) {
            case TTftpScript::TFirst::Ack0:
                s.FirstReply = Tftp::Ack(0);
                break;
            case TTftpScript::TFirst::Oack:
                s.FirstReply = Tftp::Oack(m_script.Oack);
                break;
            case TTftpScript::TFirst::Error:
                s.FirstReply = Tftp::Error(m_script.ErrorCode, m_script.ErrorText);
                break;
            case TTftpScript::TFirst::Nothing:
                break;
            }
        }
        // The impostor's ACK 0 goes out only for the first request, ahead of the real answer.
        if (m_script.ImpostorAck0 && m_record.Requests == 1)
            s.Impostor.SendTo(Tftp::Ack(0), s.Client);
        // A repeated request gets the same answer from the same port.
        if (from == s.Client && !s.FirstReply.isEmpty() && !lost())
            s.Transfer.SendTo(s.FirstReply, s.Client);
    };

    auto onTransfer = [&](const Tftp::TPacket& p, const TUdpPeer& from) {
        // Packets from any address or port other than the recorded client are ignored.
        if (!s.HaveClient || !(from == s.Client))
            return;
        if (p.Opcode == tftpError) {
            m_record.Errors.emplace_back(p.ErrorCode, p.Text);
            return;
        }
        // ERROR packets are recorded before loss is applied; only DATA can be lost here.
        if (p.Opcode != tftpData || lost())
            return;
        ++m_record.DataPackets;
        // Expected cut to 16 bits: block 65536 is expected as number 0, and LastNumber 65535 then
        // marks the wrap.
        const uint16_t expected = static_cast<uint16_t>(s.Expected);
        if (p.Block == expected && !m_record.Complete) {
            if (p.Block == 0 && s.LastNumber == 65535)
                m_record.Wrapped = true;
            ++m_record.Arrivals[s.Expected];
            m_record.File += p.Data;
            s.LastNumber = p.Block;
            // A block shorter than BlockSize ends the file; with 512, an empty block after a file
            // of exact multiples is the final one.
            const bool final = p.Data.size() < s.BlockSize;
            if (final)
                m_record.Complete = true;
            const qint64 block = s.Expected++;
            if (!final || m_script.AckFinal)
                sendAck(p.Block, block);
        } else if (p.Block == static_cast<uint16_t>(s.Expected - 1)) {
            ++m_record.Arrivals[s.Expected - 1];
            if (!m_record.Complete || m_script.AckFinal)
                sendAck(p.Block, s.Expected - 1);
        }
    };

    QByteArray datagram;
    TUdpPeer from;
    for (;;) {
        // Read before polling, so after a stop request one non-blocking pass still takes what is
        // already queued.
        const bool stopping = m_stop.load();
        pollfd fds[4] = {{s.Listen.Descriptor(), POLLIN, 0},
                         {s.Transfer.Descriptor(), POLLIN, 0},
                         {s.Stray.Descriptor(), POLLIN, 0},
                         {s.Impostor.Descriptor(), POLLIN, 0}};
        // When asked to stop, take only what is already waiting.
        if (::poll(fds, 4, stopping ? 0 : 10) <= 0) {
            if (stopping)
                return;
            continue;
        }
        // Only write requests count on the listen socket; anything else there is dropped.
        if ((fds[0].revents & POLLIN) && s.Listen.Receive(datagram, from, 0)) {
            const auto p = Tftp::Parse(datagram);
            if (p && p->Opcode == tftpWrq)
                onRequest(*p, from);
        }
        if ((fds[1].revents & POLLIN) && s.Transfer.Receive(datagram, from, 0)) {
            if (const auto p = Tftp::Parse(datagram))
                onTransfer(*p, from);
        }
        // The stray socket only sends; what comes back shows whether the client answered the
        // unknown port with ERROR 5 or sent DATA there.
        if ((fds[2].revents & POLLIN) && s.Stray.Receive(datagram, from, 0)) {
            const auto p = Tftp::Parse(datagram);
            if (p && p->Opcode == tftpError && p->ErrorCode == tftpErrUnknownTransferId)
                ++m_record.StrayErrors;
            if (p && p->Opcode == tftpData)
                ++m_record.StrayData;
        }
        if ((fds[3].revents & POLLIN) && s.Impostor.Receive(datagram, from, 0)) {
            const auto p = Tftp::Parse(datagram);
            if (p && p->Opcode == tftpError && p->ErrorCode == tftpErrUnknownTransferId)
                ++m_record.ImpostorErrors;
        }
    }
}

} // namespace TestSupport
