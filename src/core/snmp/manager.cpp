#include "core/snmp/manager.h"

#include "core/common/ipv4.h"
#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_options.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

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

constexpr int kMaxDatagram = 65536;
// Sends of one waited read within its Timeout (the first and two repeats).
constexpr int kReadSends = 3;

bool AgentInAddr(const QString& text, in_addr* out) {
    const std::optional<uint32_t> address = ParseIpv4(text);
    if (!address)
        return false;
    out->s_addr = htonl(*address);
    return true;
}

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TManager::TManager()
    : m_nextRequestId(static_cast<int32_t>(QRandomGenerator::global()->bounded(1, 0x3FFFFFFF))) {
    const TSnmpOptions options = SnmpOptions();
    AgentPort = options.AgentPort;
    ReadCommunity = options.ReadCommunity;
    WriteCommunity = options.WriteCommunity;
    SnmpCodec::Initialize();
}

TManager::~TManager() {
    Close();
}

void TManager::Open(quint16 localPort, int /*reserved*/) {
    if (m_socket >= 0)
        return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        throw ESnmpError(QStringLiteral("Cannot create a UDP socket: %1").arg(ErrnoText(errno)));
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(localPort);
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        const int error = errno;
        ::close(fd);
        const int number = error == EADDRINUSE ? ESnmpError::errAddressInUse
                           : error == EACCES   ? ESnmpError::errAccessDenied
                                               : error;
        throw ESnmpError(
            QStringLiteral("Cannot bind UDP port %1: %2").arg(localPort).arg(ErrnoText(error)),
            number);
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    m_localPort = ntohs(local.sin_port);
    m_socket = fd;
}

void TManager::Close() {
    if (m_socket >= 0) {
        ::close(m_socket);
        m_socket = -1;
        m_localPort = 0;
    }
}

void TManager::SetReceiveBufferSize(int bytes) {
    if (m_socket < 0)
        return;
    // As root the forced variant passes the kernel's rmem_max cap; otherwise take what we get.
    if (::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

int32_t TManager::NextRequestId() {
    m_nextRequestId = m_nextRequestId >= 0x7FFFFFF0 ? 1 : m_nextRequestId + 1;
    return m_nextRequestId;
}

void TManager::RaiseError(int number, const QString& description) {
    if (OnError && Timeout == 0)
        OnError(*this, number, description);
    throw ESnmpError(description, number);
}

void TManager::SendDatagram(const QByteArray& datagram) {
    if (m_socket < 0)
        throw ESnmpError(QStringLiteral("The SNMP endpoint is not open"));
    in_addr address{};
    if (!AgentInAddr(AgentName, &address))
        RaiseError(0, QStringLiteral("Invalid agent address \"%1\"").arg(AgentName));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(AgentPort);
    to.sin_addr = address;
    // A send buffer that stays full for a second is a failure, not a reason to hang.
    constexpr int kBusyRetries = 10;
    int busy = 0;
    for (;;) {
        const ssize_t sent =
            ::sendto(m_socket, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (sent >= 0)
            return;
        if (errno == EINTR)
            continue;
        if ((errno == EAGAIN || errno == EWOULDBLOCK) && ++busy <= kBusyRetries) {
            pollfd p{m_socket, POLLOUT, 0};
            ::poll(&p, 1, 100);
            continue;
        }
        const int error = errno;
        RaiseError(error, QStringLiteral("Cannot send to %1:%2: %3")
                              .arg(AgentName)
                              .arg(AgentPort)
                              .arg(ErrnoText(error)));
    }
}

void TManager::Send() {
    TSnmpMessage& message = m_message;
    message.Community = message.PduType == pduSetRequest ? WriteCommunity : ReadCommunity;
    const bool waited = Timeout > 0;
    if (waited)
        message.RequestId = NextRequestId();
    const QByteArray datagram = SnmpCodec::Encode(message);
    SendDatagram(datagram);
    if (!waited)
        return;

    in_addr expected{};
    AgentInAddr(AgentName, &expected);
    const int32_t requestId = message.RequestId;
    // A lost datagram should not cost the whole wait: reads, harmless to repeat, go out again
    // with the same request id at even steps within Timeout. Writes go out once.
    const int sends = message.PduType == pduSetRequest ? 1 : kReadSends;
    const qint64 step = Timeout / sends;
    int sent = 1;
    QElapsedTimer clock;
    clock.start();
    // One receive buffer per thread: a fresh 64 KiB per request costs more than the request.
    static thread_local QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    for (;;) {
        const qint64 elapsed = clock.elapsed();
        const qint64 left = Timeout - elapsed;
        if (left <= 0)
            break;
        qint64 wait = left;
        if (sent < sends) {
            wait = std::min(wait, sent * step - elapsed);
            if (wait <= 0) {
                SendDatagram(datagram);
                ++sent;
                continue;
            }
        }
        pollfd p{m_socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(wait));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0)
            continue;
        for (;;) {
            sockaddr_in from{};
            socklen_t fromLength = sizeof from;
            const ssize_t n = ::recvfrom(m_socket, buffer.data(), kMaxDatagram, 0,
                                         reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n < 0)
                break;
            // Only the answer to this request, from the agent it was sent to, is the answer.
            if (from.sin_addr.s_addr != expected.s_addr || ntohs(from.sin_port) != AgentPort)
                continue;
            TSnmpMessage reply;
            if (!SnmpCodec::Decode(buffer.constData(), static_cast<size_t>(n), reply))
                continue;
            if (reply.PduType != pduGetResponse || reply.RequestId != requestId)
                continue;
            m_message = std::move(reply);
            return;
        }
    }
    throw ESnmpError(QStringLiteral("No response from %1 within %2 ms").arg(AgentName).arg(Timeout),
                     ESnmpError::errTimeout);
}

void TManager::SetVariable(const QString& oid, const TSnmpVariable& variable) {
    m_message.Clear();
    m_message.PduType = pduSetRequest;
    TSnmpVariable v = variable;
    v.Oid = oid;
    m_message.Variables.push_back(v);
    const int saved = Timeout;
    if (Timeout <= 0)
        Timeout = 1000;
    try {
        Send();
    } catch (...) {
        Timeout = saved;
        throw;
    }
    Timeout = saved;
    if (m_message.ErrorStatus != 0)
        throw ESnmpError(
            QStringLiteral("The agent refused the SetRequest (error status %1, index %2)")
                .arg(m_message.ErrorStatus)
                .arg(m_message.ErrorIndex),
            ESnmpError::errNone, m_message.ErrorStatus);
}

bool TManager::ReceiveOne(TSnmpMessage& message, QString& sender, quint16& senderPort,
                          bool& decoded) {
    if (m_socket < 0)
        return false;
    static thread_local QByteArray buffer(kMaxDatagram, Qt::Uninitialized);
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    ssize_t n;
    do {
        n = ::recvfrom(m_socket, buffer.data(), kMaxDatagram, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &fromLength);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return false;
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
    sender = QString::fromLatin1(text);
    senderPort = ntohs(from.sin_port);
    decoded = SnmpCodec::Decode(buffer.constData(), static_cast<size_t>(n), message);
    return true;
}

void TManager::Deliver(const TSnmpMessage& message, const QString& sender, quint16 senderPort) {
    m_message = message;
    AgentName = sender;
    AgentPort = senderPort;
    if (message.PduType == pduTrap) {
        if (OnTrap)
            OnTrap(*this);
    } else if (message.PduType == pduGetResponse) {
        if (OnResponse)
            OnResponse(*this);
    }
}

int TManager::ProcessPending(int limit) {
    int count = 0;
    TSnmpMessage message;
    QString sender;
    quint16 port = 0;
    bool decoded = false;
    while ((limit < 0 || count < limit) && ReceiveOne(message, sender, port, decoded)) {
        ++count;
        if (decoded)
            Deliver(message, sender, port);
    }
    return count;
}
