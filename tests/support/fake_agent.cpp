/*
 * Plays an SNMP agent on a bound UDP socket: a background thread decodes each datagram, records it
 * and hands it to a handler whose scripted replies go back to the sender. The recorded requests
 * are shared with the test thread under a mutex, and a condition variable wakes WaitForRequests as
 * each one arrives. The constructor starts the thread and the destructor joins it before closing
 * the socket.
 */
#include "support/fake_agent.h"

#include "core/snmp/snmp_codec.h"

#include <QThread>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// With port 0 the system picks a free port, and getsockname reads back which port was bound into
// boundPort.
int BindUdp(const QString& address, quint16 port, quint16* boundPort) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(port);
    if (inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr) != 1)
        return -1;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        return -1;
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    if (boundPort)
        *boundPort = ntohs(local.sin_port);
    return fd;
}

} // namespace

FakeAgent::FakeAgent(Handler handler, const QString& address, quint16 port)
    : m_handler(std::move(handler)), m_address(address) {
    SnmpCodec::Initialize();
    m_socket = BindUdp(address, port, &m_port);
    if (m_socket < 0)
        throw std::runtime_error("FakeAgent: cannot bind " + address.toStdString() + ":" +
                                 std::to_string(port));
    // The thread starts only after the socket is bound, since Run polls m_socket at once.
    m_thread = std::thread([this] { Run(); });
}

FakeAgent::~FakeAgent() {
    // Run checks m_stop at least every 20 ms through its poll time-out, so the join waits about
    // that long plus any reply still being delayed or sent.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
    if (m_socket >= 0)
        ::close(m_socket);
}

std::vector<TSnmpMessage> FakeAgent::Received() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_received;
}

bool FakeAgent::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked first, so requests that came before the call count too; a count of
    // 0 returns true at once.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_received.size() >= count; });
}

void FakeAgent::ClearReceived() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_received.clear();
}

TSnmpMessage FakeAgent::ResponseTo(const TSnmpMessage& request) {
    TSnmpMessage reply;
    reply.PduType = pduGetResponse;
    reply.RequestId = request.RequestId;
    reply.Community = request.Community;
    // Copying the variables echoes each requested OID back with the value it came with.
    reply.Variables = request.Variables;
    return reply;
}

FakeAgent::Handler FakeAgent::Echo() {
    return [](const TSnmpMessage& request) {
        return std::vector<FakeReply>{FakeReply{ResponseTo(request), {}, 0, false, {}}};
    };
}

FakeAgent::Handler FakeAgent::Silent() {
    return [](const TSnmpMessage&) { return std::vector<FakeReply>{}; };
}

void FakeAgent::Run() {
    char buffer[65536];
    while (!m_stop) {
        pollfd p{m_socket, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof peer;
        const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n <= 0)
            continue;
        TSnmpMessage request;
        // Undecodable datagrams are only counted, neither recorded nor answered.
        if (!SnmpCodec::Decode(buffer, static_cast<size_t>(n), request)) {
            ++m_malformed;
            continue;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_received.push_back(request);
        }
        // Notified after the lock is released, so the woken waiter can take it at once.
        m_arrived.notify_all();
        if (!m_handler)
            continue;
        for (const FakeReply& reply : m_handler(request)) {
            if (m_stop)
                break;
            SendReply(reply, &peer, peerLength);
        }
    }
}

void FakeAgent::SendReply(const FakeReply& reply, const void* peer, unsigned peerLength) {
    if (reply.DelayMs > 0)
        QThread::msleep(static_cast<unsigned long>(reply.DelayMs));
    QByteArray datagram = reply.Raw;
    // Raw bytes, when given, are sent as they are; otherwise the message is encoded.
    if (datagram.isEmpty()) {
        try {
            datagram = SnmpCodec::Encode(reply.Message);
        } catch (const std::exception&) {
            return; // a test scripted something unencodable; nothing goes out
        }
    }
    int fd = m_socket;
    // Such a reply leaves from a fresh port on FromAddress or the agent's own address, so the
    // client sees a different source than the one it asked.
    if (reply.FromOtherSocket) {
        fd = BindUdp(reply.FromAddress.isEmpty() ? m_address : reply.FromAddress, 0, nullptr);
        if (fd < 0)
            return;
    }
    ::sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
             static_cast<const sockaddr*>(peer), peerLength);
    if (fd != m_socket)
        ::close(fd);
}

} // namespace TestSupport
