/*
 * Builds every simulated device from the option groups at consecutive addresses. It binds one UDP
 * socket that reports each datagram's destination address, and runs an epoll loop serving that
 * socket alongside a signalfd for SIGINT/SIGTERM, standard input and the optional TFTP server.
 * Serve routes each request through m_byAddress to the device owning its destination. Answer lets
 * that device handle it, then either queues the reply in the m_replies batch, to be sent from the
 * device's own address, or schedules it as a timer. Timers sit in a min-heap ordered by due time,
 * then sequence; RunTimers fires delayed replies, end-of-reset cold-start traps and periodic link
 * traps.
 */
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
// Negative tags mark epoll events of the fleet's own descriptors; Run sign-extends them back from
// the 64-bit event data.
constexpr int kStdinTag = -2;
constexpr int kSignalTag = -3;
constexpr int kSocketTag = -1;
constexpr int kBatchesPerWake = 8;    // so that the control channel and timers keep their turn
// The limit counts every pending timer, not only delayed replies.
constexpr size_t kMaxQueued = 200000; // delayed answers waiting at most
// Room for bursts (a fleet identified at once, a walk by many clients) before the kernel
// drops requests: the whole fleet shares this one buffer.
constexpr int kReceiveBufferBytes = 32 << 20;

// Lifts the soft open-file limit to the hard one. Nothing changes when getrlimit fails or the two
// are already equal.
void RaiseFileLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Each byte becomes two lowercase hex digits, joined by colons: bytes 00 1a 2b give "00:1a:2b".
QString MacText(const QByteArray& mac) {
    QStringList parts;
    for (char c : mac)
        parts << QStringLiteral("%1").arg(static_cast<uint8_t>(c), 2, 16, QLatin1Char('0'));
    return parts.join(u':');
}

} // namespace

// Milliseconds on a clock that wall-clock changes do not move: 5 s and 250000000 ns give 5250.
int64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

TFleet::TFleet(const TFleetOptions& options) : m_options(options) {}

// The epoll and signal descriptors are closed only when Open created them; otherwise they are
// still -1.
TFleet::~TFleet() {
    m_socket.Close();
    if (m_epoll >= 0)
        close(m_epoll);
    if (m_signalFd >= 0)
        close(m_signalFd);
}

// An empty address binds every local address; a socket error becomes the returned text.
QString TFleet::Bind(uint16_t port) {
    try {
        m_socket.Open(QString(), port);
    } catch (const ESocketError& e) {
        return QStringLiteral("cannot bind port %1: %2").arg(port).arg(e.Message());
    }
    m_socket.SetNonBlocking(true);
    // Lets ReceiveBatch report each datagram's local destination address, which Serve uses to pick
    // the device.
    m_socket.SetReceiveDestination(true);
    m_socket.SetReceiveBufferSize(kReceiveBufferBytes);
    // Loopback only where the system lets us say so; requests to other addresses are dropped
    // anyway, as no device has them.
    static const char kLoopback[] = "lo";
    setsockopt(m_socket.Descriptor(), SOL_SOCKET, SO_BINDTODEVICE, kLoopback, sizeof kLoopback);
    // Records the port the socket actually holds, which DeviceLines prints.
    m_port = m_socket.LocalPort();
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
            // Device N gets Base + N - 1, counted across all groups in order, so groups never
            // overlap: with two groups of 2, the second group's first device is Base + 2.
            id.Address = m_options.Base + static_cast<uint32_t>(number - 1);
            id.ProductType = group.ProductType;
            const auto features = m_options.Features.find(group.ProductType);
            // Precedence is a non-negative group value, then the per-type option, then the product
            // type's factory bits.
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
            // The current size is the index the device about to be pushed will have.
            m_byAddress[id.Address] = static_cast<int>(m_devices.size());
            m_devices.push_back(std::make_unique<TSimDevice>(id, m_options.Community,
                                                             m_options.WriteCommunity, now));
        }
    }

    if (QString error = Bind(m_options.Port); !error.isEmpty())
        return error;

    m_epoll = epoll_create1(EPOLL_CLOEXEC);
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // The stop signals are blocked first so that they queue for the signalfd instead of ending the
    // process. SIGPIPE is ignored.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    signal(SIGPIPE, SIG_IGN);
    m_signalFd = signalfd(-1, &stopSignals, SFD_NONBLOCK | SFD_CLOEXEC);

    auto watch = [this](int fd, int tag) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        // Goes through int64 so that a negative tag survives Run's cast back.
        ev.data.u64 = static_cast<uint64_t>(static_cast<int64_t>(tag));
        return epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev) == 0;
    };
    watch(m_socket.Descriptor(), kSocketTag);
    watch(m_signalFd, kSignalTag);
    // Non-blocking, so ReadControl can read until EAGAIN without stalling the loop.
    fcntl(STDIN_FILENO, F_SETFL, fcntl(STDIN_FILENO, F_GETFL) | O_NONBLOCK);
    // Standard input may be a file or /dev/null, which epoll refuses: then no control channel.
    m_stdinOpen = watch(STDIN_FILENO, kStdinTag);

    if (m_options.TftpPort >= 0) {
        m_tftp = std::make_unique<TSimTftp>(m_devices, m_options);
        // A device that installs firmware over TFTP restarts the same way as one reset by a write.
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
    // Sequence grows with each timer, so timers due in the same millisecond fire in the order they
    // were added.
    timer.Sequence = ++m_sequence;
    m_timers.push(std::move(timer));
}

void TFleet::Reply(int device, const QByteArray& datagram, const TUdpPeer& to) {
    const uint32_t from = m_devices[static_cast<size_t>(device)]->Identity().Address;
    // Add returns false when the batch is full; the batch is then flushed and the add retried.
    // Only if that still fails is the datagram sent on its own.
    if (m_replies.Add(datagram, to, from))
        return;
    SendReplies();
    if (!m_replies.Add(datagram, to, from)) {
        try {
            m_socket.SendFrom(datagram.constData(), static_cast<int>(datagram.size()), to, from);
        } catch (const ESocketError&) {
            // UDP: an answer that cannot go is a lost answer.
        }
    }
}

void TFleet::SendReplies() {
    if (m_replies.Count() > 0)
        m_socket.SendBatch(m_replies);
    m_replies.Clear();
}

void TFleet::Answer(int device, const char* data, size_t length, const TUdpPeer& from,
                    int extraDelayMs) {
    TSimDevice& d = *m_devices[static_cast<size_t>(device)];
    const int64_t now = MonotonicMs();
    // A request the device drops is not handled at all, so it changes no device state.
    if (d.DropsRequest(now))
        return;
    bool reset = false;
    const std::optional<QByteArray> reply = d.Handle(data, length, now, reset);
    if (reply) {
        // With a positive delay and the timer queue full, the answer is dropped. With no delay, it
        // joins the batch at once.
        const int delay = d.ReplyDelayMs() + extraDelayMs;
        // A flood of requests at a slow device must not queue answers without bound.
        if (delay > 0 && m_timers.size() < kMaxQueued)
            AddTimer({now + delay, 0, TTimer::Reply, device, from, *reply});
        else if (delay <= 0)
            Reply(device, *reply, from);
    }
    // The answer above is already out (or queued); then the device goes quiet.
    if (reset) {
        // Flushing first makes the immediate answer leave before the silence starts.
        SendReplies();
        RestartDevice(device, now);
    }
}

void TFleet::RestartDevice(int device, int64_t nowMs) {
    // The device stays silent for the reset time; a ResetDone timer at its end sends the
    // cold-start trap.
    m_devices[static_cast<size_t>(device)]->StartReset(nowMs, m_options.ResetSilenceMs);
    AddTimer({nowMs + m_options.ResetSilenceMs, 0, TTimer::ResetDone, device, {}, {}});
}

uint16_t TFleet::TftpPort() const {
    return m_tftp ? m_tftp->Port() : 0;
}

void TFleet::Serve() {
    // Reads up to kBatchesPerWake batches, returning early once a batch comes back short, which
    // means the socket is drained.
    for (int turn = 0; turn < kBatchesPerWake; ++turn) {
        const int count = m_socket.ReceiveBatch(m_requests);
        for (int i = 0; i < count; ++i) {
            // Truncated datagrams get no answer.
            if (m_requests.Truncated(i))
                continue;
            const uint32_t to = m_requests.LocalAddress(i);
            const char* data = m_requests.Data(i);
            const size_t length = static_cast<size_t>(m_requests.Size(i));
            // Every device answers a broadcast, device k with k/10 ms of extra delay: device 25
            // answers 2 ms later, and in a fleet of 10000 the last answers 999 ms later.
            if (to == kBroadcast) {
                // Devices on a LAN do not answer a broadcast at the same instant: spread the
                // answers (10 per millisecond) so that a large fleet does not overrun the
                // asker's buffer.
                for (size_t k = 0; k < m_devices.size(); ++k)
                    Answer(static_cast<int>(k), data, length, m_requests.Peer(i),
                           static_cast<int>(k / 10));
                continue;
            }
            // Only the devices' own addresses answer.
            const auto device = m_byAddress.find(to);
            if (device != m_byAddress.end())
                Answer(device->second, data, length, m_requests.Peer(i), 0);
        }
        // Flushed after every batch, so answers leave before the next batch is read.
        SendReplies();
        if (count < m_requests.Capacity())
            return;
    }
}

QString TFleet::SendTrap(int device, TSimTrapKind kind, int value) {
    // Errors come back as text rather than exceptions; control commands prefix that text with
    // "error".
    if (!m_options.TrapAddress)
        return QStringLiteral("no trap receiver (start with --trap-to ADDR:PORT)");
    const TSimDevice& d = *m_devices[static_cast<size_t>(device)];
    QByteArray trap;
    try {
        trap = d.BuildTrap(kind, value, MonotonicMs());
    } catch (const EError& e) {
        return e.Message();
    }
    try {
        // Sent from the device's address, so the receiver sees the trap come from that device.
        m_socket.SendFrom(trap.constData(), static_cast<int>(trap.size()),
                          TUdpPeer{m_options.TrapAddress, m_options.TrapPort},
                          d.Identity().Address);
    } catch (const ESocketError& e) {
        return QStringLiteral("cannot send the trap: %1")
            .arg(QString::fromLocal8Bit(strerror(e.Number())));
    }
    return {};
}

void TFleet::RunTimers(int64_t now) {
    while (!m_timers.empty() && m_timers.top().Due <= now) {
        // Copied before pop, since pop destroys the top element.
        TTimer timer = m_timers.top();
        m_timers.pop();
        switch (timer.What) {
        case TTimer::Reply:
            Reply(timer.Device, timer.Datagram, timer.To);
            break;
        case TTimer::ResetDone:
            // A device reset again before this timer fires is still resetting; it gets its trap
            // from the later timer instead.
            if (m_options.TrapAddress &&
                !m_devices[static_cast<size_t>(timer.Device)]->IsResetting(now))
                SendTrap(timer.Device, TSimTrapKind::ColdStart, 0);
            break;
        case TTimer::PeriodicTraps:
            // Rounds alternate between linkDown and linkUp on interface 2 and skip resetting
            // devices. SendTrap errors are not reported here.
            m_trapToggle = !m_trapToggle;
            for (size_t i = 0; i < m_devices.size(); ++i)
                if (!m_devices[i]->IsResetting(now))
                    SendTrap(static_cast<int>(i),
                             m_trapToggle ? TSimTrapKind::LinkDown : TSimTrapKind::LinkUp, 2);
            // The next round is counted from now, not from this timer's due time.
            AddTimer(
                {now + m_options.TrapEverySeconds * 1000, 0, TTimer::PeriodicTraps, -1, {}, {}});
            break;
        }
    }
}

int TFleet::Run() {
    epoll_event events[64];
    while (!m_quit) {
        // Waits until the earlier of the fleet timers and the TFTP server's next due time, or
        // forever when neither has one. A due time already passed gives a timeout of 0.
        int64_t due = m_timers.empty() ? -1 : m_timers.top().Due;
        if (const int64_t tftpDue = m_tftp ? m_tftp->NextDue() : -1; tftpDue >= 0)
            due = due < 0 ? tftpDue : std::min(due, tftpDue);
        const int timeout =
            due < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, due - MonotonicMs()));
        const int n = epoll_wait(m_epoll, events, 64, timeout);
        // EINTR just starts the next turn; any other epoll failure ends Run with 1.
        if (n < 0 && errno != EINTR)
            return 1;
        // Once quit or a signal sets m_quit, the remaining events of this wake are skipped.
        for (int i = 0; i < n && !m_quit; ++i) {
            // TFTP events are recognised by the TFTP server's own tags before the fleet's tags are
            // checked.
            if (m_tftp && TSimTftp::IsTag(events[i].data.u64)) {
                m_tftp->Serve(events[i].data.u64);
                continue;
            }
            const int tag = static_cast<int>(static_cast<int64_t>(events[i].data.u64));
            if (tag == kSocketTag)
                Serve();
            else if (tag == kStdinTag)
                ReadControl();
            else if (tag == kSignalTag)
                m_quit = true;
        }
        // Timers run after the events, and the batch is flushed afterwards, because delayed
        // replies only join m_replies.
        RunTimers(MonotonicMs());
        SendReplies();
        if (m_tftp)
            m_tftp->RunTimers(MonotonicMs());
    }
    return 0;
}
