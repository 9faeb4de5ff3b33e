/*
 * Wraps one Linux IPv4 UDP descriptor: binding, socket options, single-datagram sends and receives
 * that retry on EINTR and wait a bounded time on a full send buffer, and batched transfer through
 * recvmmsg and sendmmsg. TDatagramBatch owns parallel per-slot vectors (buffer, headers, iovecs,
 * addresses, control areas, peers, local addresses) in which slot i of each belongs to datagram i;
 * TUdpSocket, its friend, rebuilds the headers just before each batched call because the same
 * slots serve both directions. Local addresses travel in IP_PKTINFO control messages, read from
 * received datagrams and written for a chosen source. Addresses are kept in host byte order and
 * converted only at the system calls.
 */
#include "core/net/udp_socket.h"

#include "core/common/ipv4.h"

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Peer fields are host order; htons and htonl give the network order sockaddr_in needs.
sockaddr_in SocketAddress(const TUdpPeer& peer) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.Port);
    address.sin_addr.s_addr = htonl(peer.Address);
    return address;
}

// Room for one IP_PKTINFO control message per datagram.
constexpr size_t kControlBytes = CMSG_SPACE(sizeof(in_pktinfo));

// Fills the control part of `header` with the source address `from`.
void SetSourceAddress(msghdr& header, char* control, quint32 from) {
    // Source 0 leaves the message without a control part, so the kernel picks the source as for
    // any send.
    if (from == 0) {
        header.msg_control = nullptr;
        header.msg_controllen = 0;
        return;
    }
    // The area is zeroed first so padding around the control message holds no leftover bytes from
    // an earlier datagram.
    std::memset(control, 0, kControlBytes);
    header.msg_control = control;
    header.msg_controllen = kControlBytes;
    cmsghdr* message = CMSG_FIRSTHDR(&header);
    message->cmsg_level = IPPROTO_IP;
    message->cmsg_type = IP_PKTINFO;
    message->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    // On send, ipi_spec_dst sets the local source address of the datagram; the interface index
    // stays 0.
    info.ipi_spec_dst.s_addr = htonl(from);
    std::memcpy(CMSG_DATA(message), &info, sizeof info);
}

// Gives the header destination address of the first IP_PKTINFO message, or 0 when there is none,
// as when SetReceiveDestination is off.
quint32 DestinationAddress(const msghdr& header) {
    for (const cmsghdr* message = CMSG_FIRSTHDR(&header); message;
         message = CMSG_NXTHDR(const_cast<msghdr*>(&header), const_cast<cmsghdr*>(message))) {
        if (message->cmsg_level == IPPROTO_IP && message->cmsg_type == IP_PKTINFO) {
            in_pktinfo info{};
            std::memcpy(&info, CMSG_DATA(message), sizeof info);
            return ntohl(info.ipi_addr.s_addr);
        }
    }
    return 0;
}

} // namespace

struct TDatagramBatch::TSlots {
    std::vector<char> Buffer;
    std::vector<mmsghdr> Headers;
    std::vector<iovec> Vectors;
    std::vector<sockaddr_in> Addresses;
    std::vector<char> Controls;
    std::vector<TUdpPeer> Peers;
    std::vector<quint32> Locals;
};

// Capacity and slot size are clamped to at least 1, so a capacity of 0 still gives one slot.
TDatagramBatch::TDatagramBatch(int capacity, int slotBytes)
    : m_capacity(std::max(1, capacity)), m_slotBytes(std::max(1, slotBytes)), m_slots(new TSlots) {
    const size_t n = static_cast<size_t>(m_capacity);
    // The buffer is only touched where datagrams land: untouched slots cost address space,
    // not memory.
    m_slots->Buffer.resize(n * static_cast<size_t>(m_slotBytes));
    m_slots->Headers.resize(n);
    m_slots->Vectors.resize(n);
    m_slots->Addresses.resize(n);
    // One control area of kControlBytes per slot, found at offset i * kControlBytes.
    m_slots->Controls.resize(n * kControlBytes);
    m_slots->Peers.resize(n);
    m_slots->Locals.resize(n);
}

// The slots are owned by this object alone, since copying is deleted.
TDatagramBatch::~TDatagramBatch() {
    delete m_slots;
}

// No bounds check: index must be below Capacity, and only below Count holds a datagram.
const char* TDatagramBatch::Data(int index) const {
    return m_slots->Buffer.data() + static_cast<size_t>(index) * static_cast<size_t>(m_slotBytes);
}

int TDatagramBatch::Size(int index) const {
    // Capped at the slot size so a reader never runs past the slot.
    return std::min(static_cast<int>(m_slots->Headers[static_cast<size_t>(index)].msg_len),
                    m_slotBytes);
}

const TUdpPeer& TDatagramBatch::Peer(int index) const {
    return m_slots->Peers[static_cast<size_t>(index)];
}

quint32 TDatagramBatch::LocalAddress(int index) const {
    return m_slots->Locals[static_cast<size_t>(index)];
}

bool TDatagramBatch::Truncated(int index) const {
    // msg_flags is set per message by recvmmsg; MSG_TRUNC means the datagram was longer than its
    // slot.
    return (m_slots->Headers[static_cast<size_t>(index)].msg_hdr.msg_flags & MSG_TRUNC) != 0;
}

bool TDatagramBatch::Add(const char* data, int size, const TUdpPeer& to, quint32 from) {
    // A datagram longer than a slot is refused whole: with 65536-byte slots, 70000 bytes returns
    // false and Count stays the same.
    if (Full() || size < 0 || size > m_slotBytes)
        return false;
    const size_t i = static_cast<size_t>(m_count++);
    char* slot = m_slots->Buffer.data() + i * static_cast<size_t>(m_slotBytes);
    if (size > 0)
        std::memcpy(slot, data, static_cast<size_t>(size));
    // msg_len holds the size to send; SendBatch takes it as the iovec length.
    m_slots->Headers[i].msg_len = static_cast<unsigned>(size);
    m_slots->Peers[i] = to;
    m_slots->Locals[i] = from;
    return true;
}

QString TUdpPeer::AddressText() const {
    in_addr address{htonl(Address)};
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &address, text, sizeof text);
    return QString::fromLatin1(text);
}

TUdpSocket::~TUdpSocket() {
    Close();
}

bool TUdpSocket::ParseAddress(const QString& text, quint32& address) {
    const std::optional<uint32_t> parsed = ParseIpv4(text);
    if (!parsed)
        return false;
    address = *parsed;
    return true;
}

void TUdpSocket::Open(const QString& address, quint16 port, int receiveBufferBytes) {
    // Closing first lets Open be called again without leaking the earlier descriptor.
    Close();
    // INADDR_ANY is 0, so an empty address binds every local address.
    quint32 local = INADDR_ANY;
    if (!address.isEmpty() && !ParseAddress(address, local))
        throw ESocketError(QStringLiteral("Invalid local address \"%1\"").arg(address), EINVAL);
    // SOCK_CLOEXEC keeps the descriptor from passing to programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        throw ESocketError(QStringLiteral("Cannot create a UDP socket: %1").arg(ErrnoText(error)),
                           error);
    }
    sockaddr_in bound = SocketAddress(TUdpPeer{local, port});
    // On failure the descriptor is closed before the throw, so m_fd stays -1.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        const int error = errno;
        ::close(fd);
        throw ESocketError(
            QStringLiteral("Cannot bind UDP port %1: %2").arg(port).arg(ErrnoText(error)), error);
    }
    // getsockname reads back the port the kernel chose when `port` is 0; its result is not
    // checked.
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_fd = fd;
    m_localPort = ntohs(bound.sin_port);
    // Comes after m_fd is set, because SetReceiveBufferSize does nothing while m_fd is -1.
    if (receiveBufferBytes > 0)
        SetReceiveBufferSize(receiveBufferBytes);
}

void TUdpSocket::Close() {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        m_localPort = 0;
    }
}

void TUdpSocket::SetNonBlocking(bool on) {
    if (m_fd < 0)
        return;
    // Read-modify-write keeps the other status flags; if F_GETFL fails nothing changes.
    const int flags = ::fcntl(m_fd, F_GETFL, 0);
    if (flags >= 0)
        ::fcntl(m_fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK);
}

bool TUdpSocket::NonBlocking() const {
    return m_fd >= 0 && (::fcntl(m_fd, F_GETFL, 0) & O_NONBLOCK) != 0;
}

void TUdpSocket::SetBroadcast(bool on) {
    if (m_fd < 0)
        return;
    const int value = on ? 1 : 0;
    ::setsockopt(m_fd, SOL_SOCKET, SO_BROADCAST, &value, sizeof value);
}

bool TUdpSocket::SetReceiveBufferSize(int bytes, bool mayForce) {
    if (m_fd < 0 || bytes <= 0)
        return false;
    // The cap of 1 << 29 keeps 2 * bytes within int below. Asking 8 MiB where 4 MiB is granted
    // reports 8 MiB, short of 16 MiB, and returns false.
    bytes = std::min(bytes, 1 << 29);
    // With CAP_NET_ADMIN the forced variant passes the kernel's rmem_max cap; otherwise take
    // what we get.
    if (!mayForce || ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    // The kernel keeps twice what it grants (half of it for its bookkeeping).
    return ReceiveBufferSize() >= 2 * bytes;
}

int TUdpSocket::SystemReceiveBufferLimit() {
    QFile file(QStringLiteral("/proc/sys/net/core/rmem_max"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    // An unreadable file or text that is not a number both give 0.
    return file.readAll().trimmed().toInt();
}

void TUdpSocket::SetReceiveDestination(bool on) {
    if (m_fd < 0)
        return;
    const int value = on ? 1 : 0;
    ::setsockopt(m_fd, IPPROTO_IP, IP_PKTINFO, &value, sizeof value);
}

int TUdpSocket::ReceiveBatch(TDatagramBatch& batch) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
    TDatagramBatch::TSlots& s = *batch.m_slots;
    const size_t n = static_cast<size_t>(batch.m_capacity);
    // Headers are rebuilt on every call because SendBatch rewrites the same slots with other
    // lengths, names and control parts; resetting msghdr also clears msg_flags from the last call.
    for (size_t i = 0; i < n; ++i) {
        iovec& vector = s.Vectors[i];
        vector.iov_base = s.Buffer.data() + i * static_cast<size_t>(batch.m_slotBytes);
        vector.iov_len = static_cast<size_t>(batch.m_slotBytes);
        msghdr& header = s.Headers[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &s.Addresses[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        header.msg_control = s.Controls.data() + i * kControlBytes;
        header.msg_controllen = kControlBytes;
        s.Headers[i].msg_len = 0;
    }
    int got;
    do {
        // MSG_DONTWAIT keeps even a blocking socket from waiting here; only EINTR is retried.
        got = ::recvmmsg(m_fd, s.Headers.data(), static_cast<unsigned>(n), MSG_DONTWAIT, nullptr);
    } while (got < 0 && errno == EINTR);
    // Nothing waiting and any failure alike give an empty batch and 0; nothing is thrown.
    if (got <= 0) {
        batch.m_count = 0;
        return 0;
    }
    // Only the slots recvmmsg filled get their peer and local address.
    for (size_t i = 0; i < static_cast<size_t>(got); ++i) {
        s.Peers[i] =
            TUdpPeer{ntohl(s.Addresses[i].sin_addr.s_addr), ntohs(s.Addresses[i].sin_port)};
        s.Locals[i] = DestinationAddress(s.Headers[i].msg_hdr);
    }
    batch.m_count = got;
    return got;
}

int TUdpSocket::SendBatch(const TDatagramBatch& batch, int first,
                          std::vector<std::pair<int, int>>* refused) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
    TDatagramBatch::TSlots& s = *batch.m_slots;
    const int count = batch.m_count;
    // Only slots from `first` to Count are prepared; each iovec length is the size Add put in
    // msg_len.
    for (int k = first; k < count; ++k) {
        const size_t i = static_cast<size_t>(k);
        iovec& vector = s.Vectors[i];
        vector.iov_base = s.Buffer.data() + i * static_cast<size_t>(batch.m_slotBytes);
        vector.iov_len = s.Headers[i].msg_len;
        s.Addresses[i] = SocketAddress(s.Peers[i]);
        msghdr& header = s.Headers[i].msg_hdr;
        header = msghdr{};
        header.msg_name = &s.Addresses[i];
        header.msg_namelen = sizeof(sockaddr_in);
        header.msg_iov = &vector;
        header.msg_iovlen = 1;
        SetSourceAddress(header, s.Controls.data() + i * kControlBytes, s.Locals[i]);
    }
    int sent = 0;
    int next = first;
    int busy = 0;
    constexpr int kBusyRetries = 10;
    // sendmmsg returns how many went; `next` moves past them, and progress resets the busy count.
    while (next < count) {
        // For UDP a sent datagram goes whole: msg_len keeps its size.
        const int n =
            ::sendmmsg(m_fd, s.Headers.data() + next, static_cast<unsigned>(count - next), 0);
        if (n > 0) {
            sent += n;
            next += n;
            busy = 0;
            continue;
        }
        // A -1 from sendmmsg means no message of this call went, so the failing datagram is the
        // one at `next`.
        const int error = errno;
        if (error == EINTR)
            continue;
        // At most 10 waits of 100 ms, about a second, while the send buffer stays full.
        if ((error == EAGAIN || error == EWOULDBLOCK) && ++busy <= kBusyRetries) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        // After those waits the call ends early, returning how many went so far.
        if (error == EAGAIN || error == EWOULDBLOCK)
            break;
        // This datagram cannot go (a refused destination): skip it.
        if (refused)
            refused->push_back({next, error});
        ++next;
    }
    return sent;
}

void TUdpSocket::SendFrom(const char* data, int size, const TUdpPeer& to, quint32 from) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
    sockaddr_in address = SocketAddress(to);
    // A negative size is sent as an empty datagram.
    iovec vector{const_cast<char*>(data), static_cast<size_t>(std::max(0, size))};
    // The control area lives on the stack only for this one sendmsg.
    char control[kControlBytes];
    msghdr header{};
    header.msg_name = &address;
    header.msg_namelen = sizeof address;
    header.msg_iov = &vector;
    header.msg_iovlen = 1;
    SetSourceAddress(header, control, from);
    ssize_t sent;
    do {
        sent = ::sendmsg(m_fd, &header, 0);
    } while (sent < 0 && errno == EINTR);
    // Any error but EINTR throws, EAGAIN on a non-blocking socket included, since this method does
    // not wait for room.
    if (sent < 0) {
        const int error = errno;
        throw ESocketError(QStringLiteral("Cannot send to %1:%2: %3")
                               .arg(to.AddressText())
                               .arg(to.Port)
                               .arg(ErrnoText(error)),
                           error);
    }
}

int TUdpSocket::ReceiveBufferSize() const {
    int bytes = 0;
    socklen_t length = sizeof bytes;
    if (m_fd < 0 || ::getsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, &length) != 0)
        return 0;
    return bytes;
}

void TUdpSocket::SendTo(const QByteArray& datagram, const TUdpPeer& to) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
    const sockaddr_in address = SocketAddress(to);
    // A send buffer that stays full for a second is a failure, not a reason to hang.
    constexpr int kBusyRetries = 10;
    int busy = 0;
    for (;;) {
        const ssize_t sent =
            ::sendto(m_fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                     reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent >= 0)
            return;
        if (errno == EINTR)
            continue;
        // Ten waits of 100 ms bound the stall to about a second before EAGAIN is thrown.
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && ++busy <= kBusyRetries) {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        const int error = errno;
        throw ESocketError(QStringLiteral("Cannot send to %1:%2: %3")
                               .arg(to.AddressText())
                               .arg(to.Port)
                               .arg(ErrnoText(error)),
                           error);
    }
}

void TUdpSocket::SendTo(const QByteArray& datagram, const QString& host, quint16 port) {
    TUdpPeer to{0, port};
    // ParseAddress writes straight into the peer; text that is not a dotted IPv4 address throws.
    if (!ParseAddress(host, to.Address))
        throw ESocketError(QStringLiteral("Invalid address \"%1\"").arg(host), EINVAL);
    SendTo(datagram, to);
}

bool TUdpSocket::WaitReadable(int timeoutMs) const {
    if (m_fd < 0)
        return false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int wait = timeoutMs;
        // The remaining time is computed again after each EINTR, so the total stays near
        // timeoutMs: with 500 ms and an interrupt at 200, the next poll waits 300. A timeout of 0
        // or below passes through unchanged.
        if (timeoutMs > 0)
            wait = static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready > 0)
            return true;
        // A time-out, or any error but EINTR, gives false.
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool TUdpSocket::Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
    // The buffer is grown to the largest datagram first and shrunk to the received size after.
    datagram.resize(kMaxDatagram);
    QElapsedTimer clock;
    clock.start();
    // Take what is waiting first: in a burst there is no need to poll.
    for (;;) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ssize_t n;
        do {
            n = ::recvfrom(m_fd, datagram.data(), kMaxDatagram, MSG_DONTWAIT,
                           reinterpret_cast<sockaddr*>(&address), &length);
        } while (n < 0 && errno == EINTR);
        if (n >= 0) {
            datagram.resize(n);
            from.Address = ntohl(address.sin_addr.s_addr);
            from.Port = ntohs(address.sin_port);
            return true;
        }
        // A negative timeoutMs gives -1, which WaitReadable passes to poll as no limit.
        int wait = -1;
        if (timeoutMs >= 0)
            wait = static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        // A readable socket may still have nothing to take (a datagram dropped on a bad
        // checksum): then wait again for the rest of the time.
        if (wait == 0 || !WaitReadable(wait)) {
            datagram.resize(0);
            return false;
        }
    }
}

bool TUdpSocket::Receive(QByteArray& datagram, QString& sender, quint16& senderPort,
                         int timeoutMs) {
    TUdpPeer from;
    if (!Receive(datagram, from, timeoutMs))
        return false;
    sender = from.AddressText();
    senderPort = from.Port;
    return true;
}
