#pragma once
// What the TFTP client needs of the network and of time: a datagram endpoint of its own for
// each transfer, a receive that waits, and a monotonic clock. The client takes a UDP socket
// (TUdpTftpTransport) unless it is handed another transport, so that a test or a fuzzer can
// play the server without sockets and without waiting in real time.

#include "core/net/udp_socket.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <functional>
#include <memory>

class TTftpTransport {
public:
    virtual ~TTftpTransport() = default;

    // A fresh local endpoint (a new transfer identifier); throws ESocketError.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void SendTo(const QByteArray& datagram, const TUdpPeer& to) = 0;
    // Waits at most `timeoutMs` for one datagram; false when none came.
    virtual bool Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) = 0;
    // Milliseconds on a clock that never goes back.
    virtual qint64 Now() const = 0;
};

using TTftpTransportFactory = std::function<std::unique_ptr<TTftpTransport>()>;

// An IPv4 UDP socket on every local address and an ephemeral port.
class TUdpTftpTransport : public TTftpTransport {
public:
    TUdpTftpTransport() { m_clock.start(); }

    void Open() override { m_socket.Open(QString(), 0); }
    bool IsOpen() const override { return m_socket.IsOpen(); }
    void SendTo(const QByteArray& datagram, const TUdpPeer& to) override {
        m_socket.SendTo(datagram, to);
    }
    bool Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) override {
        return m_socket.Receive(datagram, from, timeoutMs);
    }
    qint64 Now() const override { return m_clock.elapsed(); }

private:
    TUdpSocket m_socket;
    QElapsedTimer m_clock;
};
