/*
 * Runs many SNMP polls on one background worker thread that owns a non-blocking UDP socket and a
 * TPollScheduler, and hands each ended cycle back to the thread the engine lives on. The owner
 * posts commands (add, remove, clear, continue, quit) into a mutex-guarded inbox and signals an
 * eventfd. The worker sleeps in poll() on the socket and that eventfd, then applies commands,
 * reads datagrams in batches, runs due timers, sends what the scheduler queued and moves ended
 * cycles into an outbox. A result placed into an empty outbox posts one queued Deliver to the
 * owner's thread; Deliver takes the whole outbox, runs callbacks within a time budget and posts
 * the continuations back in one batch.
 */
#include "core/poll/poll_engine.h"

#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_options.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <cerrno>
#include <chrono>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

// What the owner asks of the worker.
struct TPollCommand {
    // Only Add reads Request and only Continue reads Settled, Failed and NextMibs; Quit makes
    // Apply return false, which ends the worker loop.
    enum Kind { Add, Remove, Clear, Continue, Quit } What = Add;
    TPollId Poll = 0;
    TPollRequest Request;              // Add
    bool Settled = false;              // Continue
    bool Failed = false;               // Continue
    // Left empty, the scheduler keeps reading the variables it already has; when set, they replace
    // them from the next cycle.
    std::optional<TMibArray> NextMibs; // Continue
};

namespace {

// Kernel receive buffer of the engine's endpoint: room for the answers of a whole fleet.
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// Datagrams per system call; batches read per wake-up before timers and sends get a turn.
constexpr int kBatchSize = 64;
// With 64 datagrams per call, one wake-up reads at most 32 × 64 = 2048 datagrams before timers and
// sends run.
constexpr int kBatchesPerTurn = 32;
// Requests are small; a larger one goes out on its own.
constexpr int kSendSlotBytes = 4096;

// Monotonic milliseconds from steady_clock, so due times do not move when the wall clock changes;
// the epoch is arbitrary, so these values are only compared with each other.
int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

// The worker thread: the endpoint, the scheduler, the inbox and the outbox.
class TPollEngine::TWorker {
public:
    // If opening or configuring the socket throws ESocketError, the socket is closed and no thread
    // starts. The thread also does not start when eventfd returns -1. In both cases IsOpen stays
    // false and Post drops every command.
    explicit TWorker(std::function<void()> wakeOwner) : m_wakeOwner(std::move(wakeOwner)) {
        try {
            m_socket.Open(QString(), 0);
            m_socket.SetNonBlocking(true);
            m_socket.SetReceiveBufferSize(kReceiveBufferBytes);
            m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        } catch (const ESocketError&) {
            m_socket.Close();
        }
        if (m_socket.IsOpen() && m_wakeFd >= 0)
            m_thread = std::thread([this] { Run(); });
    }

    // Quit goes through the same inbox, so commands posted before it are applied first. Join waits
    // for Run to return before the eventfd is closed, because the thread polls that descriptor.
    ~TWorker() {
        if (m_thread.joinable()) {
            TPollCommand quit;
            quit.What = TPollCommand::Quit;
            Post({std::move(quit)});
            m_thread.join();
        }
        if (m_wakeFd >= 0)
            ::close(m_wakeFd);
    }

    bool IsOpen() const { return m_thread.joinable(); }

    // The eventfd is written only when the inbox was empty. The worker swaps out the whole inbox
    // on each wake-up, so one signal covers everything appended until then. Moving the whole
    // vector into an empty inbox avoids moving each element.
    void Post(std::vector<TPollCommand> commands) {
        if (commands.empty() || !IsOpen())
            return;
        bool wasEmpty;
        {
            std::lock_guard lock(m_mutex);
            wasEmpty = m_inbox.empty();
            if (wasEmpty)
                m_inbox = std::move(commands);
            else
                for (TPollCommand& command : commands)
                    m_inbox.push_back(std::move(command));
        }
        if (wasEmpty) {
            const uint64_t one = 1;
            (void)!::write(m_wakeFd, &one, sizeof one);
        }
    }

    // Moves the ended cycles out; the worker wakes the owner again with the next one.
    std::vector<TPollResult> TakeResults() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_outbox, {});
    }

    int Waiting() const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(m_outbox.size());
    }

private:
    void Run();
    bool Apply(std::vector<TPollCommand>& commands);
    void ReceiveWaiting();
    void SendOutgoing();
    void HandOver();

    std::function<void()> m_wakeOwner;
    TUdpSocket m_socket;
    int m_wakeFd = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    // Shared with the owner's thread and guarded by m_mutex, as m_outbox is. The members below
    // m_outbox are used only on the worker thread.
    std::vector<TPollCommand> m_inbox;
    std::vector<TPollResult> m_outbox;
    // The worker's own.
    TPollScheduler m_scheduler{
        static_cast<int32_t>(QRandomGenerator::global()->bounded(1, 0x3FFFFFFF))};
    // Holds kBatchSize slots; ReceiveWaiting compares a batch's count with this capacity to tell
    // whether more datagrams may be waiting.
    TDatagramBatch m_received{kBatchSize};
    // Slots of kSendSlotBytes; a datagram that does not fit one is sent alone by SendOutgoing.
    TDatagramBatch m_sending{kBatchSize, kSendSlotBytes};
};

// Applies commands in posted order, using one timestamp for the whole batch. It returns false at
// the first Quit, leaving later commands unapplied.
bool TPollEngine::TWorker::Apply(std::vector<TPollCommand>& commands) {
    const int64_t now = NowMs();
    for (TPollCommand& command : commands) {
        switch (command.What) {
        case TPollCommand::Add:
            m_scheduler.Add(command.Poll, command.Request, now);
            break;
        case TPollCommand::Remove:
            m_scheduler.Remove(command.Poll);
            break;
        case TPollCommand::Clear:
            m_scheduler.Clear();
            break;
        case TPollCommand::Continue:
            m_scheduler.Continue(command.Poll, command.Settled, command.Failed,
                                 std::move(command.NextMibs), now);
            break;
        case TPollCommand::Quit:
            return false;
        }
    }
    return true;
}

// A batch smaller than the capacity means the socket is drained, so the loop returns early.
// Example: with 100 datagrams waiting, the first call gets 64 (full, so it reads again) and the
// second gets 36 (fewer than 64, so it returns). Truncated datagrams are dropped because they
// cannot be decoded whole.
void TPollEngine::TWorker::ReceiveWaiting() {
    for (int turn = 0; turn < kBatchesPerTurn; ++turn) {
        const int count = m_socket.ReceiveBatch(m_received);
        const int64_t now = NowMs();
        for (int i = 0; i < count; ++i)
            if (!m_received.Truncated(i))
                m_scheduler.Receive(m_received.Data(i), static_cast<size_t>(m_received.Size(i)),
                                    m_received.Peer(i), now);
        if (count < m_received.Capacity())
            return;
    }
}

// Packs the scheduler's datagrams into batches of up to kBatchSize slots and sends each batch with
// one SendBatch. A datagram the system refuses fails its cycle through SendRefused with its
// request id. The scheduler ignores an id that is no longer waiting.
void TPollEngine::TWorker::SendOutgoing() {
    const std::vector<TPollDatagram> outgoing = m_scheduler.TakeOutgoing();
    std::vector<std::pair<int, int>> refused;
    size_t next = 0;
    while (next < outgoing.size()) {
        m_sending.Clear();
        const size_t first = next;
        // Add returns false when the batch is full or the datagram is too large for a slot. The
        // next outer iteration then starts a new batch with that datagram.
        while (next < outgoing.size() && m_sending.Add(outgoing[next].Datagram, outgoing[next].To))
            ++next;
        if (next == first) {
            // Too large for a slot: on its own.
            try {
                m_socket.SendTo(outgoing[next].Datagram, outgoing[next].To);
            } catch (const ESocketError&) {
                m_scheduler.SendRefused(outgoing[next].RequestId, NowMs());
            }
            ++next;
            continue;
        }
        refused.clear();
        // Refused entries carry indices within this batch; adding `first` maps them back to
        // positions in `outgoing`.
        m_socket.SendBatch(m_sending, 0, &refused);
        for (const auto& [index, error] : refused) {
            Q_UNUSED(error);
            m_scheduler.SendRefused(outgoing[first + static_cast<size_t>(index)].RequestId,
                                    NowMs());
        }
    }
}

// The owner is woken only when the outbox was empty. The queued Deliver from an earlier wake takes
// everything appended since then, so a single queued call can carry many hand-overs.
void TPollEngine::TWorker::HandOver() {
    std::vector<TPollResult> results = m_scheduler.TakeResults();
    if (results.empty())
        return;
    bool wasEmpty;
    {
        std::lock_guard lock(m_mutex);
        wasEmpty = m_outbox.empty();
        if (wasEmpty)
            m_outbox = std::move(results);
        else
            for (TPollResult& result : results)
                m_outbox.push_back(std::move(result));
    }
    if (wasEmpty)
        m_wakeOwner();
}

// Each turn handles commands, then received answers, then due timers, then sends, then the
// hand-over. Commands and answers are therefore applied before RunDue decides on repeats and
// time-outs.
void TPollEngine::TWorker::Run() {
    pollfd fds[2] = {{m_socket.Descriptor(), POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    for (;;) {
        const int64_t now = NowMs();
        const int64_t due = m_scheduler.NextDue(now);
        // A timeout of -1 makes poll() wait only for a datagram or a command. Example: due 1250 at
        // now 1200 gives a 50 ms wait; an overdue timer gives 0.
        const int timeout = due < 0 ? -1 : static_cast<int>(std::max<int64_t>(0, due - now));
        fds[0].revents = fds[1].revents = 0;
        const int ready = ::poll(fds, 2, timeout);
        // Any poll() failure other than an interrupted call makes Run return; EINTR simply starts
        // the next turn.
        if (ready < 0 && errno != EINTR)
            return;
        if (ready > 0 && fds[1].revents) {
            uint64_t count = 0;
            (void)!::read(m_wakeFd, &count, sizeof count);
            std::vector<TPollCommand> commands;
            {
                std::lock_guard lock(m_mutex);
                // Swapping under the lock keeps the critical section short; the commands are
                // applied after the lock is released.
                commands.swap(m_inbox);
            }
            if (!Apply(commands))
                return;
        }
        if (ready > 0 && fds[0].revents)
            ReceiveWaiting();
        // Time is read again because receiving may have taken a while.
        m_scheduler.RunDue(NowMs());
        SendOutgoing();
        HandOver();
    }
}

// ---- TMibPoll

void TMibPoll::ReplaceMibs(const TMibArray& mibs) {
    // The stored array is detached from the caller's array. Deliver moves it into the next
    // Continue command, so the worker reads it from the next cycle on.
    m_nextMibs = mibs;
    m_nextMibs->detach();
}

// ---- TPollEngine

TPollEngine::TPollEngine(QObject* parent) : QObject(parent) {
    // The codec is initialised before the worker thread starts, because that thread's scheduler
    // encodes and decodes messages.
    SnmpCodec::Initialize();
    // This lambda runs on the worker thread and only queues a call. Deliver therefore runs on the
    // thread of this QObject.
    m_worker = std::make_unique<TWorker>([this] {
        // On the worker thread: one queued call carries everything ended until it runs.
        QMetaObject::invokeMethod(
            this, [this] { Deliver(kDeliveryBudgetMs); }, Qt::QueuedConnection);
    });
}

// Resetting the worker first joins its thread, so no new wake is queued; then the pending results
// and the polls with their callbacks are dropped.
TPollEngine::~TPollEngine() {
    m_worker.reset(); // no hand-over after this
    m_ready.clear();
    m_polls.clear();
}

bool TPollEngine::IsOpen() const {
    return m_worker->IsOpen();
}

int TPollEngine::Waiting() const {
    return m_worker->Waiting();
}

// The Add command carries the agent port and read community as SnmpOptions has them now; later
// option changes do not reach this poll. The poll enters m_polls after posting. Results are looked
// up only on this thread, so no result for it can be taken before then.
TMibPoll* TPollEngine::Start(const THostInfo& hostInfo, const TMibArray& mibs,
                             TPollEvent onAfterPoll, TPollError onPollError, int interval,
                             int timeout) {
    auto poll = std::unique_ptr<TMibPoll>(new TMibPoll);
    poll->m_id = m_nextId++;
    poll->m_hostInfo = hostInfo;
    poll->m_mibs = mibs;
    // Detached so the poll's array shares no data with the caller's array.
    poll->m_mibs.detach();
    poll->m_interval = interval;
    poll->m_timeout = timeout;
    poll->m_onAfterPoll = std::move(onAfterPoll);
    poll->m_onPollError = std::move(onPollError);

    // As a request manager made now would: the settings of this moment.
    const TSnmpOptions options = SnmpOptions();
    TPollCommand add;
    add.What = TPollCommand::Add;
    add.Poll = poll->m_id;
    add.Request.Host = hostInfo.Host;
    add.Request.AgentPort = options.AgentPort;
    add.Request.Community = options.ReadCommunity;
    add.Request.Mibs = poll->m_mibs;
    add.Request.Interval = interval;
    add.Request.Timeout = timeout;
    std::vector<TPollCommand> commands;
    commands.push_back(std::move(add));
    m_worker->Post(std::move(commands));

    TMibPoll* started = poll.get();
    m_polls.emplace(started->m_id, std::move(poll));
    return started;
}

// Counts one hand-over for each non-empty take. Each result is parked in its poll's m_pending, and
// the poll's id joins m_ready. Results for polls no longer in m_polls are dropped.
void TPollEngine::TakeFromWorker() {
    std::vector<TPollResult> results = m_worker->TakeResults();
    if (results.empty())
        return;
    ++m_handOvers;
    for (TPollResult& result : results) {
        const auto it = m_polls.find(result.Poll);
        if (it == m_polls.end())
            continue; // finished meanwhile
        // A poll has at most one result out at a time, because the scheduler holds it in WithOwner
        // until a Continue arrives.
        it->second->m_pending = std::move(result);
        m_ready.push_back(it->first);
    }
}

// The pending result is moved out first, so m_pending is empty while callbacks run. The result's
// mibs are adopted even for a failed cycle, when the scheduler sends them unchanged.
bool TPollEngine::RunResult(TMibPoll& poll) {
    TPollResult result = std::move(*poll.m_pending);
    poll.m_pending.reset();
    poll.m_mibs = std::move(result.Mibs);
    bool failed = result.Failed;
    // While this flag is set, Finish and FinishAll only mark the poll finished instead of freeing
    // it under its running callback.
    poll.m_inCallback = true;
    if (!failed && poll.m_onAfterPoll) {
        // A callback that throws fails the cycle, as it fails a poll thread's cycle.
        try {
            poll.m_onAfterPoll(poll.m_hostInfo, poll.m_mibs, poll.m_settled);
        } catch (const std::exception& error) {
            failed = true;
            // The exception's text replaces the scheduler's error text, and that text is what
            // onPollError receives.
            result.ErrorText = ExceptionText(error);
        } catch (...) {
            failed = true;
            poll.m_errorText = QStringLiteral("Unknown error");
            poll.m_inCallback = false;
            return true;
        }
    }
    if (failed) {
        poll.m_errorText = result.ErrorText;
        // A finished poll reports nothing more.
        if (!poll.m_finished && poll.m_onPollError) {
            try {
                poll.m_onPollError(poll.m_hostInfo, poll.m_errorText);
            } catch (...) {
            }
        }
    }
    poll.m_inCallback = false;
    // Deliver passes this outcome to the scheduler's Continue, which uses it to pick the pause
    // before the next cycle.
    return failed;
}

// Destroys the poll and posts Remove so the worker forgets it. A result of this poll still in the
// outbox is later dropped by TakeFromWorker's lookup.
void TPollEngine::FreePoll(TMibPoll* poll) {
    const TPollId id = poll->m_id;
    m_polls.erase(id);
    TPollCommand remove;
    remove.What = TPollCommand::Remove;
    remove.Poll = id;
    std::vector<TPollCommand> commands;
    commands.push_back(std::move(remove));
    m_worker->Post(std::move(commands));
}

// At least one result runs per call even past the budget, so each turn makes progress. Example
// with a 5 ms budget and three 3 ms callbacks: the first runs at 0 ms, the second at 3 ms, and the
// third sees 6 ≥ 5 and waits for the queued Deliver. Ids with no pending result, such as one
// already run by Finish, are skipped. All continuations of the turn go out in one Post.
int TPollEngine::Deliver(int budgetMs) {
    TakeFromWorker();
    QElapsedTimer clock;
    clock.start();
    std::vector<TPollCommand> continuations;
    int ran = 0;
    while (!m_ready.empty()) {
        if (budgetMs >= 0 && ran > 0 && clock.elapsed() >= budgetMs) {
            // The rest in the next turn of the event loop, after input and painting.
            QMetaObject::invokeMethod(
                this, [this] { Deliver(kDeliveryBudgetMs); }, Qt::QueuedConnection);
            break;
        }
        const TPollId id = m_ready.front();
        m_ready.pop_front();
        const auto it = m_polls.find(id);
        if (it == m_polls.end() || !it->second->m_pending)
            continue;
        TMibPoll* poll = it->second.get();
        const bool failed = RunResult(*poll);
        ++ran;
        ++m_delivered;
        if (poll->m_finished) {
            FreePoll(poll);
            continue;
        }
        TPollCommand next;
        next.What = TPollCommand::Continue;
        next.Poll = id;
        next.Settled = poll->m_settled;
        next.Failed = failed;
        // The exchange clears m_nextMibs, so a replacement is sent only once.
        next.NextMibs = std::exchange(poll->m_nextMibs, std::nullopt);
        continuations.push_back(std::move(next));
    }
    m_worker->Post(std::move(continuations));
    return ran;
}

int TPollEngine::DeliverPending() {
    return Deliver(-1);
}

// The caller's pointer is nulled before any callback can run. The outbox is taken first, so a
// result already handed over but not yet taken still runs now; after FreePoll nothing of the poll
// runs.
void TPollEngine::Finish(TMibPoll*& poll) {
    if (!poll)
        return;
    TMibPoll* finishing = poll;
    poll = nullptr;
    if (finishing->m_inCallback) {
        finishing->m_finished = true; // freed once its callback has returned
        return;
    }
    TakeFromWorker();
    if (finishing->m_pending) {
        // Handed over before it was finished: runs now, as a poll thread's waiting callback.
        RunResult(*finishing);
        ++m_delivered;
    }
    FreePoll(finishing);
}

void TPollEngine::FinishAll() {
    TakeFromWorker();
    // Results handed over before this run first; their polls continue no more.
    while (!m_ready.empty()) {
        const TPollId id = m_ready.front();
        m_ready.pop_front();
        const auto it = m_polls.find(id);
        if (it == m_polls.end() || !it->second->m_pending || it->second->m_inCallback)
            continue;
        // No Continue is posted for these polls; the Clear posted below removes them from the
        // worker.
        RunResult(*it->second);
        ++m_delivered;
    }
    TPollCommand clear;
    clear.What = TPollCommand::Clear;
    std::vector<TPollCommand> commands;
    commands.push_back(std::move(clear));
    m_worker->Post(std::move(commands));
    // A poll whose callback is running further up is freed when that callback returns.
    for (auto it = m_polls.begin(); it != m_polls.end();) {
        if (it->second->m_inCallback) {
            it->second->m_finished = true;
            ++it;
        } else {
            it = m_polls.erase(it);
        }
    }
}
