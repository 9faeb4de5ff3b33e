#pragma once
// The TFTP client: sends one file to a server with a write request (RFC 1350), asking for
// the blksize option (RFC 2347/2348). It runs on the calling thread and blocks until the
// transfer ends; the work events fire on that thread.
//
// What it holds to, beyond the bare protocol:
// - The transfer is locked to the address of Host and to the port the server first answered
//   from; a datagram from anywhere else gets ERROR 5 and changes nothing. For a multicast
//   Host the first reply's unicast address is taken instead.
// - An OACK counts only as the first reply; a blksize outside 8..RequestedBlockSize (or not a
//   number) is answered with ERROR 8 and fails with EIdTFTPOptionNegotiationFailed.
// - The transfer advances only on the ACK of the block last sent; other ACKs are dropped, not
//   answered (RFC 1123 4.2.3.1). Lost datagrams are recovered by sending the last packet
//   again on the client's own timer (every RetransmitInterval ms, doubling to four times
//   that), the write request included. ReceiveTimeout ms without an acceptable answer end the
//   transfer with "Timeout" - except after the final block, where silence counts as success
//   (a device may restart before it acknowledges); the final block is sent again meanwhile.
// - Short or malformed datagrams are dropped; the server's error text is cleaned.
// - A transfer that ends on our side (time-out, Abort, a failing source or event handler)
//   tells the server with ERROR 0.

#include "core/firmware/tftp_errors.h"
#include "core/firmware/tftp_transport.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class QIODevice;

enum TIdTFTPMode { tfNetAscii = 0, tfOctet = 1 };
enum TWorkMode { wmRead = 0, wmWrite = 1 };

class TIdTrivialFTP;
using TWorkBeginEvent =
    std::function<void(TIdTrivialFTP& sender, TWorkMode workMode, qint64 workCountMax)>;
using TWorkEvent = std::function<void(TIdTrivialFTP& sender, TWorkMode workMode, qint64 workCount)>;
using TWorkEndEvent = std::function<void(TIdTrivialFTP& sender, TWorkMode workMode)>;

class TIdTrivialFTP {
public:
    TIdTrivialFTP() = default;
    TIdTrivialFTP(const TIdTrivialFTP&) = delete;
    TIdTrivialFTP& operator=(const TIdTrivialFTP&) = delete;

    // octet: the bytes as they are; netascii: line ends translated (Tftp::NetasciiEncode).
    TIdTFTPMode TransferMode = tfOctet;
    // The blksize asked for, 8..65464; the server may grant less.
    int RequestedBlockSize = 1500;
    // The server: a dotted IPv4 address, and its port for the request.
    QString Host;
    quint16 Port = 69;
    // ms without an acceptable answer before the transfer ends.
    int ReceiveTimeout = 4000;
    // ms before the last packet is sent again; doubles per repeat up to four times this.
    int RetransmitInterval = 1000;
    // During a transfer the block size plus 4 (516 until a larger blksize is granted); kept
    // afterwards until the next transfer.
    int BufferSize = 8192;

    TWorkBeginEvent OnWorkBegin; // once, with the bytes to send
    TWorkEvent OnWork;           // after each new block was read, with the bytes read so far
    TWorkEndEvent OnWorkEnd;     // once, when the transfer ends in any way

    // Where datagrams go and time comes from; empty: a UDP socket and the system's clock.
    TTftpTransportFactory Transport;

    // Sends the bytes from the source's position to its end to Host:Port as
    // `destinationFile`. Returns when the transfer is complete; throws EIdTFTPException (or a
    // subclass) otherwise, and EError for a source that cannot be read.
    void UploadStream(QIODevice& source, const QString& destinationFile);
    void UploadStream(const QByteArray& source, const QString& destinationFile);

    // Ends a running transfer from any thread (ERROR 0 to the server, EIdTFTPException
    // "Transfer aborted" from UploadStream) within about 100 ms.
    void Abort() { m_abort.store(true); }

    // After a complete transfer: whether the server acknowledged the final block. False when
    // the transfer counted as complete because the server fell silent after it (a device that
    // restarts first), and after a failed transfer.
    bool FinalBlockAcknowledged() const { return m_finalAcknowledged; }
    // After a transfer in any way: whether its last block went out. A transfer that failed or
    // was aborted after that may still have left the whole file with the server.
    bool FinalBlockSent() const { return m_finalSent; }

private:
    class TTransfer;
    std::atomic<bool> m_abort{false};
    bool m_finalAcknowledged = false;
    bool m_finalSent = false;
};
