#pragma once
// The state of every probe of the exporter, without a thread, a socket or a clock of its own
// (the poll engine's scheduler is the model): the engine hands it the time and the answers
// that arrived, and takes from it the datagrams to send and the probes that ended.
//
// A probe reads a device in as few requests as its answers allow:
//   - A device seen before: one GetRequest of all the module's variables (sysObjectID among
//     them, so a changed product type is noticed) and, at the same time, the GetNextRequests
//     that count its stations (TStationCount): one round trip for most devices.
//   - A device not seen before: sysObjectID first, for its product type.
//   - noSuchName names the variable the device lacks: it is left out and counted, the rest is
//     asked again; the exporter remembers what a device lacks (asking again every ten
//     minutes and after a restart), so later probes need no second request. tooBig splits the
//     request in two, and the exporter remembers the size the device takes.
// Each request is sent again once, halfway through its wait, with the same request id; it
// fails when its wait (the --timeout, bounded by the probe's deadline) has passed. A request
// that fails fails the probe with the operator's text.
//
// What the exporter remembers per target (product type, lacking variables, request size, and
// the counters' 64-bit state) is bounded: targets unused for an hour are forgotten, and a
// full table forgets the least recently used.

#include "core/net/udp_socket.h"
#include "core/poll/poll_scheduler.h"
#include "exporter/counter_extension.h"
#include "exporter/probe_reading.h"

#include <QByteArray>
#include <QSet>
#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

using TProbeId = quint64;

struct TProbeSpec {
    quint32 Address = 0; // host byte order
    quint16 Port = 161;
    QByteArray Community = "public";
    const TProbeModule* Module = nullptr;
    int64_t Deadline = 0; // ms on the engine's clock: the probe ends by then
    int WaitMs = 1000;    // per request
};

struct TProbeOutcome {
    bool Success = false;
    QString Error; // the operator's text when it failed
    TProbeReading Reading;
    TExtendedCounters Counters; // the counters extended to 64 bits
    int Missing = 0;            // variables the device lacks (or answered with a wrong type)
    int Requests = 0;           // requests sent (each once, however often repeated)
    int Retries = 0;            // repeats of requests that were not answered in time
    int64_t Started = 0;
    int64_t Ended = 0;
    double Seconds() const { return static_cast<double>(Ended - Started) / 1000.0; }
};

struct TFinishedProbe {
    TProbeId Id = 0;
    TProbeOutcome Outcome;
};

class TProbeScheduler {
public:
    static constexpr int kMaxTargets = 20000;
    static constexpr int64_t kForgetAfterMs = 3600 * 1000;
    static constexpr int64_t kAskMissingAgainMs = 600 * 1000;
    static constexpr int kMaxVariablesPerRequest = 64;

    explicit TProbeScheduler(int32_t firstRequestId = 1);
    ~TProbeScheduler();
    TProbeScheduler(const TProbeScheduler&) = delete;
    TProbeScheduler& operator=(const TProbeScheduler&) = delete;

    // A new probe; its first requests go out at once (TakeOutgoing). A spec without a module
    // fails at once.
    void Start(TProbeId id, const TProbeSpec& spec, int64_t now);
    // An answer that arrived at the engine's endpoint. True when it answered one of the
    // probes' requests (from the agent it went to).
    bool Receive(const TSnmpMessage& answer, const TUdpPeer& from, int64_t now);
    // A request the system refused to send: its probe fails now.
    void SendRefused(int32_t requestId, int64_t now);
    // Sends again and fails what has waited long enough.
    void RunDue(int64_t now);
    // When RunDue has something to do next; -1 when nothing waits.
    int64_t NextDue() const;
    // Ends every running probe as failed with `reason`.
    void FailAll(const QString& reason, int64_t now);

    std::vector<TPollDatagram> TakeOutgoing();
    std::vector<TFinishedProbe> TakeFinished();

    int Running() const { return static_cast<int>(m_probes.size()); }
    int Outstanding() const { return static_cast<int>(m_requests.size()); }
    int Targets() const { return static_cast<int>(m_targets.size()); }
    // Whether the request id belongs to a waiting request.
    bool Owns(int32_t requestId) const { return m_requests.count(requestId) != 0; }

private:
    struct TTarget;
    struct TProbe;
    struct TRequest;
    struct TTimer {
        int64_t Due;
        int32_t Request;
        uint64_t Serial; // the request's own, so that a reused id never meets an old timer
        int Sends;
        bool operator>(const TTimer& other) const { return Due > other.Due; }
    };

    TTarget& TargetFor(uint64_t key, int64_t now);
    void Forget(int64_t now);
    void Begin(TProbe& probe, int64_t now);
    void SendValues(TProbe& probe, std::vector<TProbeVariable> variables, int64_t now);
    void SendStations(TProbe& probe, int64_t now);
    void Send(TProbe& probe, std::unique_ptr<TRequest> request, int pduType,
              const QStringList& oids, int64_t now);
    void OnIdentify(TProbe& probe, TRequest& request, const TSnmpMessage& answer, int64_t now);
    void OnValues(TProbe& probe, TRequest& request, const TSnmpMessage& answer, int64_t now);
    void OnStations(TProbe& probe, const TSnmpMessage& answer, int64_t now);
    void Retype(TProbe& probe, uint8_t productType, int64_t now);
    void Fail(TProbe& probe, const QString& error, int64_t now);
    void CloseRequests(TProbe& probe);
    void MaybeFinish(TProbe& probe, int64_t now);
    int32_t NextRequestId();

    std::unordered_map<uint64_t, std::unique_ptr<TTarget>> m_targets;
    std::unordered_map<TProbeId, std::unique_ptr<TProbe>> m_probes;
    std::unordered_map<int32_t, std::unique_ptr<TRequest>> m_requests;
    std::priority_queue<TTimer, std::vector<TTimer>, std::greater<TTimer>> m_timers;
    std::vector<TPollDatagram> m_outgoing;
    std::vector<TFinishedProbe> m_finished;
    int32_t m_nextRequestId;
    uint64_t m_nextSerial = 0;
};
