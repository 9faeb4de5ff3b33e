#pragma once
// One IPv4 UDP endpoint: bind, send to an address and port, receive with a time-out and
// learn who sent. The SNMP engine and the TFTP client sit on it. Failures throw
// ESocketError with the system's error number. Not shared between threads, except that one
// thread may receive while the owner only looks at it (see TDatagramReader).

#include "core/common/error.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class ESocketError : public EError {
public:
    explicit ESocketError(const QString& message, int number = 0)
        : EError(message), m_number(number) {}
    // The system's error number (errno), 0 when the failure had none.
    int Number() const { return m_number; }

private:
    int m_number;
};

// An IPv4 address and port, the address in host byte order.
struct TUdpPeer {
    quint32 Address = 0;
    quint16 Port = 0;

    QString AddressText() const;
    bool operator==(const TUdpPeer&) const = default;
};

class TUdpSocket {
public:
    // The largest datagram Receive returns whole.
    static constexpr int kMaxDatagram = 65536;

    TUdpSocket() = default;
    ~TUdpSocket();
    TUdpSocket(const TUdpSocket&) = delete;
    TUdpSocket& operator=(const TUdpSocket&) = delete;

    // A dotted IPv4 address (the shared parser's rules) to host byte order; false when it is none.
    static bool ParseAddress(const QString& text, quint32& address);

    // Binds to `address` (empty: every local address) and `port` (0: an ephemeral port);
    // a receive buffer of `receiveBufferBytes` is asked for when it is above 0. Closes a
    // socket that was open. A taken port throws with Number() EADDRINUSE, a refused one
    // (a low port without the privilege) EACCES.
    void Open(const QString& address, quint16 port, int receiveBufferBytes = 0);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    quint16 LocalPort() const { return m_localPort; }
    int Descriptor() const { return m_fd; }

    // A non-blocking socket waits at most about a second for room in a full send buffer and
    // then fails, instead of blocking for good.
    void SetNonBlocking(bool on);
    bool NonBlocking() const;
    // Allows sending to broadcast addresses.
    void SetBroadcast(bool on);
    // Asks the kernel for a receive buffer of this size (bursts); takes what it gets.
    void SetReceiveBufferSize(int bytes);
    int ReceiveBufferSize() const;

    void SendTo(const QByteArray& datagram, const TUdpPeer& to);
    // `host` is a dotted IPv4 address; anything else throws.
    void SendTo(const QByteArray& datagram, const QString& host, quint16 port);

    // Waits at most `timeoutMs` (0: only what is waiting, negative: without limit) for a
    // datagram and takes it. False when none came; `datagram` is then empty.
    bool Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs);
    bool Receive(QByteArray& datagram, QString& sender, quint16& senderPort, int timeoutMs);
    // Waits at most `timeoutMs` until a datagram is waiting.
    bool WaitReadable(int timeoutMs) const;

private:
    int m_fd = -1;
    quint16 m_localPort = 0;
};
