/*
 * Uploads one stream to a TFTP server as a write request, with one packet in flight at a time.
 * UploadStream opens the source, fires the begin and end work events, and runs a TTransfer. The
 * TTransfer owns the transport, sends the request, then loops: it checks Abort, repeats the
 * current packet on its backoff timer, and hands each received datagram to OnDatagram. The first
 * acceptable reply locks the peer; the OACK or each matching ACK makes Acknowledged read the next
 * block and make it the current packet. Failures unwind as exceptions, and UploadStream records
 * whether the final block went out.
 */
#include "core/firmware/id_trivial_ftp.h"

#include "core/firmware/tftp_packet.h"

#include <QBuffer>

#include <algorithm>

namespace {

constexpr int kAbortPollMs = 100; // how often a wait looks at Abort()
// SendCurrent doubles m_backoff after each sending. With a RetransmitInterval of 1000, a packet
// goes out again 1000, 3000, 7000 and 11000 ms after its first sending (gaps of 1000, 2000, 4000,
// 4000), until ReceiveTimeout ends the wait.
constexpr int kMaxBackoff = 4;    // a repeat waits at most this many RetransmitIntervals

// Codes 0..8 index the table, so code 8 gives "Option negotiation failed"; code 9 or higher gives
// "TFTP error 9" and so on. OnDatagram calls this when the server's ERROR text is empty after
// cleaning.
QString StandardErrorText(uint16_t code) {
    static const char* texts[] = {"Undefined error",          "File not found",
                                  "Access violation",         "Disk full or allocation exceeded",
                                  "Illegal TFTP operation",   "Unknown transfer ID",
                                  "File already exists",      "No such user",
                                  "Option negotiation failed"};
    if (code < sizeof texts / sizeof texts[0])
        return QString::fromLatin1(texts[code]);
    return QStringLiteral("TFTP error %1").arg(code);
}

} // namespace

// One upload: the socket, the peer and the block being sent.
class TIdTrivialFTP::TTransfer {
public:
    // A set Transport factory supplies the transport; otherwise a TUdpTftpTransport is made. m_io
    // owns it, so the socket lives exactly as long as this TTransfer.
    TTransfer(TIdTrivialFTP& owner, QIODevice& source)
        : m_owner(owner), m_source(source),
          m_io(owner.Transport ? owner.Transport() : std::make_unique<TUdpTftpTransport>()) {}

    // Returns whether the server acknowledged the final block (false: it fell silent).
    bool Run(const QString& destinationFile);
    // Tells a locked peer why we stop (ERROR 0); nothing when no server answered yet.
    void SendAbort(const QString& reason);
    // The failure came from an ERROR packet, the server's or our own: no ERROR 0 follows.
    bool Answered() const { return m_answered; }
    // The last block has gone out (at least once).
    bool FinalSent() const { return m_final; }

private:
    // Wait keeps Run's receive loop going; Done means the ACK of the final block arrived.
    enum class TStep { Wait, Done };

    void CheckArguments(const QString& destinationFile);
    void SendCurrent();
    void StartPacket(const QByteArray& packet);
    TStep OnDatagram(const QByteArray& datagram, const TUdpPeer& from);
    void Acknowledged(); // the last packet was acknowledged: send the next block
    QByteArray NextBlockData();
    [[noreturn]] void Fail(uint16_t code, const QString& text, bool tellServer);

    TIdTrivialFTP& m_owner;
    QIODevice& m_source;
    std::unique_ptr<TTftpTransport> m_io;
    // Host as parsed by CheckArguments. Before locking, sends go here, and replies are accepted
    // only from this address unless it is multicast.
    quint32 m_hostAddress = 0;
    bool m_multicast = false;
    // Set by the first reply that answers the request. From then on every send goes to m_peer, and
    // only datagrams from m_peer's address and port count.
    bool m_locked = false;
    TUdpPeer m_peer;
    // Stays at the default unless an OACK grants a blksize; a plain ACK of block 0 keeps the
    // default.
    int m_blockSize = Tftp::kDefaultBlockSize;
    uint16_t m_lastBlock = 0; // 0: the request
    // Set when the current block is shorter than m_blockSize, including an empty one. For example,
    // 1024 bytes in 512-byte blocks go out as blocks 1 and 2, then an empty block 3.
    bool m_final = false;
    // Set once a read returns 0; after that no further read is tried.
    bool m_sourceEnded = false;
    bool m_answered = false;
    QByteArray m_packet;
    QByteArray m_pending; // netascii bytes not yet sent
    // Raw source bytes read so far, before any netascii encoding; this is the count OnWork
    // receives.
    qint64 m_workCount = 0;
    qint64 m_packetSentAt = 0; // first sending of the current packet
    qint64 m_resendAt = 0;
    int m_backoff = 1;
};

// Rejects bad input before the socket opens. Host must parse as an address, RequestedBlockSize
// must lie in kMinBlockSize..kMaxBlockSize, and the name must be non-empty with every character in
// 0x20..0xFF except 0x7F. That keeps the name Latin-1 and free of the NUL that terminates the
// request's strings.
void TIdTrivialFTP::TTransfer::CheckArguments(const QString& destinationFile) {
    if (!TUdpSocket::ParseAddress(m_owner.Host, m_hostAddress))
        throw EIdTFTPException(QStringLiteral("Invalid host address \"%1\"").arg(m_owner.Host));
    // A reply can't come from a multicast address, so OnDatagram then accepts the first reply from
    // any address.
    m_multicast = Tftp::IsMulticast(m_hostAddress);
    if (m_owner.RequestedBlockSize < Tftp::kMinBlockSize ||
        m_owner.RequestedBlockSize > Tftp::kMaxBlockSize)
        throw EIdTFTPException(QStringLiteral("The block size %1 is outside %2..%3")
                                   .arg(m_owner.RequestedBlockSize)
                                   .arg(Tftp::kMinBlockSize)
                                   .arg(Tftp::kMaxBlockSize));
    bool printable = !destinationFile.isEmpty();
    for (QChar c : destinationFile)
        printable = printable && c.unicode() >= 0x20 && c.unicode() <= 0xFF && c.unicode() != 0x7F;
    if (!printable)
        throw EIdTFTPException(
            QStringLiteral("The file name \"%1\" cannot be sent by TFTP").arg(destinationFile));
}

// Starts the ReceiveTimeout window that Run measures from m_packetSentAt. Resetting the backoff
// makes a new packet's first repeat wait only one interval.
void TIdTrivialFTP::TTransfer::StartPacket(const QByteArray& packet) {
    m_packet = packet;
    m_packetSentAt = m_io->Now();
    m_backoff = 1;
    SendCurrent();
}

// Before locking, the request and its repeats go to Host:Port; after locking, packets go to the
// port the server answered from.
void TIdTrivialFTP::TTransfer::SendCurrent() {
    if (m_locked)
        m_io->SendTo(m_packet, m_peer);
    else
        m_io->SendTo(m_packet, TUdpPeer{m_hostAddress, m_owner.Port});
    // The next repeat is scheduled before the backoff doubles, so the first repeat waits one
    // interval, the second two, and every later one four.
    m_resendAt = m_io->Now() + static_cast<qint64>(m_owner.RetransmitInterval) * m_backoff;
    m_backoff = std::min(m_backoff * 2, kMaxBackoff);
}

void TIdTrivialFTP::TTransfer::SendAbort(const QString& reason) {
    // An unlocked transfer has no peer to address, and a closed transport can't send.
    if (!m_locked || !m_io->IsOpen())
        return;
    // Socket errors are swallowed because this runs while UploadStream is already rethrowing
    // another exception, which must not be replaced.
    try {
        m_io->SendTo(Tftp::Error(tftpErrUndefined, reason.toLatin1()), m_peer);
    } catch (const ESocketError&) {
        // The transfer is over either way.
    }
}

// Marking the transfer answered stops UploadStream from sending ERROR 0 afterwards; with
// tellServer, our own error goes to the locked peer first. Fail is declared noreturn, and the OACK
// branch relies on that.
void TIdTrivialFTP::TTransfer::Fail(uint16_t code, const QString& text, bool tellServer) {
    m_answered = true;
    if (tellServer && m_locked)
        m_io->SendTo(Tftp::Error(code, text.toLatin1()), m_peer);
    RaiseTftpError(code, text);
}

QByteArray TIdTrivialFTP::TTransfer::NextBlockData() {
    // Fills whole blocks: only the last one may be short, since a short block ends the file.
    auto readSome = [this](int most) {
        // A read may return fewer bytes than asked, so this loops until it has `most` bytes or the
        // source ends; a zero read counts as the end.
        QByteArray chunk(most, Qt::Uninitialized);
        int got = 0;
        while (got < most && !m_sourceEnded) {
            const qint64 n = m_source.read(chunk.data() + got, most - got);
            if (n < 0)
                throw EError(m_source.errorString().isEmpty() ? QStringLiteral("File reading error")
                                                              : m_source.errorString());
            if (n == 0)
                m_sourceEnded = true;
            got += static_cast<int>(n);
        }
        chunk.resize(got);
        m_workCount += got;
        return chunk;
    };
    // In octet mode a block is exactly what was read, short only at the end.
    if (m_owner.TransferMode == tfOctet)
        return readSome(m_blockSize);
    // Encoding may lengthen the data, so encoded bytes collect in m_pending and each block takes
    // the first m_blockSize of them. If 512 source bytes encode to 522, this block takes 512 and
    // 10 wait for the next.
    while (m_pending.size() < m_blockSize && !m_sourceEnded)
        m_pending += Tftp::NetasciiEncode(readSome(m_blockSize));
    QByteArray block = m_pending.left(m_blockSize);
    m_pending.remove(0, block.size());
    return block;
}

// Runs on the OACK or on the ACK of m_lastBlock: reads the next block, numbers it one higher and
// makes it current. m_final then decides whether the next matching ACK ends the transfer.
void TIdTrivialFTP::TTransfer::Acknowledged() {
    const QByteArray data = NextBlockData();
    m_final = data.size() < m_blockSize;
    m_lastBlock = static_cast<uint16_t>(m_lastBlock + 1); // 65535 wraps to 0
    // OnWork runs on this thread between reading and sending. An exception from it unwinds through
    // Run, and UploadStream answers it with ERROR 0.
    if (m_owner.OnWork)
        m_owner.OnWork(m_owner, wmWrite, m_workCount);
    StartPacket(Tftp::Data(m_lastBlock, data));
}

// Classifies one datagram: a foreign sender gets ERROR 5, the first fitting reply locks the peer,
// and ERROR, OACK and ACK drive the transfer. Returns Done only on the ACK of the final block.
TIdTrivialFTP::TTransfer::TStep TIdTrivialFTP::TTransfer::OnDatagram(const QByteArray& datagram,
                                                                     const TUdpPeer& from) {
    const std::optional<Tftp::TPacket> packet = Tftp::Parse(datagram);
    // Before locking, a matching address with any port is enough, or any address for a multicast
    // Host. After locking, both address and port must match.
    const bool fromPeer =
        m_locked ? from == m_peer : (m_multicast || from.Address == m_hostAddress);
    if (!fromPeer) {
        // Someone else's datagram: say so, unless it is an error itself (no ping-pong).
        if (!packet || packet->Opcode != tftpError)
            m_io->SendTo(Tftp::Error(tftpErrUnknownTransferId, "Unknown transfer ID"), from);
        return TStep::Wait;
    }
    if (!packet)
        return TStep::Wait;
    const bool first = !m_locked;
    if (first) {
        // Only an answer to the request fixes the server's port.
        const bool answersRequest = packet->Opcode == tftpError || packet->Opcode == tftpOack ||
                                    (packet->Opcode == tftpAck && packet->Block == 0);
        // A DATA packet, or an ACK of a block other than 0, arriving before locking is ignored and
        // leaves the transfer unlocked.
        if (!answersRequest)
            return TStep::Wait;
        m_locked = true;
        m_peer = from;
    }
    switch (packet->Opcode) {
    // The server's text is used when it is non-empty after cleaning. tellServer is false because
    // an ERROR is never answered.
    case tftpError: {
        QString text = Tftp::CleanText(packet->Text);
        if (text.isEmpty())
            text = StandardErrorText(packet->ErrorCode);
        Fail(packet->ErrorCode, text, false);
    }
    case tftpOack: {
        // An OACK after locking is a repeat; the first one already started block 1, so this one is
        // ignored.
        if (!first)
            return TStep::Wait;
        // Without a blksize option in the OACK the default block size stays.
        if (const std::optional<QByteArray> value =
                Tftp::Option(packet->Options, QByteArrayLiteral("blksize"))) {
            const std::optional<int> size =
                Tftp::BlockSizeValue(*value, m_owner.RequestedBlockSize);
            // An offer that BlockSizeValue rejects fails with ERROR 8 sent back to the server; the
            // text names kMinBlockSize..RequestedBlockSize as the range asked for.
            if (!size)
                Fail(tftpErrOptionNegotiation,
                     QStringLiteral("The server offered the block size \"%1\"; %2..%3 was asked")
                         .arg(Tftp::CleanText(*value))
                         .arg(Tftp::kMinBlockSize)
                         .arg(m_owner.RequestedBlockSize),
                     true);
            m_blockSize = *size;
        }
        // The block size plus the 4-byte DATA header, e.g. 1400 + 4 = 1404.
        m_owner.BufferSize = m_blockSize + 4;
        Acknowledged();
        return TStep::Wait;
    }
    case tftpAck:
        if (packet->Block != m_lastBlock)
            return TStep::Wait; // a duplicate or a block never sent: the timer repeats
        // The ACK of the final block completes the transfer; no further packet follows.
        if (m_final)
            return TStep::Done;
        Acknowledged();
        return TStep::Wait;
    default:
        return TStep::Wait;
    }
}

// Validates, opens the transport, and sends the write request asking for RequestedBlockSize. It
// then polls until the final ACK (true), silence after the final block (false), or a timeout or
// abort (thrown).
bool TIdTrivialFTP::TTransfer::Run(const QString& destinationFile) {
    CheckArguments(destinationFile);
    m_io->Open();
    // Each transfer starts at the default block's 516, whatever an earlier transfer was granted.
    m_owner.BufferSize = Tftp::kDefaultBlockSize + 4;
    const QByteArray mode = m_owner.TransferMode == tfNetAscii ? QByteArrayLiteral("netascii")
                                                               : QByteArrayLiteral("octet");
    StartPacket(Tftp::Request(
        tftpWrq, destinationFile.toLatin1(), mode,
        {{QByteArrayLiteral("blksize"), QByteArray::number(m_owner.RequestedBlockSize)}}));

    // A ReceiveTimeout of 0 or less would end the transfer at once, so it is raised to 1 ms.
    const qint64 receiveTimeout = std::max(1, m_owner.ReceiveTimeout);
    QByteArray datagram;
    TUdpPeer from;
    for (;;) {
        if (m_owner.m_abort.load())
            throw EIdTFTPException(QStringLiteral("Transfer aborted"));
        const qint64 now = m_io->Now();
        // The window counts from the current packet's first sending, so repeats and ignored
        // datagrams don't extend it; each new block restarts it.
        const qint64 giveUpAt = m_packetSentAt + receiveTimeout;
        if (now >= giveUpAt) {
            if (m_final)
                return false; // no answer to the final block: the device took it and restarted
            throw EIdTFTPException(QStringLiteral("Timeout"));
        }
        // After a repeat, `continue` rechecks abort and the timeout before any wait.
        if (now >= m_resendAt) {
            SendCurrent();
            continue;
        }
        // Waits until the earliest of give-up, next repeat and abort poll. Example: packet sent at
        // 0, timeout 4000, resend at 1000, now 500 gives min(4000, 1000, 600) - 500 = 100 ms.
        const qint64 wait = std::min({giveUpAt, m_resendAt, now + kAbortPollMs}) - now;
        // Receive returning false means nothing arrived in time; the loop goes back to its checks.
        if (!m_io->Receive(datagram, from, static_cast<int>(wait)))
            continue;
        if (OnDatagram(datagram, from) == TStep::Done)
            return true;
    }
}

void TIdTrivialFTP::UploadStream(QIODevice& source, const QString& destinationFile) {
    // An Abort made before this call is cleared here; only one made during the transfer counts.
    m_abort.store(false);
    m_finalAcknowledged = false;
    m_finalSent = false;
    if (!source.isOpen() && !source.open(QIODevice::ReadOnly))
        throw EError(source.errorString());
    // For a sequential device the total is what bytesAvailable() reports now. For others it is the
    // bytes from the current position to the end, never negative.
    const qint64 total = source.isSequential() ? source.bytesAvailable()
                                               : std::max<qint64>(0, source.size() - source.pos());
    // The end event fires however the transfer ends; the socket closes after it.
    TTransfer transfer(*this, source);
    struct TEnd {
        TIdTrivialFTP& Owner;
        ~TEnd() {
            if (Owner.OnWorkEnd)
                Owner.OnWorkEnd(Owner, wmWrite);
        }
    };
    if (OnWorkBegin)
        OnWorkBegin(*this, wmWrite, total);
    // The guard is made after OnWorkBegin, so a throwing OnWorkBegin gets no end event. Being
    // declared after `transfer`, it is destroyed first, so OnWorkEnd runs before the socket
    // closes.
    TEnd end{*this};
    try {
        m_finalAcknowledged = transfer.Run(destinationFile);
        // Reaching this line means the final block went out, whether or not it was acknowledged.
        m_finalSent = true;
    } catch (const EError& e) {
        m_finalSent = transfer.FinalSent();
        // An EError that no ERROR packet caused is passed to the server as ERROR 0 with its
        // message. After an ERROR in either direction, nothing more is sent.
        if (!transfer.Answered())
            transfer.SendAbort(e.Message());
        throw;
    } catch (...) {
        m_finalSent = transfer.FinalSent();
        // Any other exception, such as a non-EError thrown by an event handler, still tells a
        // locked server.
        transfer.SendAbort(QStringLiteral("Transfer aborted"));
        throw;
    }
}

// Wraps the bytes in a read-only QBuffer so the stream overload does the work; the reported total
// is the whole array.
void TIdTrivialFTP::UploadStream(const QByteArray& source, const QString& destinationFile) {
    QByteArray copy = source; // shared, not copied
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    UploadStream(buffer, destinationFile);
}
