#include "core/net/udp_socket.h"

#include "core/common/ipv4.h"

#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

sockaddr_in SocketAddress(const TUdpPeer& peer) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(peer.Port);
    address.sin_addr.s_addr = htonl(peer.Address);
    return address;
}

} // namespace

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
    Close();
    quint32 local = INADDR_ANY;
    if (!address.isEmpty() && !ParseAddress(address, local))
        throw ESocketError(QStringLiteral("Invalid local address \"%1\"").arg(address), EINVAL);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        throw ESocketError(QStringLiteral("Cannot create a UDP socket: %1").arg(ErrnoText(error)),
                           error);
    }
    sockaddr_in bound = SocketAddress(TUdpPeer{local, port});
    if (::bind(fd, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0) {
        const int error = errno;
        ::close(fd);
        throw ESocketError(
            QStringLiteral("Cannot bind UDP port %1: %2").arg(port).arg(ErrnoText(error)), error);
    }
    socklen_t length = sizeof bound;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    m_fd = fd;
    m_localPort = ntohs(bound.sin_port);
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

void TUdpSocket::SetReceiveBufferSize(int bytes) {
    if (m_fd < 0)
        return;
    // As root the forced variant passes the kernel's rmem_max cap; otherwise take what we get.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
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
        if (timeoutMs > 0)
            wait = static_cast<int>(std::max<qint64>(0, timeoutMs - clock.elapsed()));
        pollfd p{m_fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready > 0)
            return true;
        if (ready == 0 || errno != EINTR)
            return false;
    }
}

bool TUdpSocket::Receive(QByteArray& datagram, TUdpPeer& from, int timeoutMs) {
    if (m_fd < 0)
        throw ESocketError(QStringLiteral("The UDP socket is not open"), EBADF);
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
