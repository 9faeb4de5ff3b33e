#pragma once
// The state of every poll of the poll engine, without a thread, a socket or a clock of its
// own: the engine (or a test) hands it the time, the datagrams that arrived and its owner's
// decisions, and takes from it the datagrams to send and the cycles that ended.
//
// A poll reads its variables from one host again and again, as a TMibThread does: a cycle is
// one GetRequest, sent again with the same request id at thirds of the time-out (as the
// request manager does) and failed with the operator's time-out text when no answer came.
// Between the end of a cycle and the next stands the owner: the cycle's result goes out, and
// the poll waits until the owner continues it (its callbacks have run, it may be settled
// now, it may read other variables from now on); then the pause of PollPauseMs follows.
//
// Timers sit in one heap (one live timer per poll; stale entries are skipped when they come
// up). Requests are found by their request id. Cycle starts are paced by a token bucket, so
// a fleet that becomes due at once does not overrun the receive buffers at either end; a
// cycle's time-out counts from its first send.

#include "core/net/udp_socket.h"
#include "core/snmp/mib.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <queue>
#include <unordered_map>
#include <vector>

using TPollId = quint64;

// What a poll reads, from where, how often.
struct TPollRequest {
    QString Host; // dotted IPv4
    quint16 AgentPort = 161;
    QByteArray Community; // read community
    TMibArray Mibs;       // the variables read by each cycle (deep copy taken)
    int Interval = 1000;  // ms
    int Timeout = 1000;   // ms, kept within the request manager's range
};

// One ended cycle.
struct TPollResult {
    TPollId Poll = 0;
    bool Failed = false;
    QString ErrorText; // when failed: the operator's text
    TMibArray Mibs;    // the variables with the answer's values (also when failed: unchanged)
};

// A datagram to send for a poll.
struct TPollDatagram {
    TUdpPeer To;
    QByteArray Datagram;
    int32_t RequestId = 0;
};

class TPollScheduler {
public:
    // Cycle starts per second and how many may start at once.
    static constexpr double kStartsPerSecond = 50000;
    static constexpr double kStartBurst = 1000;

    explicit TPollScheduler(int32_t firstRequestId = 1);
    ~TPollScheduler();
    TPollScheduler(const TPollScheduler&) = delete;
    TPollScheduler& operator=(const TPollScheduler&) = delete;

    // A new poll; its first cycle is due at `now` (ms).
    void Add(TPollId id, const TPollRequest& request, int64_t now);
    // Ends a poll at once: an outstanding request is forgotten, its answer dropped.
    void Remove(TPollId id);
    void Clear();
    // The owner has handled the poll's last result: the next cycle follows after the pause,
    // reading `nextMibs` when given. `failed` is the cycle's outcome as the owner saw it (a
    // callback that threw makes an answered cycle a failed one).
    void Continue(TPollId id, bool settled, bool failed, std::optional<TMibArray> nextMibs,
                  int64_t now);

    // A datagram that arrived at the engine's endpoint.
    void Receive(const char* data, size_t size, const TUdpPeer& from, int64_t now);
    // A request the system refused to send: its cycle fails now.
    void SendRefused(int32_t requestId, int64_t now);
    // Starts the cycles that are due, sends again, fails what has timed out.
    void RunDue(int64_t now);
    // When RunDue has something to do next, -1 when nothing is waiting.
    int64_t NextDue(int64_t now) const;

    std::vector<TPollDatagram> TakeOutgoing();
    std::vector<TPollResult> TakeResults();
    bool HasOutput() const { return !m_outgoing.empty() || !m_results.empty(); }

    int Count() const { return static_cast<int>(m_polls.size()); }
    int Outstanding() const { return static_cast<int>(m_byRequest.size()); }
    // Cycles due but waiting for their turn to start.
    int Waiting() const { return static_cast<int>(m_ready.size()); }

private:
    struct TPoll;
    struct TTimer {
        int64_t Due;
        uint64_t Sequence;
        TPollId Poll;
        uint64_t Generation;
        bool operator>(const TTimer& other) const {
            return Due != other.Due ? Due > other.Due : Sequence > other.Sequence;
        }
    };

    TPoll* Find(TPollId id) const;
    void Arm(TPoll& poll, int64_t due);
    void StartCycle(TPoll& poll, int64_t now);
    void SendAgain(TPoll& poll, int64_t now);
    void EndCycle(TPoll& poll, bool failed, const QString& errorText);
    void Refill(int64_t now);
    int32_t NextRequestId();

    std::unordered_map<TPollId, std::unique_ptr<TPoll>> m_polls;
    std::unordered_map<int32_t, TPollId> m_byRequest;
    std::priority_queue<TTimer, std::vector<TTimer>, std::greater<TTimer>> m_timers;
    std::deque<TPollId> m_ready;
    std::vector<TPollDatagram> m_outgoing;
    std::vector<TPollResult> m_results;
    uint64_t m_sequence = 0;
    int32_t m_nextRequestId;
    double m_tokens = kStartBurst;
    int64_t m_refilled = -1;
};
