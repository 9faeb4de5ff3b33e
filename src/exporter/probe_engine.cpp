/*
 * Runs every SNMP probe, discovery sweep and trap count on one worker thread that owns the SNMP
 * socket, an eventfd and an optional trap socket. Other threads only post commands (probe, reload,
 * quit) into a mutex-guarded inbox and write the eventfd when the inbox was empty. Each turn, the
 * worker polls its descriptors with a timeout set by the next due time, applies commands, reads
 * answers and traps in batches, lets the scheduler and the sweep run, sends their datagrams and
 * hands finished outcomes to every waiting callback. Scrapes of one target and module share a
 * probe that ends no later than they need.
 */
#include "exporter/probe_engine.h"

#include "core/net/udp_socket.h"
#include "core/snmp/snmp_codec.h"
#include "exporter/discovery_sweep.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <unordered_map>

namespace {

// Kernel receive buffers: room for the answers of many probes and a discovery of a /16, and
// for a burst of traps.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// A trap burst can exceed the answer traffic, so the trap socket gets twice the buffer.
constexpr int kTrapBufferBytes = 16 * 1024 * 1024;
constexpr int kBatchSize = 64;
// With 64 datagrams per batch and 32 batches, one wake reads at most 2048 datagrams per socket
// before timers and sending get their turn.
constexpr int kBatchesPerTurn = 32;
constexpr int kSendSlotBytes = 4096;
// Answers to the exporter's requests (at most 64 variables, the rest split off by tooBig)
// and traps fit easily; a longer datagram is cut and dropped. Slots of the whole datagram
// size would keep megabytes resident for nothing.
constexpr int kReceiveSlotBytes = 8192;
// How often the hosts file's modification time is compared, in milliseconds of the steady clock.
constexpr int64_t kHostsCheckMs = 10000;

// Monotonic milliseconds; every deadline and due time in the engine uses this clock, not wall
// time.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void Log(const QString& text) {
    std::fprintf(stderr, "vantorel-exporter: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
}

TProbeOutcome Stopped() {
    TProbeOutcome outcome;
    outcome.Error = QStringLiteral("The exporter is stopping");
    return outcome;
}

} // namespace

// Module is a pointer that the command does not own; the probe key compares it by address.
struct TEngineCommand {
    enum TKind { Probe, Reload, Quit } What = Probe;
    quint32 Address = 0;
    quint16 Port = 0;
    const TProbeModule* Module = nullptr;
    int BudgetMs = 0;
    TProbeDone Done;
};

class TProbeEngine::TWorker {
public:
    // The thread is started last, in the body, after every member is built, including those
    // declared after m_thread. A socket error leaves as ESocketError, which TProbeEngine rewords.
    TWorker(const TProbeEngineSettings& settings, TDeviceRegistry& registry,
            TExporterMetrics& metrics, TTrapTally* traps, std::unique_ptr<TUdpSocket> trapSocket)
        : m_settings(settings), m_registry(registry), m_metrics(metrics), m_traps(traps),
          m_trapSocket(std::move(trapSocket)), m_sweep(settings.AgentPort, settings.Community) {
        m_socket.Open(QString(), 0); // throws ESocketError
        m_socket.SetNonBlocking(true);
        m_socket.SetBroadcast(true); // a discovery target may be a broadcast address
        m_socket.SetReceiveBufferSize(kReceiveBufferBytes);
        if (m_trapSocket) {
            m_trapSocket->SetNonBlocking(true);
            m_trapSocket->SetReceiveBufferSize(kTrapBufferBytes);
        }
        // Non-blocking, so the worker's read never stalls. The counter sums the writes, so one
        // read clears any number of wakes.
        m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (m_wakeFd < 0)
            throw EError(QStringLiteral("cannot make an event descriptor"));
        if (!m_settings.HostsFile.isEmpty())
            m_hostsModified = QFileInfo(m_settings.HostsFile).lastModified();
        m_thread = std::thread([this] { Run(); });
    }

    ~TWorker() {
        Stop();
        ::close(m_wakeFd);
    }

    // False once the worker has stopped (the command is not taken then).
    bool Post(TEngineCommand command) {
        // The eventfd is written only when the inbox goes from empty to non-empty. The worker
        // takes the whole inbox on each wake, so one write covers every command added before it
        // runs.
        bool wasEmpty;
        {
            std::lock_guard lock(m_mutex);
            if (m_stopped)
                return false;
            wasEmpty = m_inbox.empty();
            m_inbox.push_back(std::move(command));
        }
        if (wasEmpty) {
            const uint64_t one = 1;
            (void)!::write(m_wakeFd, &one, sizeof one);
        }
        return true;
    }

    // A second call finds the thread already joined and returns. If Post refuses Quit because the
    // worker already stopped, the join still waits for it.
    void Stop() {
        if (!m_thread.joinable())
            return;
        TEngineCommand quit;
        quit.What = TEngineCommand::Quit;
        Post(std::move(quit));
        m_thread.join();
    }

private:
    using TTargetKey = std::tuple<quint32, quint16, const TProbeModule*>;
    // Every callback in Waiting gets the same outcome when the probe finishes.
    struct TRunning {
        TTargetKey Key;
        int64_t Deadline = 0;
        QString Module;
        std::vector<TProbeDone> Waiting;
    };

    void Run();
    bool Apply(int64_t now);
    void StartProbe(TEngineCommand& command, int64_t now);
    void ReceiveAnswers();
    void ReceiveTraps();
    void SendOutgoing(std::vector<TPollDatagram> outgoing);
    void Deliver();
    void Tick(int64_t now);
    void LoadHosts(bool always);
    int64_t NextWake(int64_t now) const;

    TProbeEngineSettings m_settings;
    TDeviceRegistry& m_registry;
    TExporterMetrics& m_metrics;
    TTrapTally* m_traps;
    std::unique_ptr<TUdpSocket> m_trapSocket;
    TUdpSocket m_socket;
    int m_wakeFd = -1;
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<TEngineCommand> m_inbox;
    bool m_stopped = false;
    // The worker's own.
    TProbeScheduler m_scheduler{
        static_cast<int32_t>(QRandomGenerator::global()->bounded(1, 0x3FFFFFFF))};
    TDiscoverySweep m_sweep;
    TProbeId m_nextProbe = 1;
    std::unordered_map<TProbeId, TRunning> m_running;
    // Maps each target to the newest probe for it; a later scrape with an earlier deadline
    // replaces the entry.
    std::map<TTargetKey, TProbeId> m_byTarget;
    int64_t m_nextDiscovery = 0;
    int64_t m_nextHostsCheck = 0;
    QDateTime m_hostsModified;
    // One receive batch serves both sockets; ReceiveAnswers and ReceiveTraps run one after the
    // other on this thread.
    TDatagramBatch m_received{kBatchSize, kReceiveSlotBytes};
    TDatagramBatch m_sending{kBatchSize, kSendSlotBytes};
};

// A negative budget counts as 0. For example, if a probe for the key ends at 5000 and a scrape
// needs an answer by 6000, the scrape joins it. If the scrape needs one by 4000, a new probe
// starts and takes the key, while the old one still answers its own waiters.
void TProbeEngine::TWorker::StartProbe(TEngineCommand& command, int64_t now) {
    const TTargetKey key{command.Address, command.Port, command.Module};
    const int64_t deadline = now + std::max(0, command.BudgetMs);
    // A probe of the same target and module that ends in time serves this scrape too.
    if (const auto it = m_byTarget.find(key); it != m_byTarget.end()) {
        TRunning& running = m_running[it->second];
        if (running.Deadline <= deadline) {
            running.Waiting.push_back(std::move(command.Done));
            return;
        }
    }
    const TProbeId id = m_nextProbe++;
    TRunning& running = m_running[id];
    running.Key = key;
    running.Deadline = deadline;
    running.Module = command.Module->Name;
    running.Waiting.push_back(std::move(command.Done));
    m_byTarget[key] = id;
    TProbeSpec spec;
    spec.Address = command.Address;
    spec.Port = command.Port;
    spec.Community = m_settings.Community;
    spec.Module = command.Module;
    spec.Deadline = deadline;
    spec.WaitMs = m_settings.WaitMs;
    m_scheduler.Start(id, spec, now);
}

bool TProbeEngine::TWorker::Apply(int64_t now) {
    // The inbox is swapped out under the lock, so callbacks and probe starts run without holding
    // it. Probes after a Quit in the same batch get the stopping error; those before it are failed
    // at shutdown.
    std::vector<TEngineCommand> commands;
    {
        std::lock_guard lock(m_mutex);
        commands.swap(m_inbox);
    }
    bool quit = false;
    for (TEngineCommand& command : commands) {
        switch (command.What) {
        case TEngineCommand::Probe:
            if (quit)
                command.Done(Stopped());
            else
                StartProbe(command, now);
            break;
        case TEngineCommand::Reload:
            LoadHosts(true);
            break;
        case TEngineCommand::Quit:
            quit = true;
            break;
        }
    }
    return !quit;
}

// Datagrams that are cut or do not decode are dropped. The scheduler gets the first chance at each
// message, and the sweep gets what it rejects. A batch shorter than capacity means the socket is
// drained.
void TProbeEngine::TWorker::ReceiveAnswers() {
    for (int turn = 0; turn < kBatchesPerTurn; ++turn) {
        const int count = m_socket.ReceiveBatch(m_received);
        const int64_t now = NowMs();
        TSnmpMessage message;
        for (int i = 0; i < count; ++i) {
            if (m_received.Truncated(i) ||
                !SnmpCodec::Decode(m_received.Data(i), static_cast<size_t>(m_received.Size(i)),
                                   message))
                continue;
            if (!m_scheduler.Receive(message, m_received.Peer(i), now))
                m_sweep.Receive(message, m_received.Peer(i), now);
        }
        if (count < m_received.Capacity())
            return;
    }
}

// The socket is drained even when no tally is kept, so unread traps do not fill its buffer. Any
// datagram that is not a decoded trap PDU counts as malformed.
void TProbeEngine::TWorker::ReceiveTraps() {
    for (int turn = 0; turn < kBatchesPerTurn; ++turn) {
        const int count = m_trapSocket->ReceiveBatch(m_received);
        TSnmpMessage message;
        for (int i = 0; i < count; ++i) {
            const bool trap = !m_received.Truncated(i) &&
                              SnmpCodec::Decode(m_received.Data(i),
                                                static_cast<size_t>(m_received.Size(i)), message) &&
                              message.PduType == pduTrap;
            if (!m_traps)
                continue;
            if (trap)
                m_traps->Count(m_received.Peer(i).Address, message);
            else
                m_traps->CountMalformed();
        }
        if (count < m_received.Capacity())
            return;
    }
}

// Fills as many datagrams into a batch as fit. One that does not fit into an empty batch is sent
// alone with SendTo. Refused indices are relative to the batch, so they are offset by first: with
// 100 datagrams, the second batch starts at 64, and index 2 means outgoing[66].
void TProbeEngine::TWorker::SendOutgoing(std::vector<TPollDatagram> outgoing) {
    std::vector<std::pair<int, int>> refused;
    size_t next = 0;
    while (next < outgoing.size()) {
        m_sending.Clear();
        const size_t first = next;
        while (next < outgoing.size() && m_sending.Add(outgoing[next].Datagram, outgoing[next].To))
            ++next;
        if (next == first) {
            try {
                m_socket.SendTo(outgoing[next].Datagram, outgoing[next].To);
            } catch (const ESocketError&) {
                m_scheduler.SendRefused(outgoing[next].RequestId, NowMs());
            }
            ++next;
            continue;
        }
        refused.clear();
        m_socket.SendBatch(m_sending, 0, &refused);
        for (const auto& [index, error] : refused) {
            Q_UNUSED(error);
            // A probe's request fails its probe; a discovery request to an address that
            // refuses is simply not answered.
            m_scheduler.SendRefused(outgoing[first + static_cast<size_t>(index)].RequestId,
                                    NowMs());
        }
    }
}

// The target entry is erased only if it still names this probe, since a newer probe may have
// replaced it. ProbeEnded is recorded once per probe, not once per waiter.
void TProbeEngine::TWorker::Deliver() {
    for (TFinishedProbe& finished : m_scheduler.TakeFinished()) {
        const auto it = m_running.find(finished.Id);
        if (it == m_running.end())
            continue;
        TRunning running = std::move(it->second);
        m_running.erase(it);
        if (const auto t = m_byTarget.find(running.Key);
            t != m_byTarget.end() && t->second == finished.Id)
            m_byTarget.erase(t);
        m_metrics.ProbeEnded(running.Module, finished.Outcome.Success, finished.Outcome.Seconds());
        for (TProbeDone& done : running.Waiting)
            done(finished.Outcome);
    }
    m_metrics.SetRunningProbes(m_scheduler.Running());
}

// m_hostsModified is updated even when reading fails, so a broken file is reported once and read
// again only after it changes or on an explicit reload.
void TProbeEngine::TWorker::LoadHosts(bool always) {
    if (m_settings.HostsFile.isEmpty())
        return;
    const QDateTime modified = QFileInfo(m_settings.HostsFile).lastModified();
    if (!always && modified == m_hostsModified)
        return;
    m_hostsModified = modified;
    try {
        m_registry.SetHostDevices(TDeviceRegistry::ReadHostsFile(m_settings.HostsFile));
    } catch (const EError& error) {
        Log(error.Message() + QStringLiteral(" (the devices read before are kept)"));
    }
}

// A sweep starts only when none is running, and the next one is scheduled at least 1000 ms later.
void TProbeEngine::TWorker::Tick(int64_t now) {
    if (now >= m_nextHostsCheck) {
        LoadHosts(false);
        m_nextHostsCheck = now + kHostsCheckMs;
    }
    if (!m_settings.DiscoveryAddresses.empty() && now >= m_nextDiscovery && !m_sweep.Running()) {
        m_sweep.Start(m_settings.DiscoveryAddresses, now);
        m_nextDiscovery = now + std::max(1000, m_settings.DiscoveryIntervalMs);
    }
    m_sweep.RunDue(now);
    if (std::optional<std::vector<TDiscoveredDevice>> found = m_sweep.TakeResult()) {
        m_registry.AddDiscovered(*found, now);
        m_metrics.DiscoveryEnded(static_cast<int>(found->size()));
    }
}

// Starts from the hosts check, so there is always a wake time. Negative due times mean nothing is
// pending and are ignored.
int64_t TProbeEngine::TWorker::NextWake(int64_t now) const {
    int64_t due = m_nextHostsCheck;
    const auto earlier = [&due](int64_t t) {
        if (t >= 0 && t < due)
            due = t;
    };
    earlier(m_scheduler.NextDue());
    earlier(m_sweep.NextDue(now));
    if (!m_settings.DiscoveryAddresses.empty() && !m_sweep.Running())
        earlier(m_nextDiscovery);
    return due;
}

void TProbeEngine::TWorker::Run() {
    // Discovery is due at once. The first hosts check waits 10 s because TProbeEngine's
    // constructor has just read the file.
    const int64_t start = NowMs();
    m_nextDiscovery = start;
    m_nextHostsCheck = start + kHostsCheckMs;
    pollfd fds[3] = {{m_socket.Descriptor(), POLLIN, 0},
                     {m_wakeFd, POLLIN, 0},
                     {m_trapSocket ? m_trapSocket->Descriptor() : -1, POLLIN, 0}};
    const nfds_t count = m_trapSocket ? 3 : 2;
    for (;;) {
        const int64_t now = NowMs();
        // Clamped to 0..60000 ms, so an overdue timer polls without waiting and an idle worker
        // still wakes each minute.
        const int timeout = static_cast<int>(std::clamp<int64_t>(NextWake(now) - now, 0, 60000));
        for (pollfd& fd : fds)
            fd.revents = 0;
        const int ready = ::poll(fds, count, timeout);
        // EINTR goes round again; any other poll error ends the loop as a quit does.
        if (ready < 0 && errno != EINTR)
            break;
        bool running = true;
        if (ready > 0 && fds[1].revents) {
            uint64_t wakes = 0;
            (void)!::read(m_wakeFd, &wakes, sizeof wakes);
            // Commands are applied before any receiving, so a Quit stops the loop without reading
            // further datagrams.
            running = Apply(NowMs());
        }
        if (!running)
            break;
        if (ready > 0 && fds[0].revents)
            ReceiveAnswers();
        if (ready > 0 && count > 2 && fds[2].revents)
            ReceiveTraps();
        // The time is read again after receiving, so the scheduler and the timers see the current
        // time.
        const int64_t after = NowMs();
        m_scheduler.RunDue(after);
        Tick(after);
        std::vector<TPollDatagram> outgoing = m_scheduler.TakeOutgoing();
        for (TPollDatagram& datagram : m_sweep.TakeOutgoing())
            outgoing.push_back(std::move(datagram));
        SendOutgoing(std::move(outgoing));
        Deliver();
    }
    // Stopping: every probe still running answers now, and nothing is taken after this.
    {
        // Set before failing the running probes, so Post refuses every new command from here on,
        // and the inbox drained below can grow no more.
        std::lock_guard lock(m_mutex);
        m_stopped = true;
    }
    m_scheduler.FailAll(Stopped().Error, NowMs());
    Deliver();
    std::vector<TEngineCommand> late;
    {
        std::lock_guard lock(m_mutex);
        late.swap(m_inbox);
    }
    for (TEngineCommand& command : late)
        if (command.What == TEngineCommand::Probe && command.Done)
            command.Done(Stopped());
}

// ---- TProbeEngine

TProbeEngine::TProbeEngine(TProbeEngineSettings settings, TDeviceRegistry& registry,
                           TExporterMetrics& metrics, TTrapTally* traps,
                           std::unique_ptr<TUdpSocket> trapSocket)
    : m_settings(std::move(settings)) {
    SnmpCodec::Initialize();
    // The hosts file is read on the caller's thread, so an unreadable file throws EError from the
    // constructor before any worker starts.
    if (!m_settings.HostsFile.isEmpty())
        registry.SetHostDevices(TDeviceRegistry::ReadHostsFile(m_settings.HostsFile));
    try {
        m_worker =
            std::make_unique<TWorker>(m_settings, registry, metrics, traps, std::move(trapSocket));
    } catch (const ESocketError& error) {
        throw EError(QStringLiteral("cannot open the SNMP endpoint: %1").arg(error.Message()));
    }
}

TProbeEngine::~TProbeEngine() {
    Stop();
}

// Port 0 means the configured agent port. done is copied into the command, so this local copy can
// still report the stopping error when the worker is gone or refuses the command.
void TProbeEngine::Probe(quint32 address, quint16 port, const TProbeModule& module, int budgetMs,
                         TProbeDone done) {
    TEngineCommand command;
    command.What = TEngineCommand::Probe;
    command.Address = address;
    command.Port = port ? port : m_settings.AgentPort;
    command.Module = &module;
    command.BudgetMs = budgetMs;
    command.Done = done;
    if (!m_worker || !m_worker->Post(std::move(command)))
        done(Stopped());
}

// Once the worker has stopped, Post refuses the command and the reload does not happen.
void TProbeEngine::ReloadHosts() {
    TEngineCommand command;
    command.What = TEngineCommand::Reload;
    if (m_worker)
        m_worker->Post(std::move(command));
}

void TProbeEngine::Stop() {
    if (m_worker)
        m_worker->Stop();
}
