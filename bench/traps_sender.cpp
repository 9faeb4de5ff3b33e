// Trap burst for bench/traps_bench.sh: sends COUNT SNMP v1 traps to 127.0.0.1:PORT as fast as
// one process can, then watches FILE (where the receiver writes one line per trap) until it
// stops growing for IDLE_MS, and prints what the receiver kept and how fast it drained.
//
//   traps_sender PORT COUNT FILE [IDLE_MS]
// Output: sent=N kept=K send_ms=S drain_ms=D rate=R   (R = kept traps per second, from the
// first datagram sent to the last line written)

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

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: traps_sender PORT COUNT FILE [IDLE_MS]\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const int count = std::atoi(argv[2]);
    const char* file = argv[3];
    const int idleMs = argc > 4 ? std::atoi(argv[4]) : 1000;
    if (port <= 0 || port > 65535 || count <= 0 || count > 1000000)
        return 2;

    std::vector<QByteArray> datagrams;
    datagrams.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        TSnmpMessage trap;
        trap.PduType = pduTrap;
        trap.Community = "public";
        trap.Enterprise = QStringLiteral("1.3.6.1.4.1.6923.1");
        trap.AgentAddress = QStringLiteral("127.0.0.1");
        trap.GenericTrap = 6;
        trap.SpecificTrap = i;
        trap.TimeStamp = static_cast<uint32_t>(i);
        datagrams.push_back(SnmpCodec::Encode(trap));
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    const int watched = ::open(file, O_RDONLY);
    if (fd < 0 || watched < 0) {
        std::perror("traps_sender");
        return 1;
    }
    long offset = 0;
    long lines = CountLines(watched, offset, 0); // lines written before the burst do not count
    const long before = lines;

    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& d : datagrams)
        ::sendto(fd, d.constData(), static_cast<size_t>(d.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to);
    const qint64 sendMs = clock.elapsed();

    qint64 lastGrowth = clock.nsecsElapsed();
    while ((clock.nsecsElapsed() - lastGrowth) / 1000000 < idleMs && lines - before < count) {
        const long now = CountLines(watched, offset, lines);
        if (now != lines) {
            lines = now;
            lastGrowth = clock.nsecsElapsed();
        } else {
            QThread::usleep(200);
        }
    }
    const long kept = lines - before;
    const double drainMs = static_cast<double>(lastGrowth) / 1e6;
    std::printf("sent=%d kept=%ld send_ms=%lld drain_ms=%.1f rate=%.0f\n", count, kept,
                static_cast<long long>(sendMs), drainMs,
                drainMs > 0 ? kept / (drainMs / 1000.0) : 0.0);
    return 0;
}
