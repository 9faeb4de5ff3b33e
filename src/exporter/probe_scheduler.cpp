/*
 * Drives each probe as a chain of SNMP requests whose answers decide the next step, and keeps what
 * it learns about each device in a TTarget record keyed by address and port. Start creates a
 * TProbe. Begin then sends an Identify request while the target's product type is unknown;
 * otherwise it sends the plan's Values requests in chunks, together with the GetNext walk that
 * counts stations. Receive matches an answer to its request by id and peer, then hands it to
 * OnIdentify, OnValues or OnStations, which send follow-ups or call MaybeFinish. RunDue repeats or
 * times out requests from a min-heap of timers. Every probe ends through Fail or MaybeFinish,
 * which queue its outcome and lower the target's Running count, after which the caller erases the
 * probe.
 */
#include "exporter/probe_scheduler.h"

#include "core/snmp/oid_manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_codec.h"
#include "exporter/discovery_sweep.h"
#include "exporter/station_count.h"

#include <algorithm>
#include <optional>

// What the exporter remembers of one device between probes.
struct TProbeScheduler::TTarget {
    // While false, Begin sends an Identify request instead of the plan; OnIdentify and Retype set
    // it.
    bool TypeKnown = false;
    uint8_t ProductType = 0;
    // Emptied when Begin finds AskedAt older than kAskMissingAgainMs, after each identification,
    // and when MaybeFinish sees the uptime go backwards.
    QSet<QString> Missing; // OIDs the device answered noSuchName for
    int64_t AskedAt = 0;   // when Missing was started
    // Only a tooBig answer lowers this, and only Retype, by resetting the whole target, raises it
    // again.
    int MaxVariables = kMaxVariablesPerRequest;
    // Only ever lowered, to the points the last station walk reported.
    int StationPoints = TStationCount::kPoints;
    TCounterExtension Extension;
    // Uptime of the last probe that sent values, compared in MaybeFinish to notice a restart.
    std::optional<quint32> UpTime;
    int64_t LastUsed = 0;
    // Probes started on this target and not yet ended; Forget never erases a target while this is
    // above zero.
    int Running = 0;
};

struct TProbeScheduler::TProbe {
    TProbeId Id = 0;
    TProbeSpec Spec;
    // The target is looked up again through TargetFor each time it is needed, which also refreshes
    // its LastUsed.
    uint64_t TargetKey = 0;
    TUdpPeer Peer;
    int64_t Started = 0;
    uint8_t ProductType = 0;
    // Set by the first product type change; a second change during the same probe fails it.
    bool Retyped = false;
    TProbeReading Reading;
    // Counts each variable left out: skipped as known missing, answered with noSuchName,
    // unstorable, or a failed station count.
    int Missing = 0;
    int Requests = 0;
    int Retries = 0;
    // An id leaves this list when its answer arrives; MaybeFinish ends the probe only once the
    // list is empty.
    std::vector<int32_t> Open; // requests waiting for their answer
    std::optional<TStationCount> Stations;
    // Stays -1 until the first Values send, and Retype sets it back to -1. While it is -1,
    // MaybeFinish keeps the target's UpTime unchanged; the value is also passed to the counter
    // extension.
    int64_t ValuesSent = -1; // first send of the values, to order readings
    // Once set, Send, Fail and MaybeFinish do nothing more for this probe.
    bool Ended = false;
};

struct TProbeScheduler::TRequest {
    // Receive picks the handler by this kind.
    enum TKind { Identify, Values, Stations } Kind = Values;
    int32_t Id = 0;
    TProbeId Probe = 0;
    std::vector<TProbeVariable> Variables; // Identify, Values
    // Kept so that the repeat in RunDue sends exactly the same bytes under the same request id.
    QByteArray Datagram;
    TUdpPeer Peer;
    int64_t FirstSent = 0;
    // The request fails at FirstSent + Wait.
    int64_t Wait = 0;
    // 1 after the first send and 2 after the repeat; a timer acts only if its own Sends still
    // matches this value.
    int Sends = 0;
    // Taken from m_nextSerial, a counter that only grows, so a timer left over from an earlier
    // request with the same id never matches this one.
    uint64_t Serial = 0;
};

namespace {

QString TimeoutText() {
    return QString::fromLatin1(TOidManager::kTimeoutText);
}

uint64_t TargetKeyOf(quint32 address, quint16 port) {
    return static_cast<uint64_t>(address) << 16 | port;
}

} // namespace

// NextRequestId increments before it hands out an id, so the first id issued is firstRequestId +
// 1, or 1 when the clamp gave 0x7FFFFFF0.
TProbeScheduler::TProbeScheduler(int32_t firstRequestId)
    : m_nextRequestId(std::clamp(firstRequestId, 1, 0x7FFFFFF0)) {}

TProbeScheduler::~TProbeScheduler() = default;

int32_t TProbeScheduler::NextRequestId() {
    // Never an id still waiting for its answer, nor one the discovery sends with.
    do {
        // Wraps from 0x7FFFFFF0 back to 1, so ids stay positive; the loop also skips ids of
        // requests still waiting and the three ids used by discovery.
        m_nextRequestId = m_nextRequestId >= 0x7FFFFFF0 ? 1 : m_nextRequestId + 1;
    } while (m_requests.count(m_nextRequestId) || m_nextRequestId == DISCOVERY_REQUEST_ID ||
             m_nextRequestId == FEATURE_REQUEST_ID || m_nextRequestId == kDiscoveryNameRequestId);
    return m_nextRequestId;
}

// Any lookup counts as use. Creating a target in a full table first runs Forget to make room.
TProbeScheduler::TTarget& TProbeScheduler::TargetFor(uint64_t key, int64_t now) {
    auto it = m_targets.find(key);
    if (it == m_targets.end()) {
        if (m_targets.size() >= static_cast<size_t>(kMaxTargets))
            Forget(now);
        it = m_targets.emplace(key, std::make_unique<TTarget>()).first;
    }
    it->second->LastUsed = now;
    return *it->second;
}

// Works in two passes: first it drops idle targets that have been unused too long, then, only if
// the table is still full, it drops the least recently used idle ones.
void TProbeScheduler::Forget(int64_t now) {
    for (auto it = m_targets.begin(); it != m_targets.end();) {
        // A target with running probes is kept however old it is, since those probes still look it
        // up.
        if (it->second->Running == 0 && now - it->second->LastUsed > kForgetAfterMs)
            it = m_targets.erase(it);
        else
            ++it;
    }
    // 18000 with kMaxTargets at 20000.
    const size_t keep = static_cast<size_t>(kMaxTargets) * 9 / 10;
    if (m_targets.size() < static_cast<size_t>(kMaxTargets))
        return;
    // Still full: the least recently used targets that no probe reads right now go, down to
    // nine tenths, so that this scan comes seldom.
    std::vector<std::pair<int64_t, uint64_t>> idle;
    for (const auto& [key, target] : m_targets)
        if (target->Running == 0)
            idle.emplace_back(target->LastUsed, key);
    // Capped by the number of idle targets, so busy targets survive. With 20000 targets all idle,
    // 2000 go and 18000 stay; with only 500 idle, just those 500 go.
    const size_t drop = std::min(idle.size(), m_targets.size() - keep);
    // Moves the drop smallest (LastUsed, key) pairs to the front in no particular order, which is
    // all the erase loop needs.
    std::nth_element(idle.begin(), idle.begin() + static_cast<std::ptrdiff_t>(drop), idle.end());
    for (size_t i = 0; i < drop; ++i)
        m_targets.erase(idle[i].second);
}

void TProbeScheduler::Start(TProbeId id, const TProbeSpec& spec, int64_t now) {
    auto probe = std::make_unique<TProbe>();
    probe->Id = id;
    probe->Spec = spec;
    probe->Started = now;
    probe->Peer = TUdpPeer{spec.Address, spec.Port};
    probe->TargetKey = TargetKeyOf(spec.Address, spec.Port);
    // The probe lives behind a unique_ptr, so this reference stays valid after the move into the
    // map.
    TProbe& started = *probe;
    m_probes[id] = std::move(probe);
    // Raised before Fail or Begin can run, so the decrement made when the probe ends balances it.
    TargetFor(started.TargetKey, now).Running++;
    if (!spec.Module)
        Fail(started, QStringLiteral("no module"), now);
    else
        Begin(started, now);
    // A probe that ended at once (no module, no time) is handed over now.
    if (started.Ended)
        m_probes.erase(id);
}

void TProbeScheduler::Begin(TProbe& probe, int64_t now) {
    TTarget& target = TargetFor(probe.TargetKey, now);
    // The Identify request carries only the identifying variables. Begin returns here and runs
    // again from OnIdentify once the type is known.
    if (!target.TypeKnown) {
        auto request = std::make_unique<TRequest>();
        request->Kind = TRequest::Identify;
        request->Variables = IdentifyVariables();
        QStringList oids;
        for (const TProbeVariable& v : request->Variables)
            oids << v.Oid;
        Send(probe, std::move(request), pduGetRequest, oids, now);
        return;
    }
    probe.ProductType = target.ProductType;
    // What the device lacked is asked for again once kAskMissingAgainMs (ten minutes) has passed
    // since AskedAt.
    if (now - target.AskedAt >= kAskMissingAgainMs) {
        target.Missing.clear();
        target.AskedAt = now;
    }
    // The set of variables depends on the module and on the product type just taken from the
    // target.
    const TProbePlan& plan = ProbePlanFor(*probe.Spec.Module, probe.ProductType);
    std::vector<TProbeVariable> variables;
    variables.reserve(plan.Variables.size());
    for (const TProbeVariable& v : plan.Variables) {
        if (target.Missing.contains(v.Oid))
            ++probe.Missing; // known to be lacking: not asked again for a while
        else
            variables.push_back(v);
    }
    // An empty list sends nothing, and a send that finds the deadline passed ends the probe.
    SendValues(probe, std::move(variables), now);
    // The station walk starts only if the value requests did not already end the probe.
    if (!plan.StationColumn.isEmpty() && !probe.Ended) {
        probe.Stations.emplace(plan.StationColumn, target.StationPoints);
        SendStations(probe, now);
    }
    // This finishes the probe here only when nothing was sent at all, for example when every
    // variable is known missing and the plan has no station column.
    MaybeFinish(probe, now);
}

void TProbeScheduler::SendValues(TProbe& probe, std::vector<TProbeVariable> variables,
                                 int64_t now) {
    const TTarget& target = TargetFor(probe.TargetKey, now);
    // Each request carries at most MaxVariables variables. With 100 variables and a limit of 64,
    // two requests of 64 and 36 go out together; the max(1, ...) keeps a zero limit from stalling
    // the loop.
    const size_t chunk = static_cast<size_t>(std::max(1, target.MaxVariables));
    for (size_t first = 0; first < variables.size() && !probe.Ended; first += chunk) {
        auto request = std::make_unique<TRequest>();
        request->Kind = TRequest::Values;
        const size_t last = std::min(variables.size(), first + chunk);
        request->Variables.assign(variables.begin() + static_cast<std::ptrdiff_t>(first),
                                  variables.begin() + static_cast<std::ptrdiff_t>(last));
        QStringList oids;
        for (const TProbeVariable& v : request->Variables)
            oids << v.Oid;
        // Only the first Values send of the probe is recorded; later resends after noSuchName or
        // tooBig leave it unchanged.
        if (probe.ValuesSent < 0)
            probe.ValuesSent = now;
        Send(probe, std::move(request), pduGetRequest, oids, now);
    }
}

void TProbeScheduler::SendStations(TProbe& probe, int64_t now) {
    auto request = std::make_unique<TRequest>();
    request->Kind = TRequest::Stations;
    // The OIDs come from TStationCount, which decides where the walk goes next.
    Send(probe, std::move(request), pduGetNextRequest, probe.Stations->NextRequest(), now);
}

void TProbeScheduler::Send(TProbe& probe, std::unique_ptr<TRequest> request, int pduType,
                           const QStringList& oids, int64_t now) {
    if (probe.Ended)
        return;
    // Once the probe's deadline has passed, no request goes out and the probe fails with the
    // timeout text.
    const int64_t left = probe.Spec.Deadline - now;
    if (left <= 0) {
        Fail(probe, TimeoutText(), now);
        return;
    }
    TSnmpMessage message;
    message.PduType = pduType;
    // The id is taken before encoding. If encoding throws, the id never enters m_requests and the
    // probe fails with the codec's message.
    message.RequestId = NextRequestId();
    message.Community = probe.Spec.Community;
    message.Variables.reserve(static_cast<size_t>(oids.size()));
    for (const QString& oid : oids)
        message.Variables.push_back(TSnmpVariable::Null(oid));
    try {
        request->Datagram = SnmpCodec::Encode(message);
    } catch (const EError& error) {
        Fail(probe, error.Message(), now);
        return;
    }
    request->Id = message.RequestId;
    request->Probe = probe.Id;
    request->Peer = probe.Peer;
    request->FirstSent = now;
    // At least 1 ms and never beyond the deadline. With WaitMs 1000 and 300 ms left, Wait is 300
    // and the repeat comes at 150.
    request->Wait = std::min<int64_t>(std::max(1, probe.Spec.WaitMs), left);
    request->Sends = 1;
    request->Serial = ++m_nextSerial;
    // Queued for TakeOutgoing; nothing is sent from here.
    m_outgoing.push_back(TPollDatagram{request->Peer, request->Datagram, request->Id});
    ++probe.Requests;
    probe.Open.push_back(request->Id);
    // Sent again once halfway through the wait.
    m_timers.push(
        TTimer{now + std::max<int64_t>(1, request->Wait / 2), request->Id, request->Serial, 1});
    m_requests.emplace(request->Id, std::move(request));
}

// Returns true for any answer that matches a waiting request, even when its probe has already
// ended.
bool TProbeScheduler::Receive(const TSnmpMessage& answer, const TUdpPeer& from, int64_t now) {
    if (answer.PduType != pduGetResponse)
        return false;
    const auto it = m_requests.find(answer.RequestId);
    // Only the agent the request went to answers it.
    if (it == m_requests.end() || it->second->Peer != from)
        return false;
    // The request is removed before its handler runs, so the handler can send new requests and any
    // timer of this one becomes stale.
    std::unique_ptr<TRequest> request = std::move(it->second);
    m_requests.erase(it);
    const auto p = m_probes.find(request->Probe);
    if (p == m_probes.end() || p->second->Ended)
        return true;
    TProbe& probe = *p->second;
    probe.Open.erase(std::remove(probe.Open.begin(), probe.Open.end(), request->Id),
                     probe.Open.end());
    switch (request->Kind) {
    case TRequest::Identify:
        OnIdentify(probe, *request, answer, now);
        break;
    case TRequest::Values:
        OnValues(probe, *request, answer, now);
        break;
    case TRequest::Stations:
        OnStations(probe, answer, now);
        break;
    }
    // No handler touches m_probes, so p is still valid here.
    if (probe.Ended)
        m_probes.erase(p);
    return true;
}

void TProbeScheduler::OnIdentify(TProbe& probe, TRequest& request, const TSnmpMessage& answer,
                                 int64_t now) {
    // A device that answers noSuchName keeps this value.
    uint8_t type = ptUnknown;
    if (answer.ErrorStatus == errNoError) {
        TProbeReading reading;
        if (!answer.Variables.empty() && !request.Variables.empty())
            StoreProbeValue(reading, request.Variables.front(), answer.Variables.front());
        // The type is whatever StoreProbeValue put into a fresh reading from the first answered
        // variable.
        type = reading.ProductType;
    } else if (answer.ErrorStatus != errNoSuchName) {
        // noSuchName: a device without sysObjectID, of no known type.
        Fail(probe, TOidManager::ErrorStatusText(answer.ErrorStatus), now);
        return;
    }
    TTarget& target = TargetFor(probe.TargetKey, now);
    // The Missing list is cleared because the type, and with it the plan, may be new; Begin then
    // sends the plan.
    target.TypeKnown = true;
    target.ProductType = type;
    target.Missing.clear();
    target.AskedAt = now;
    Begin(probe, now);
}

void TProbeScheduler::OnValues(TProbe& probe, TRequest& request, const TSnmpMessage& answer,
                               int64_t now) {
    const int count = static_cast<int>(request.Variables.size());
    switch (answer.ErrorStatus) {
    case errNoError: {
        std::optional<uint8_t> retype;
        for (int i = 0; i < count; ++i) {
            const TProbeVariable& variable = request.Variables[static_cast<size_t>(i)];
            // The answer is matched by position when the OIDs line up, and by OID lookup
            // otherwise.
            const TSnmpVariable* value =
                i < static_cast<int>(answer.Variables.size()) &&
                        answer.Variables[static_cast<size_t>(i)].Oid == variable.Oid
                    ? &answer.Variables[static_cast<size_t>(i)]
                    : answer.ItemByOid(variable.Oid);
            if (!value || !StoreProbeValue(probe.Reading, variable, *value)) {
                ++probe.Missing;
                continue;
            }
            // A sysObjectID that names another product type means another device; Retype runs only
            // after the whole answer has been stored.
            if (variable.Role == TProbeRole::ObjectId &&
                probe.Reading.ProductType != probe.ProductType)
                retype = probe.Reading.ProductType;
        }
        if (retype) {
            Retype(probe, *retype, now);
            // Retype calls Begin, which sends the new requests and checks for the end, so
            // MaybeFinish is skipped here.
            return;
        }
        break;
    }
    case errNoSuchName: {
        const int index = answer.ErrorIndex;
        // ErrorIndex counts from 1. With 5 variables and ErrorIndex 3, the third variable is
        // remembered as missing and the other 4 are asked for again. Each round trip removes only
        // one lacking variable.
        if (index < 1 || index > count) {
            Fail(probe, TOidManager::ErrorStatusText(answer.ErrorStatus), now);
            return;
        }
        std::vector<TProbeVariable> rest = std::move(request.Variables);
        TTarget& target = TargetFor(probe.TargetKey, now);
        target.Missing.insert(rest[static_cast<size_t>(index - 1)].Oid);
        ++probe.Missing;
        rest.erase(rest.begin() + (index - 1));
        SendValues(probe, std::move(rest), now);
        break;
    }
    case errTooBig:
        if (count > 1) {
            TTarget& target = TargetFor(probe.TargetKey, now);
            // Half of what was refused (two refusals of the same size halve once).
            target.MaxVariables = std::min(target.MaxVariables, std::max(1, count / 2));
            SendValues(probe, std::move(request.Variables), now);
            break;
        }
        // A single variable cannot be split, so tooBig for it fails the probe.
        [[fallthrough]];
    default:
        Fail(probe, TOidManager::ErrorStatusText(answer.ErrorStatus), now);
        return;
    }
    // After resends Open is not empty, so this finishes only when the answer left nothing open.
    MaybeFinish(probe, now);
}

void TProbeScheduler::OnStations(TProbe& probe, const TSnmpMessage& answer, int64_t now) {
    TStationCount& stations = *probe.Stations;
    stations.Take(answer);
    TTarget& target = TargetFor(probe.TargetKey, now);
    // The device's station points are lowered to what this walk reported, so later probes start
    // from the smaller value.
    target.StationPoints = std::min(target.StationPoints, stations.Points());
    // The walk goes on, one GetNext at a time, until TStationCount reports it done.
    if (!stations.Done()) {
        SendStations(probe, now);
        return;
    }
    if (stations.Failed())
        ++probe.Missing;
    else
        probe.Reading.Stations = stations.Rows();
    MaybeFinish(probe, now);
}

void TProbeScheduler::Retype(TProbe& probe, uint8_t productType, int64_t now) {
    if (probe.Retyped) {
        Fail(probe, QStringLiteral("The device's product type changed during the probe"), now);
        return;
    }
    // Another device at this address: nothing of the old one applies.
    TTarget& target = TargetFor(probe.TargetKey, now);
    // The running count is kept across the reset so that the decrements made when probes end still
    // balance.
    const int running = target.Running;
    target = TTarget{};
    target.TypeKnown = true;
    target.ProductType = productType;
    target.AskedAt = now;
    target.LastUsed = now;
    target.Running = running;
    // Answers still on their way to the old requests are no longer matched, and their timers are
    // skipped.
    CloseRequests(probe);
    probe.Retyped = true;
    probe.Reading = TProbeReading{};
    probe.Missing = 0;
    probe.Stations.reset();
    // Requests and Retries keep counting across the restart, while the reading, the missing count
    // and the station walk start over.
    probe.ValuesSent = -1;
    // The target now knows its type, so Begin sends the new plan directly without identifying
    // again.
    Begin(probe, now);
}

void TProbeScheduler::CloseRequests(TProbe& probe) {
    for (const int32_t id : probe.Open)
        m_requests.erase(id); // its timers are skipped when they come up
    probe.Open.clear();
}

void TProbeScheduler::Fail(TProbe& probe, const QString& error, int64_t now) {
    if (probe.Ended)
        return;
    // Removing the open requests makes late answers to them unmatched in Receive.
    CloseRequests(probe);
    probe.Ended = true;
    TFinishedProbe finished;
    finished.Id = probe.Id;
    TProbeOutcome& outcome = finished.Outcome;
    outcome.Success = false;
    outcome.Error = error;
    // The outcome keeps whatever part of the reading had arrived before the failure.
    outcome.Reading = probe.Reading;
    outcome.Missing = probe.Missing;
    outcome.Requests = probe.Requests;
    outcome.Retries = probe.Retries;
    outcome.Started = probe.Started;
    outcome.Ended = now;
    TTarget& target = TargetFor(probe.TargetKey, now);
    target.Running = std::max(0, target.Running - 1);
    m_finished.push_back(std::move(finished));
    // Forget runs only when the table has grown past its limit.
    if (m_targets.size() > static_cast<size_t>(kMaxTargets))
        Forget(now);
}

void TProbeScheduler::MaybeFinish(TProbe& probe, int64_t now) {
    // The probe ends with success only once no request is open.
    if (probe.Ended || !probe.Open.empty())
        return;
    probe.Ended = true;
    TTarget& target = TargetFor(probe.TargetKey, now);
    target.Running = std::max(0, target.Running - 1);
    TFinishedProbe finished;
    finished.Id = probe.Id;
    TProbeOutcome& outcome = finished.Outcome;
    outcome.Success = true;
    outcome.Reading = std::move(probe.Reading);
    outcome.Missing = probe.Missing;
    outcome.Requests = probe.Requests;
    outcome.Retries = probe.Retries;
    outcome.Started = probe.Started;
    outcome.Ended = now;

    const std::optional<quint32> upTime = outcome.Reading.UpTime;
    // A device that restarted may have other firmware: what it lacked is asked again.
    if (upTime && target.UpTime && static_cast<int32_t>(*upTime - *target.UpTime) < 0) {
        target.Missing.clear();
        target.AskedAt = now;
    }
    if (upTime && probe.ValuesSent >= 0)
        target.UpTime = upTime;
    bool anyCounter = false;
    for (const std::optional<quint32>& c : outcome.Reading.Counters)
        anyCounter = anyCounter || c.has_value();
    // The counter extension runs only when at least one counter was read; otherwise the outcome
    // keeps its default counters.
    if (anyCounter)
        outcome.Counters =
            target.Extension.Extend(upTime, outcome.Reading.Counters, probe.ValuesSent, now);
    m_finished.push_back(std::move(finished));
    if (m_targets.size() > static_cast<size_t>(kMaxTargets))
        Forget(now);
}

// Ignores ids that are no longer waiting; otherwise it fails the owning probe with the timeout
// text.
void TProbeScheduler::SendRefused(int32_t requestId, int64_t now) {
    const auto it = m_requests.find(requestId);
    if (it == m_requests.end())
        return;
    const auto p = m_probes.find(it->second->Probe);
    if (p == m_probes.end())
        return;
    Fail(*p->second, TimeoutText(), now);
    m_probes.erase(p);
}

void TProbeScheduler::RunDue(int64_t now) {
    while (!m_timers.empty() && m_timers.top().Due <= now) {
        const TTimer timer = m_timers.top();
        m_timers.pop();
        const auto it = m_requests.find(timer.Request);
        // A timer is stale when its request was answered or closed, or when the request was sent
        // again after this timer was armed.
        if (it == m_requests.end() || it->second->Serial != timer.Serial ||
            it->second->Sends != timer.Sends)
            continue; // answered, closed, or sent again meanwhile
        TRequest& request = *it->second;
        const auto p = m_probes.find(request.Probe);
        if (p == m_probes.end())
            continue;
        TProbe& probe = *p->second;
        const int64_t end = request.FirstSent + request.Wait;
        // First firing: the same datagram is sent once more and a timer is armed for the end of
        // the wait. A request sent at 0 with a 1000 ms wait is repeated at 500 and fails at 1000.
        // A first timer that fires at or after the end fails the request without a repeat.
        if (request.Sends == 1 && now < end) {
            request.Sends = 2;
            ++probe.Retries;
            m_outgoing.push_back(TPollDatagram{request.Peer, request.Datagram, request.Id});
            m_timers.push(TTimer{end, request.Id, request.Serial, 2});
            continue;
        }
        Fail(probe, TimeoutText(), now);
        m_probes.erase(p);
    }
    // Timers of requests answered meanwhile are dropped, so that NextDue names a live one.
    while (!m_timers.empty()) {
        const auto it = m_requests.find(m_timers.top().Request);
        if (it != m_requests.end() && it->second->Serial == m_timers.top().Serial &&
            it->second->Sends == m_timers.top().Sends)
            break;
        m_timers.pop();
    }
}

int64_t TProbeScheduler::NextDue() const {
    // Can be a stale timer if a request was answered since the last RunDue; the caller then just
    // wakes early.
    return m_timers.empty() ? -1 : m_timers.top().Due; // perhaps stale: RunDue drops it then
}

void TProbeScheduler::FailAll(const QString& reason, int64_t now) {
    for (auto& [id, probe] : m_probes)
        Fail(*probe, reason, now);
    m_probes.clear();
}

std::vector<TPollDatagram> TProbeScheduler::TakeOutgoing() {
    return std::exchange(m_outgoing, {});
}

std::vector<TFinishedProbe> TProbeScheduler::TakeFinished() {
    return std::exchange(m_finished, {});
}
