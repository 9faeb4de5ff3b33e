/*
 * Test client for a local HTTP server. HttpGet builds a GET request with Connection: close and
 * hands it to HttpExchange. HttpExchange connects over IPv4 to loopback, sends the bytes, and
 * reads until one of three things happens: Complete finds the headers plus Content-Length bytes of
 * body, the server closes, or the time runs out. Complete reparses the whole buffer on each call
 * and fills the reply's status and lower-cased headers as it goes. SampleValue then picks one
 * series' value out of a returned exposition.
 */
#include "http_client.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace TestSupport {

namespace {

// The answer is whole once its headers and Content-Length bytes of body are in.
bool Complete(const QByteArray& data, HttpReply& reply) {
    // Nothing is parsed until the blank line that ends the headers has arrived.
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return false;
    const QList<QByteArray> lines = data.left(end).split('\n');
    const QList<QByteArray> status = lines.front().trimmed().split(' ');
    // The status is the second word of the status line, e.g. "HTTP/1.1 404 Not Found" gives 404; a
    // status line of a single word gives 0.
    reply.Status = status.size() >= 2 ? status[1].toInt() : 0;
    // Cleared because Complete runs again over the whole data after each received chunk.
    reply.Headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        // The check colon > 0 skips header lines that have no name before the colon.
        if (colon > 0)
            reply.Headers.insert(lines[i].left(colon).trimmed().toLower(),
                                 lines[i].mid(colon + 1).trimmed());
    }
    const QByteArray body = data.mid(end + 4);
    if (!reply.Headers.contains("content-length"))
        return false; // read until the server closes
    // A non-numeric length converts to 0, which makes the answer count as complete at once.
    const qsizetype length = reply.Headers.value("content-length").toLongLong();
    if (body.size() < length)
        return false;
    reply.Body = body.left(length);
    return true;
}

} // namespace

HttpReply HttpExchange(quint16 port, const QByteArray& request, int timeoutMs) {
    HttpReply reply;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        reply.Error = QStringLiteral("socket: %1").arg(std::strerror(errno));
        return reply;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(0x7F000001);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        reply.Error = QStringLiteral("connect: %1").arg(std::strerror(errno));
        ::close(fd);
        return reply;
    }
    // A server may answer (and close) before the whole request is in: then stop sending.
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent,
                                 static_cast<size_t>(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += n;
    }
    QByteArray data;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        // Waits at most for the time left, but never less than 1 ms, because a zero timeout would
        // return at once and a negative one would block with no limit.
        if (::poll(&p, 1, static_cast<int>(std::max<qint64>(1, timeoutMs - clock.elapsed()))) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // A return of 0 means the server closed the connection; an error is handled the same way.
        if (n <= 0) {
            if (!Complete(data, reply)) {
                // When a status line and headers were parsed but the body is short or has no
                // Content-Length, the body is whatever followed the headers. When no status was
                // parsed, the server closed without an answer.
                if (reply.Status != 0 && !data.isEmpty()) {
                    reply.Body = data.mid(data.indexOf("\r\n\r\n") + 4);
                } else {
                    reply.Closed = true;
                    reply.Status = 0;
                }
            }
            ::close(fd);
            return reply;
        }
        data.append(buffer, n);
        if (Complete(data, reply)) {
            ::close(fd);
            return reply;
        }
    }
    // On timeout the status is reset to 0 even if headers were parsed, so callers see no answer.
    reply.Status = 0;
    reply.Error = QStringLiteral("no whole answer within %1 ms").arg(timeoutMs);
    ::close(fd);
    return reply;
}

HttpReply HttpGet(quint16 port, const QByteArray& target, const HttpHeaders& headers,
                  int timeoutMs) {
    QByteArray request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers)
        request += name + ": " + value + "\r\n";
    request += "\r\n";
    return HttpExchange(port, request, timeoutMs);
}

std::optional<double> SampleValue(const QByteArray& exposition, const QByteArray& series) {
    for (const QByteArray& line : exposition.split('\n')) {
        // Matching the series followed by a space keeps longer names from matching, e.g.
        // "demo_level" does not match "demo_level_max 1". An unparsable value yields 0.
        if (line.startsWith(series + ' '))
            return line.mid(series.size() + 1).trimmed().toDouble();
    }
    return std::nullopt;
}

} // namespace TestSupport
