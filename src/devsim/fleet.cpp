#include "devsim/fleet.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"
#include "devsim/sim_tftp.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uint32_t kBroadcast = 0x7FFFFFFF; // 127.255.255.255
constexpr int kStdinTag = -2;
constexpr int kSignalTag = -3;
constexpr int kBroadcastTag = -1;
constexpr int kBatch = 64; // datagrams read per socket and wake-up, so no socket starves others
constexpr size_t kMaxQueued = 200000; // delayed answers waiting at most

sockaddr_in SocketAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}

int BoundSocket(uint32_t address, uint16_t port, QString& error) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = QStringLiteral("cannot create a socket: %1")
                    .arg(QString::fromLocal8Bit(strerror(errno)));
        return -1;
    }
    // Room for bursts (a walk by many clients, a flood) before the kernel drops requests.
    const int buffer = address == kBroadcast ? 4 << 20 : 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in sa = SocketAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        error = QStringLiteral("cannot bind %1:%2: %3")
                    .arg(FormatIpv4(address))
                    .arg(port)
                    .arg(QString::fromLocal8Bit(strerror(errno)));
        close(fd);
        return -1;
    }
    return fd;
}

void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

QString MacText(const QByteArray& mac) {
    QStringList parts;
    for (char c : mac)
        parts << QStringLiteral("%1").arg(static_cast<uint8_t>(c), 2, 16, QLatin1Char('0'));
    return parts.join(u':');
}

} // namespace

int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TFleet::TFleet(const TFleetOptions& options) : m_options(options) {}

TFleet::~TFleet() {
    CloseSockets();
    if (m_epoll >= 0)
        close(m_epoll);
    if (m_signalFd >= 0)
        close(m_signalFd);
}

void TFleet::CloseSockets() {
    for (int& fd : m_sockets)
        if (fd >= 0)
            close(fd), fd = -1;
    m_sockets.clear();
    if (m_broadcastSocket >= 0)
        close(m_broadcastSocket), m_broadcastSocket = -1;
}

QString TFleet::BindAll(uint16_t port) {
    CloseSockets();
    QString error;
    for (const auto& device : m_devices) {
        const int fd = BoundSocket(device->Identity().Address, port, error);
        if (fd < 0)
            return error;
        m_sockets.push_back(fd);
        if (port == 0) {
            sockaddr_in sa{};
            socklen_t length = sizeof sa;
            getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
            port = ntohs(sa.sin_port);
        }
    }
    m_broadcastSocket = BoundSocket(kBroadcast, port, error);
    if (m_broadcastSocket < 0)
        return error;
    m_port = port;
    return {};
}

QString TFleet::Open() {
    RaiseFileLimit();
    const int64_t now = MonotonicMs();
    int number = 0;
    for (const TFleetGroup& group : m_options.Groups) {
        for (int i = 0; i < group.Count; ++i) {
            TDeviceIdentity id;
            id.Number = ++number;
            id.Address = m_options.Base + static_cast<uint32_t>(number - 1);
            id.ProductType = group.ProductType;
            const auto features = m_options.Features.find(group.ProductType);
            if (group.Features >= 0)
                id.Features = static_cast<uint32_t>(group.Features);
            else if (features != m_options.Features.end())
                id.Features = features->second;
            else
                id.Features = DefaultFeatures(group.ProductType);
            id.OldModel = group.OldModel;
            id.ModelCode = group.ModelCode >= 0 ? static_cast<uint8_t>(group.ModelCode)
                                                : DefaultModelCode(group.ProductType);
            id.Mac = DeviceMac(id.Address);
            id.Name = DeviceName(group.ProductType, number);
            if (m_options.TrapAddress)
                id.TrapReceiver = FormatIpv4(m_options.TrapAddress);
            m_byAddress[id.Address] = static_cast<int>(m_devices.size());
            m_devices.push_back(std::make_unique<TSimDevice>(id, m_options.Community,
                                                             m_options.WriteCommunity, now));
        }
    }

    // Port 0: one port that is free on every device address and on the broadcast address.
    QString error;
    const int attempts = m_options.Port == 0 ? 20 : 1;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        error = BindAll(m_options.Port);
        if (error.isEmpty())
            break;
    }
    if (!error.isEmpty())
        return error;

    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    m_signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);

    auto watch = [this](int fd, int tag) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<uint64_t>(static_cast<int64_t>(tag));
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    for (size_t i = 0; i < m_sockets.size(); ++i)
        watch(m_sockets[i], static_cast<int>(i));
    watch(m_broadcastSocket, kBroadcastTag);
    watch(m_signalFd, kSignalTag);
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    // Standard input may be a file or /dev/null, which epoll refuses: then no control channel.
    m_stdinOpen = watch(STDIN_FILENO, kStdinTag);

    if (m_options.TftpPort >= 0) {
        m_tftp = std::make_unique<TSimTftp>(m_devices, m_options);
        m_tftp->OnInstalled = [this](int device) { RestartDevice(device, MonotonicMs()); };
        if (QString tftpError = m_tftp->Open(m_epoll, static_cast<uint16_t>(m_options.TftpPort));
            !tftpError.isEmpty())
            return tftpError;
    }

    if (m_options.TrapEverySeconds > 0 && m_options.TrapAddress)
        AddTimer({now + m_options.TrapEverySeconds * 1000, 0, TTimer::PeriodicTraps, -1, {}, {}});
    return {};
}

QStringList TFleet::DeviceLines() const {
    QStringList lines;
    for (const auto& device : m_devices) {
        const TDeviceIdentity& id = device->Identity();
        lines << QStringLiteral("device\t%1\t%2\t%3\t%4\t%5")
                     .arg(id.AddressText())
                     .arg(m_port)
                     .arg(id.ProductType)
                     .arg(id.Name, MacText(id.Mac));
    }
    return lines;
}

void TFleet::AddTimer(TTimer timer) {
    timer.Sequence = ++m_sequence;
    m_timers.push(std::move(timer));
}

void TFleet::Answer(int device, const char* data, size_t length, const sockaddr_in& from,
                    int extraDelayMs) {
    TSimDevice& d = *m_devices[static_cast<size_t>(device)];
    const int64_t now = MonotonicMs();
    if (d.DropsRequest(now))
        return;
    bool reset = false;
    const std::optional<QByteArray> reply = d.Handle(data, length, now, reset);
    if (reply) {
        const int delay = d.ReplyDelayMs() + extraDelayMs;
        // A flood of requests at a slow device must not queue answers without bound.
        if (delay > 0 && m_timers.size() < kMaxQueued)
            AddTimer({now + delay, 0, TTimer::Reply, device, from, *reply});
        else if (delay <= 0)
            sendto(m_sockets[static_cast<size_t>(device)], reply->constData(),
                   static_cast<size_t>(reply->size()), 0, reinterpret_cast<const sockaddr*>(&from),
                   sizeof from);
    }
    // The answer above is already out (or queued); then the device goes quiet.
    if (reset)
        RestartDevice(device, now);
}

void TFleet::RestartDevice(int device, int64_t nowMs) {
    m_devices[static_cast<size_t>(device)]->StartReset(nowMs, m_options.ResetSilenceMs);
    AddTimer({nowMs + m_options.ResetSilenceMs, 0, TTimer::ResetDone, device, {}, {}});
}

uint16_t TFleet::TftpPort() const {
    return m_tftp ? m_tftp->Port() : 0;
}

void TFleet::ServeDevice(int index) {
    char buffer[65536];
    for (int n = 0; n < kBatch; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(m_sockets[static_cast<size_t>(index)], buffer, sizeof buffer,
                                     0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0)
            return;
        Answer(index, buffer, static_cast<size_t>(got), from, 0);
    }
}

void TFleet::ServeBroadcast() {
    char buffer[65536];
    for (int n = 0; n < kBatch; ++n) {
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const ssize_t got = recvfrom(m_broadcastSocket, buffer, sizeof buffer, 0,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0)
            return;
        // Devices on a LAN do not answer a broadcast at the same instant: spread the answers
        // (10 per millisecond) so that a large fleet does not overrun the asker's buffer.
        for (size_t i = 0; i < m_devices.size(); ++i)
            Answer(static_cast<int>(i), buffer, static_cast<size_t>(got), from,
                   static_cast<int>(i / 10));
    }
}

QString TFleet::SendTrap(int device, TTrapKind kind, int value) {
    if (!m_options.TrapAddress)
        return QStringLiteral("no trap receiver (start with --trap-to ADDR:PORT)");
    const TSimDevice& d = *m_devices[static_cast<size_t>(device)];
    QByteArray trap;
    try {
        trap = d.BuildTrap(kind, value, MonotonicMs());
    } catch (const EError& e) {
        return e.Message();
    }
    const sockaddr_in to = SocketAddress(m_options.TrapAddress, m_options.TrapPort);
    if (sendto(m_sockets[static_cast<size_t>(device)], trap.constData(),
               static_cast<size_t>(trap.size()), 0, reinterpret_cast<const sockaddr*>(&to),
               sizeof to) < 0)
        return QStringLiteral("cannot send the trap: %1")
            .arg(QString::fromLocal8Bit(strerror(errno)));
    return {};
}

void TFleet::RunTimers(int64_t now) {
    while (!m_timers.empty() && m_timers.top().Due <= now) {
        TTimer timer = m_timers.top();
        m_timers.pop();
        switch (timer.What) {
        case TTimer::Reply:
            sendto(m_sockets[static_cast<size_t>(timer.Device)], timer.Datagram.constData(),
                   static_cast<size_t>(timer.Datagram.size()), 0,
                   reinterpret_cast<const sockaddr*>(&timer.To), sizeof timer.To);
            break;
        case TTimer::ResetDone:
            if (m_options.TrapAddress &&
                !m_devices[static_cast<size_t>(timer.Device)]->IsResetting(now))
                SendTrap(timer.Device, TTrapKind::ColdStart, 0);
            break;
        case TTimer::PeriodicTraps:
            m_trapToggle = !m_trapToggle;
            for (size_t i = 0; i < m_devices.size(); ++i)
                if (!m_devices[i]->IsResetting(now))
                    SendTrap(static_cast<int>(i),
                             m_trapToggle ? TTrapKind::LinkDown : TTrapKind::LinkUp, 2);
            AddTimer(
                {now + m_options.TrapEverySeconds * 1000, 0, TTimer::PeriodicTraps, -1, {}, {}});
            break;
        }
    }
}

int TFleet::Run() {
    epoll_event events[64];
    while (!m_quit) {
        int64_t due = m_timers.empty() ? -1 : m_timers.top().Due;
        if (const int64_t tftpDue = m_tftp ? m_tftp->NextDue() : -1; tftpDue >= 0)
            due = due < 0 ? tftpDue : std::min(due, tftpDue);
        const int timeout =
            due < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, due - MonotonicMs()));
        const int n = epoll_wait(m_epoll, events, 64, timeout);
        if (n < 0 && errno != EINTR)
            return 1;
        for (int i = 0; i < n && !m_quit; ++i) {
            if (m_tftp && TSimTftp::IsTag(events[i].data.u64)) {
                m_tftp->Serve(events[i].data.u64);
                continue;
            }
            const int tag = static_cast<int>(static_cast<int64_t>(events[i].data.u64));
            if (tag >= 0)
                ServeDevice(tag);
            else if (tag == kBroadcastTag)
                ServeBroadcast();
            else if (tag == kStdinTag)
                ReadControl();
            else if (tag == kSignalTag)
                m_quit = true;
        }
        RunTimers(MonotonicMs());
        if (m_tftp)
            m_tftp->RunTimers(MonotonicMs());
    }
    return 0;
}
