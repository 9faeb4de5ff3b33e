// Trap storm for bench/events_bench.sh: COUNT SNMP v1 link traps from SENDERS loopback
// addresses (127.THIRD.x.y, as many devices), round-robin and as fast as one process can, to
// 127.0.0.1:PORT; then watches FILE (where the receiver writes one line per trap) until it
// stops growing for IDLE_MS, and prints what the receiver kept and how fast it drained.
//
//   events_storm PORT COUNT SENDERS THIRD FILE [IDLE_MS]
// Each device sends link down and link up, of interface 1 and 2 in turn (four kinds of trap
// per device). Output: sent=N kept=K send_ms=S drain_ms=D rate=R

#include "core/snmp/snmp_codec.h"

#include <QElapsedTimer>
#include <QThread>
#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

long CountLines(int fd, long& offset, long lines) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
        if (n <= 0)
            return lines;
        for (ssize_t i = 0; i < n; ++i)
            lines += buffer[i] == '\n';
        offset += n;
    }
}

QByteArray LinkTrap(int variant, uint32_t stamp) {
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = "public";
    trap.Enterprise = QStringLiteral("1.3.6.1.4.1.6923.5");
    trap.AgentAddress = QStringLiteral("127.0.0.1");
    trap.GenericTrap = variant % 2 == 0 ? 2 : 3; // link down, link up
    trap.TimeStamp = stamp;
    trap.Variables.push_back(
        TSnmpVariable::Text(QStringLiteral("1.3.6.1.2.1.2.2.1.1.%1").arg(1 + variant / 2),
                            snmpInteger, QString::number(1 + variant / 2)));
    return SnmpCodec::Encode(trap);
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: events_storm PORT COUNT SENDERS THIRD FILE [IDLE_MS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const int senders = std::atoi(argv[3]);
    const int third = std::atoi(argv[4]);
    const char* file = argv[5];
    const int idleMs = argc > 6 ? std::atoi(argv[6]) : 2000;
    if (port <= 0 || port > 65535 || count <= 0 || count > 1000000 || senders <= 0 ||
        senders > 60000 || third < 1 || third > 254)
        return 2;

    std::vector<QByteArray> datagrams;
    for (int variant = 0; variant < 4; ++variant)
        datagrams.push_back(LinkTrap(variant, static_cast<uint32_t>(variant)));
    std::vector<int> sockets;
    for (int s = 0; s < senders; ++s) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        const QByteArray address =
            QStringLiteral("127.%1.%2.%3").arg(third).arg(s / 250 + 1).arg(s % 250 + 1).toLatin1();
        inet_pton(AF_INET, address.constData(), &from.sin_addr);
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            std::perror("events_storm: bind");
            return 1;
        }
        sockets.push_back(fd);
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const int watched = ::open(file, O_RDONLY);
    if (watched < 0) {
        std::perror("events_storm");
        return 1;
    }
    long offset = 0;
    long lines = CountLines(watched, offset, 0); // lines written before the storm do not count
    const long before = lines;

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        const QByteArray& d = datagrams[static_cast<size_t>((i / senders) % 4)];
        ::sendto(sockets[static_cast<size_t>(i % senders)], d.constData(),
                 static_cast<size_t>(d.size()), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    const qint64 sendMs = clock.elapsed();
    qint64 lastGrowth = clock.elapsed();
    while (clock.elapsed() - lastGrowth < idleMs && lines - before < count) {
        QThread::msleep(5);
        const long now = CountLines(watched, offset, lines);
        if (now != lines) {
            lines = now;
            lastGrowth = clock.elapsed();
        }
    }
    const long kept = lines - before;
    const double seconds = std::max<qint64>(1, lastGrowth) / 1000.0;
    std::printf("sent=%d kept=%ld send_ms=%lld drain_ms=%lld rate=%.0f\n", count, kept,
                static_cast<long long>(sendMs), static_cast<long long>(lastGrowth), kept / seconds);
    for (int fd : sockets)
        ::close(fd);
    ::close(watched);
    return 0;
}
