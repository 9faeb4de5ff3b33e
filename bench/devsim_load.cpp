// devsim_load: SNMP v1 request load against one or more agents over loopback, for comparing
// the device simulator with Net-SNMP's snmpd serving comparable variables.
//
//   devsim_load SECONDS CLIENTS ADDR:PORT [ADDR:PORT ...]
//
// Each client is one socket that keeps one request outstanding and runs a fixed mix: one
// GetRequest of four system variables, then a walk of ten GetNext steps from the system group.
// Clients are spread over the targets. Prints "requests N seconds S rate R lost L".

#include "core/common/ipv4.h"
#include "core/snmp/snmp_codec.h"

#include <QElapsedTimer>
#include <QStringList>

#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

// The walk length: Step runs from 0 to kWalkSteps, so each client's cycle is one GetRequest
// followed by ten GetNext requests (eleven in all) before it starts again from the system group.
constexpr int kWalkSteps = 10;
// A request left unanswered for more than this is counted lost. The client then moves on to its
// next step with a new request id and does not resend the same one.
constexpr int kTimeoutMs = 1000;

// One client: its own socket, one outstanding request, and the cycle position. RequestId is
// compared with each answer, so a late reply to an earlier request is ignored.
struct Client {
    int Fd = -1;
    sockaddr_in To{};
    int Step = 0; // 0: the get, 1..kWalkSteps: the walk
    // The OID the next GetNext starts from; each walk step moves it to the OID the agent returned.
    QString Next = QStringLiteral("1.3.6.1.2.1.1");
    int32_t RequestId = 0;
    qint64 SentAt = 0;
};

// Every call increments RequestId, including the send after a loss, so no two requests of a client
// share an id. Step 0 sets no PduType and sends with TSnmpMessage's default.
TSnmpMessage Build(Client& c) {
    TSnmpMessage m;
    m.Community = "public";
    m.RequestId = ++c.RequestId;
    if (c.Step == 0) {
        for (const char* oid :
             {"1.3.6.1.2.1.1.1.0", "1.3.6.1.2.1.1.2.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.1.5.0"})
            m.Variables.push_back(TSnmpVariable::Null(QString::fromLatin1(oid)));
    } else {
        m.PduType = pduGetNextRequest;
        m.Variables.push_back(TSnmpVariable::Null(c.Next));
    }
    return m;
}

// SentAt is stamped whether or not sendto succeeded; a datagram that never left is counted lost
// once kTimeoutMs passes.
void Send(Client& c, qint64 now) {
    const QByteArray datagram = SnmpCodec::Encode(Build(c));
    sendto(c.Fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&c.To), sizeof c.To);
    c.SentAt = now;
}

// Only a walk answer with ErrorStatus 0 and at least one variable moves Next. After a loss or an
// error, the following GetNext repeats the same OID. Step 10 becomes 11, which is more than
// kWalkSteps, so it wraps to 0 and Next resets.
void Advance(Client& c, const TSnmpMessage* answer) {
    if (c.Step > 0 && answer && answer->ErrorStatus == 0 && !answer->Variables.empty())
        c.Next = answer->Variables[0].Oid;
    if (++c.Step > kWalkSteps) {
        c.Step = 0;
        c.Next = QStringLiteral("1.3.6.1.2.1.1");
    }
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: devsim_load SECONDS CLIENTS ADDR:PORT [ADDR:PORT ...]\n");
        return 2;
    }
    // Both values are clamped, and atoi returns 0 on text that is not a number, so "abc" becomes
    // 1. Seconds fall in 1..60 and clients in 1..256.
    const int seconds = std::max(1, std::min(60, atoi(argv[1])));
    const int clients = std::max(1, std::min(256, atoi(argv[2])));
    std::vector<sockaddr_in> targets;
    for (int i = 3; i < argc; ++i) {
        // Without a colon, parts.value(1) is an empty string and the port becomes 0. That target
        // is still rejected below because parts.size() is not 2.
        const QStringList parts = QString::fromLatin1(argv[i]).split(u':');
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<uint16_t>(parts.value(1).toUInt()));
        const std::optional<uint32_t> address =
            parts.size() == 2 ? ParseIpv4(parts[0]) : std::optional<uint32_t>();
        // The value is checked by its top byte and converted with htonl, so it is in host order.
        // Only addresses 127.x.y.z are accepted.
        if (!address || (*address >> 24) != 127) {
            std::fprintf(stderr, "devsim_load: %s is not a loopback ADDR:PORT\n", argv[i]);
            return 2;
        }
        sa.sin_addr.s_addr = htonl(*address);
        targets.push_back(sa);
    }
    SnmpCodec::Initialize();

    std::vector<Client> pool(static_cast<size_t>(clients));
    std::vector<pollfd> fds;
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < pool.size(); ++i) {
        pool[i].Fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        // Clients are spread round-robin: with 5 clients and 2 targets, clients 0, 2 and 4 use the
        // first target and 1 and 3 use the second. Starting each client's ids at i*1000000 keeps
        // them apart.
        pool[i].To = targets[i % targets.size()];
        pool[i].RequestId = static_cast<int32_t>(i) * 1000000;
        fds.push_back({pool[i].Fd, POLLIN, 0});
        Send(pool[i], timer.elapsed());
    }
    long long completed = 0, lost = 0;
    const qint64 end = static_cast<qint64>(seconds) * 1000;
    char buffer[65536];
    // The 50 ms poll wait bounds how long a time-out can go unnoticed when no datagrams arrive.
    while (timer.elapsed() < end) {
        if (poll(fds.data(), fds.size(), 50) < 0)
            break;
        const qint64 now = timer.elapsed();
        for (size_t i = 0; i < pool.size(); ++i) {
            Client& c = pool[i];
            // A readable socket whose datagram is undecodable or carries another id leaves its
            // request outstanding. The time-out branch is skipped for that client in this round.
            if (fds[i].revents & POLLIN) {
                const ssize_t got = recv(c.Fd, buffer, sizeof buffer, 0);
                TSnmpMessage answer;
                if (got > 0 && SnmpCodec::Decode(buffer, static_cast<size_t>(got), answer) &&
                    answer.RequestId == c.RequestId) {
                    ++completed;
                    Advance(c, &answer);
                    Send(c, now);
                }
            } else if (now - c.SentAt > kTimeoutMs) {
                ++lost;
                Advance(c, nullptr);
                Send(c, now);
            }
        }
    }
    // Elapsed is read after the loop, so it can exceed SECONDS by up to one poll wait plus the
    // last round's work. The rate uses it.
    const double elapsed = static_cast<double>(timer.elapsed()) / 1000.0;
    std::printf("requests %lld seconds %.2f rate %.0f lost %lld\n", completed, elapsed,
                static_cast<double>(completed) / elapsed, lost);
    for (Client& c : pool)
        close(c.Fd);
    return 0;
}
