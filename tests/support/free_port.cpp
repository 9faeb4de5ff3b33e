/*
 * Finds a free port by binding a throwaway IPv4 socket of the wanted type to port 0 on the given
 * address, reading back the port the kernel chose, and closing the socket again. The UDP and TCP
 * entry points differ only in the socket type they pass.
 */
#include "support/free_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

quint16 FreePort(const QString& address, int type) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    if (inet_pton(AF_INET, address.toLatin1().constData(), &local.sin_addr) != 1)
        throw std::runtime_error("FreePort: not an IPv4 address: " + address.toStdString());
    const int fd = ::socket(AF_INET, type | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw std::runtime_error("FreePort: cannot create a socket");
    // Port 0 lets the kernel pick any unused port at bind time.
    local.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        ::close(fd);
        throw std::runtime_error("FreePort: cannot bind on " + address.toStdString());
    }
    socklen_t length = sizeof local;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &length);
    ::close(fd);
    // getsockname filled in the chosen port in network byte order; ntohs turns it into a plain
    // number.
    return ntohs(local.sin_port);
}

} // namespace

quint16 FreeUdpPort(const QString& address) {
    return FreePort(address, SOCK_DGRAM);
}

quint16 FreeTcpPort(const QString& address) {
    return FreePort(address, SOCK_STREAM);
}

} // namespace TestSupport
