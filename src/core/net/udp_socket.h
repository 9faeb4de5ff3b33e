#pragma once
// One IPv4 UDP endpoint: bind, send to an address and port, receive with a time-out and
// learn who sent. The SNMP engine and the TFTP client sit on it. Failures throw
// ESocketError with the system's error number. Not shared between threads, except that one
// thread may receive while the owner only looks at it (see TDatagramReader).
//
// Busy endpoints (the poll engine, the trap port, the simulator's one socket for a whole
// fleet) move many datagrams per system call through a TDatagramBatch.

#include "core/common/error.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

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

// Fixed slots for datagrams taken or given in one system call (recvmmsg, sendmmsg), reused
// from call to call. A slot holds a datagram, its peer and, where the socket tells it or the
// sender chooses it, the local address: the destination of a received datagram, the source
// address of one to send.
class TDatagramBatch {
public:
    explicit TDatagramBatch(int capacity = 64, int slotBytes = 65536);
    ~TDatagramBatch();
    TDatagramBatch(const TDatagramBatch&) = delete;
    TDatagramBatch& operator=(const TDatagramBatch&) = delete;

    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }
    bool Full() const { return m_count >= m_capacity; }
    void Clear() { m_count = 0; }

    const char* Data(int index) const;
    int Size(int index) const;
    // The sender of a received datagram, the receiver of one to send.
    const TUdpPeer& Peer(int index) const;
    // The destination address of a received datagram (0 unless the socket reports it), the
    // source address of one to send (0: the socket's own).
    quint32 LocalAddress(int index) const;
    // The datagram was longer than its slot and is cut.
    bool Truncated(int index) const;

    // Appends a datagram to send; false when the batch is full or it does not fit a slot.
    bool Add(const char* data, int size, const TUdpPeer& to, quint32 from = 0);
    bool Add(const QByteArray& datagram, const TUdpPeer& to, quint32 from = 0) {
        return Add(datagram.constData(), static_cast<int>(datagram.size()), to, from);
    }

private:
    friend class TUdpSocket;
    struct TSlots;

    int m_capacity;
    int m_slotBytes;
    int m_count = 0;
    TSlots* m_slots;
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
    // Asks the kernel for a receive buffer of `bytes` (bursts): beyond the system's limit
    // (net.core.rmem_max) where the process may and `mayForce` allows it, else up to that
    // limit. Returns false when the kernel granted less than asked (it keeps what it got).
    bool SetReceiveBufferSize(int bytes, bool mayForce = true);
    // The buffer as the kernel reports it: Linux counts twice the payload it grants (the other
    // half is its bookkeeping).
    int ReceiveBufferSize() const;
    // The system's limit for receive buffers asked without privilege, in bytes (0 unknown).
    static int SystemReceiveBufferLimit();

    // Received datagrams tell their destination address (for an endpoint on every address).
    void SetReceiveDestination(bool on);
    // Takes what is waiting, up to the batch's capacity, in one system call, without
    // waiting. Returns the number taken (0 when nothing waits); the batch holds them.
    int ReceiveBatch(TDatagramBatch& batch);
    // Sends the batch's datagrams from `first` on, as many per system call as the system
    // takes; each goes from its own source address when it names one. A datagram the system
    // refuses is skipped and noted in `refused` (its index and errno) when given. Returns how
    // many went out; a send buffer that stays full for about a second ends the call early.
    int SendBatch(const TDatagramBatch& batch, int first = 0,
                  std::vector<std::pair<int, int>>* refused = nullptr);
    // One datagram from the local address `from` (0: the socket's own).
    void SendFrom(const char* data, int size, const TUdpPeer& to, quint32 from);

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
