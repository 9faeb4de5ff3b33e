#pragma once
// Small helpers of the trap and discovery tests: an application object for queued
// deliveries, waiting while the event loop runs, and raw datagrams sent to a port.

#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_message.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>
#include <arpa/inet.h>
#include <functional>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace TrapTests {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "traps_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Runs the event loop until `done` holds or `timeoutMs` passed; returns `done()`.
inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    App();
    return VantorelTest::WaitFor(done, timeoutMs);
}

// Runs the event loop for a while (to see that nothing more arrives).
inline void Spin(int milliseconds) {
    App();
    VantorelTest::Spin(milliseconds);
}

// A UDP socket on a loopback address that sends datagrams.
class TRawSender {
public:
    explicit TRawSender(const char* address = "127.0.0.1", quint16 port = 0) {
        m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0)
            throw std::runtime_error("socket");
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(port);
        inet_pton(AF_INET, address, &local.sin_addr);
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind");
    }
    ~TRawSender() { ::close(m_fd); }
    TRawSender(const TRawSender&) = delete;
    TRawSender& operator=(const TRawSender&) = delete;

    bool Send(const QByteArray& datagram, quint16 port, const char* address = "127.0.0.1") {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        inet_pton(AF_INET, address, &to.sin_addr);
        return ::sendto(m_fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                        reinterpret_cast<sockaddr*>(&to), sizeof to) == datagram.size();
    }

private:
    int m_fd = -1;
};

inline TSnmpMessage Trap(const QString& enterprise, int generic, int specific,
                         std::vector<TSnmpVariable> variables = {}) {
    TSnmpMessage m;
    m.PduType = pduTrap;
    m.Community = "public";
    m.Enterprise = enterprise;
    m.AgentAddress = QStringLiteral("127.0.0.1");
    m.GenericTrap = generic;
    m.SpecificTrap = specific;
    m.Variables = std::move(variables);
    return m;
}

// A third octet for 127.0.x.0 ranges that concurrent test programs are unlikely to share.
inline int RandomThirdOctet() {
    return QRandomGenerator::global()->bounded(100, 250);
}

} // namespace TrapTests
