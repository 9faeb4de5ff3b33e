#pragma once
// The poll engine: many background polls (the rows of the hosts view) on one worker thread
// and one non-blocking UDP endpoint, instead of a thread, a socket and a synchronous hand-over
// per poll.
//
// The worker owns the endpoint and a TPollScheduler (the state of every poll, its timers and
// its requests by request id); it sleeps in poll() until a datagram, a timer or a command
// wakes it, moves datagrams in batches (recvmmsg, sendmmsg), and puts every ended cycle into
// an outbox. The owner's thread (the one that created the engine, the GUI thread) takes the
// whole outbox with one queued call per turn of its event loop and runs the cycles'
// callbacks there, one after another, within a time budget per turn (the rest follows in the
// next turn, so input and painting keep their turn). The polls' continuations go back to the
// worker in one batch.
//
// To its owner a poll behaves as a TMibThread of the same settings: the same callbacks and
// cadence (PollPauseMs), the same request and time-out (the request manager's GetRequest,
// repeated at thirds of the time-out), the same texts. Its callbacks run on the owner's
// thread while the poll waits for them; Settled and ReplaceMibs act from the next cycle.
// Finishing a poll does not wait for a request: a result it already handed over still runs
// (as FinishThread serves a callback the thread already asked for), later ones never do.

#include "core/poll/poll_scheduler.h"
#include "core/snmp/host_info.h"
#include "core/snmp/mib_thread.h"

#include <QElapsedTimer>
#include <QObject>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

class TPollEngine;
struct TPollCommand;

// One poll of the engine as its owner sees it: what TMibThread offers a window, without the
// thread.
class TMibPoll {
public:
    TMibPoll(const TMibPoll&) = delete;
    TMibPoll& operator=(const TMibPoll&) = delete;

    // Only from inside one of this poll's callbacks: the next cycles read a copy of these.
    void ReplaceMibs(const TMibArray& mibs);

    // Readable at any time on the owner's thread.
    const QString& Host() const { return m_hostInfo.Host; }
    const QString& ErrorText() const { return m_errorText; }
    bool Settled() const { return m_settled; }
    const TMibArray& Mibs() const { return m_mibs; }
    int Interval() const { return m_interval; }
    int Timeout() const { return m_timeout; }
    const THostInfo& HostInfo() const { return m_hostInfo; }

private:
    friend class TPollEngine;
    struct TPollCommand;
    TMibPoll() = default;

    TPollId m_id = 0;
    THostInfo m_hostInfo;
    TMibArray m_mibs;
    std::optional<TMibArray> m_nextMibs;
    QString m_errorText;
    bool m_settled = false;
    int m_interval = 0;
    int m_timeout = 0;
    TPollEvent m_onAfterPoll;
    TPollError m_onPollError;
    std::optional<TPollResult> m_pending; // handed over, callbacks not yet run
    bool m_inCallback = false;
    bool m_finished = false; // finished from inside its own callback: freed after it
};

class TPollEngine : public QObject {
    Q_OBJECT
public:
    // Time the owner's thread spends on callbacks per turn of its event loop, at most about.
    static constexpr int kDeliveryBudgetMs = 5;

    explicit TPollEngine(QObject* parent = nullptr);
    // Ends every poll at once and the worker.
    ~TPollEngine() override;

    // A poll of `mibs` (deep copy) from hostInfo.Host at SnmpOptions().AgentPort with the read
    // community of SnmpOptions(); the first cycle starts at once. `timeout` in ms, kept within
    // 1000..30000 for the requests. Either callback may be empty. When the engine has no
    // endpoint (none could be opened) the poll never calls back.
    TMibPoll* Start(const THostInfo& hostInfo, const TMibArray& mibs, TPollEvent onAfterPoll,
                    TPollError onPollError, int interval, int timeout);
    // Ends the poll: a result it already handed over runs its callback now; nothing of it
    // runs later. Frees it and sets the pointer to null; nothing for a null pointer. From
    // inside the poll's own callback it is freed once the callback has returned.
    void Finish(TMibPoll*& poll);
    // Ends every poll at once, after the results already handed over have run.
    void FinishAll();

    int Count() const { return static_cast<int>(m_polls.size()); }
    // False when the endpoint could not be opened: polls never call back then.
    bool IsOpen() const;

    // Runs the callbacks of the results handed over so far (normally the event loop does it,
    // within the budget); returns how many ran.
    int DeliverPending();
    // Counters for tests and benchmarks: queued hand-overs from the worker so far, and the
    // results they carried.
    quint64 HandOvers() const { return m_handOvers; }
    quint64 Delivered() const { return m_delivered; }
    // Results the worker has ended but the owner has not taken yet.
    int Waiting() const;

private:
    class TWorker;

    // Runs waiting results until `budgetMs` have passed (negative: all of them).
    int Deliver(int budgetMs);
    void TakeFromWorker();
    // Runs the callbacks of the poll's pending result; returns whether the cycle failed.
    bool RunResult(TMibPoll& poll);
    void FreePoll(TMibPoll* poll);

    std::unique_ptr<TWorker> m_worker;
    std::unordered_map<TPollId, std::unique_ptr<TMibPoll>> m_polls;
    std::deque<TPollId> m_ready; // polls with a result to run, oldest first
    TPollId m_nextId = 1;
    quint64 m_handOvers = 0;
    quint64 m_delivered = 0;
    bool m_deliveryPosted = false;
};
