/*
 * Keeps each poll in one of four phases (pausing, ready, requesting, waiting for its owner),
 * driven only by the times, datagrams and owner decisions its caller passes in. Timers in a
 * min-heap move pausing polls into a ready queue, and a token bucket lets cycles start from it. A
 * started cycle encodes one GetRequest, indexes it by request id in m_byRequest, queues the
 * datagram and arms a repeat or a time-out. A matching answer, a refused send or a time-out ends
 * the cycle into m_results, where the poll waits until Continue arms its pause. Stale timers and
 * queue entries are recognised by generation and phase, not removed.
 */
#include "core/poll/poll_scheduler.h"

#include "core/snmp/manager.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/poll_timing.h"
#include "core/snmp/snmp_codec.h"

#include <algorithm>
#include <cmath>

struct TPollScheduler::TPoll {
    // Pausing has a live timer for the next start; Ready sits in m_ready waiting for a token;
    // Requesting has its id in m_byRequest; WithOwner has nothing armed until Continue.
    enum Phase { Pausing, Ready, Requesting, WithOwner };

    TPollId Id = 0;
    TUdpPeer Peer;
    bool PeerValid = false;
    QByteArray Community;
    TMibArray Mibs;
    int Interval = 1000;
    int Timeout = 1000;
    Phase State = Pausing;
    uint64_t Generation = 0; // of the live timer
    int32_t RequestId = 0;
    QByteArray Datagram; // the request being waited for, for the repeats
    // Sends of the current request, the first one included.
    int Sends = 0;
    // Time of the first send; the time-out counts from here.
    int64_t Started = 0;
};

// NextRequestId increments before each use, so with firstRequestId 5 the first request gets 6.
TPollScheduler::TPollScheduler(int32_t firstRequestId)
    : m_nextRequestId(std::clamp(firstRequestId, 1, 0x7FFFFFF0)) {}

TPollScheduler::~TPollScheduler() = default;

TPollScheduler::TPoll* TPollScheduler::Find(TPollId id) const {
    const auto it = m_polls.find(id);
    return it == m_polls.end() ? nullptr : it->second.get();
}

// Bumping Generation makes every earlier timer of this poll stale. The sequence number breaks
// ties, so timers with equal due times fire in arming order.
void TPollScheduler::Arm(TPoll& poll, int64_t due) {
    ++poll.Generation;
    m_timers.push(TTimer{due, ++m_sequence, poll.Id, poll.Generation});
}

// Removing first lets a second Add with the same id replace the poll. An unparsable host leaves
// PeerValid false, and that poll's cycles then fail at once. Arming at `now` while Pausing makes
// the first RunDue move the poll to Ready.
void TPollScheduler::Add(TPollId id, const TPollRequest& request, int64_t now) {
    Remove(id);
    auto poll = std::make_unique<TPoll>();
    poll->Id = id;
    poll->PeerValid = TUdpSocket::ParseAddress(request.Host, poll->Peer.Address);
    poll->Peer.Port = request.AgentPort;
    poll->Community = request.Community;
    poll->Mibs = request.Mibs;
    poll->Mibs.detach();
    poll->Interval = request.Interval;
    poll->Timeout = TOidManager::RequestTimeoutFor(request.Timeout);
    TPoll& added = *poll;
    m_polls.emplace(id, std::move(poll));
    Arm(added, now);
}

void TPollScheduler::Remove(TPollId id) {
    const auto it = m_polls.find(id);
    if (it == m_polls.end())
        return;
    // Only a requesting poll has an entry in m_byRequest.
    if (it->second->State == TPoll::Requesting)
        m_byRequest.erase(it->second->RequestId);
    // Its timers and its place among the ready cycles are skipped when they come up.
    m_polls.erase(it);
}

// Also drops datagrams and results not yet taken.
void TPollScheduler::Clear() {
    m_polls.clear();
    m_byRequest.clear();
    m_timers = {};
    m_ready.clear();
    m_outgoing.clear();
    m_results.clear();
}

void TPollScheduler::Continue(TPollId id, bool settled, bool failed,
                              std::optional<TMibArray> nextMibs, int64_t now) {
    TPoll* poll = Find(id);
    // A Continue for an unknown poll, or for one not waiting for its owner, is ignored, so a
    // repeated Continue cannot arm twice.
    if (!poll || poll->State != TPoll::WithOwner)
        return;
    if (nextMibs) {
        poll->Mibs = std::move(*nextMibs);
        poll->Mibs.detach();
    }
    poll->State = TPoll::Pausing;
    Arm(*poll, now + PollPauseMs(poll->Interval, settled, failed));
}

int32_t TPollScheduler::NextRequestId() {
    // As the request manager numbers its requests; an id still waiting for its answer is
    // never given twice.
    do {
        // The id wraps to 1 past the bound, and the loop skips ids whose requests are still
        // waiting.
        m_nextRequestId = m_nextRequestId >= 0x7FFFFFF0 ? 1 : m_nextRequestId + 1;
    } while (m_byRequest.count(m_nextRequestId));
    return m_nextRequestId;
}

void TPollScheduler::EndCycle(TPoll& poll, bool failed, const QString& errorText) {
    if (poll.State == TPoll::Requesting)
        m_byRequest.erase(poll.RequestId);
    poll.State = TPoll::WithOwner;
    poll.Datagram.clear();
    // A pending repeat timer of this cycle now finds a different generation and is skipped. The
    // result carries a copy of the mibs.
    ++poll.Generation; // no timer of this cycle counts any more
    m_results.push_back(TPollResult{poll.Id, failed, errorText, poll.Mibs});
}

// Three cases end the cycle without sending: building the request throws (its message is the error
// text), the peer is invalid, or encoding throws (both use the time-out text).
void TPollScheduler::StartCycle(TPoll& poll, int64_t now) {
    const QString timeoutText = QString::fromLatin1(TOidManager::kTimeoutText);
    TSnmpMessage request;
    try {
        request = TOidManager::GetRequestOf(poll.Mibs, High(poll.Mibs));
    } catch (const EError& error) {
        EndCycle(poll, true, error.Message());
        return;
    }
    if (!poll.PeerValid) {
        // The request manager cannot send to it either: its time-out text, at once.
        EndCycle(poll, true, timeoutText);
        return;
    }
    request.Community = poll.Community;
    request.RequestId = NextRequestId();
    try {
        poll.Datagram = SnmpCodec::Encode(request);
    } catch (const EError&) {
        EndCycle(poll, true, timeoutText);
        return;
    }
    poll.RequestId = request.RequestId;
    poll.State = TPoll::Requesting;
    poll.Sends = 1;
    poll.Started = now;
    m_byRequest.emplace(poll.RequestId, poll.Id);
    m_outgoing.push_back(TPollDatagram{poll.Peer, poll.Datagram, poll.RequestId});
    const int sends = TManager::SendsOf(pduGetRequest);
    // The first timer fires one step in. Example: Timeout 3000 ms with 3 sends arms now + 1000.
    Arm(poll, sends > 1 ? now + poll.Timeout / sends : now + poll.Timeout);
}

// Example: Timeout 3000, 3 sends, Started 0. At 1000 the second send goes out and the deadline is
// set to 2000. At 2000 the third send goes out and the deadline is set to 3000. At 3000 the
// elapsed time is at least 3000, so the cycle fails with the time-out text. The last Arm covers a
// timer that fired before the deadline with no sends left.
void TPollScheduler::SendAgain(TPoll& poll, int64_t now) {
    const int sends = TManager::SendsOf(pduGetRequest);
    const int64_t step = poll.Timeout / sends;
    if (poll.Sends < sends && now - poll.Started < poll.Timeout) {
        ++poll.Sends;
        m_outgoing.push_back(TPollDatagram{poll.Peer, poll.Datagram, poll.RequestId});
        Arm(poll,
            poll.Sends < sends ? poll.Started + poll.Sends * step : poll.Started + poll.Timeout);
        return;
    }
    if (now - poll.Started >= poll.Timeout) {
        EndCycle(poll, true, QString::fromLatin1(TOidManager::kTimeoutText));
        return;
    }
    Arm(poll, poll.Started + poll.Timeout);
}

// Drops undecodable datagrams, non-responses, unknown request ids and answers from another address
// or port.
void TPollScheduler::Receive(const char* data, size_t size, const TUdpPeer& from, int64_t now) {
    Q_UNUSED(now);
    TSnmpMessage reply;
    if (!SnmpCodec::Decode(data, size, reply) || reply.PduType != pduGetResponse)
        return;
    const auto it = m_byRequest.find(reply.RequestId);
    if (it == m_byRequest.end())
        return; // late, repeated or foreign
    TPoll* poll = Find(it->second);
    // Only the answer from the agent the request went to is the answer.
    if (!poll || poll->State != TPoll::Requesting || from != poll->Peer)
        return;
    // Values are stored into a copy, so a throw leaves the poll's mibs unchanged in the failed
    // result.
    TMibArray mibs = poll->Mibs;
    try {
        TOidManager::StoreGetResponse(reply, mibs, High(mibs));
    } catch (const EError& error) {
        EndCycle(*poll, true, error.Message());
        return;
    }
    poll->Mibs = std::move(mibs);
    EndCycle(*poll, false, QString());
}

void TPollScheduler::SendRefused(int32_t requestId, int64_t now) {
    Q_UNUSED(now);
    const auto it = m_byRequest.find(requestId);
    if (it == m_byRequest.end())
        return;
    if (TPoll* poll = Find(it->second))
        EndCycle(*poll, true, QString::fromLatin1(TOidManager::kTimeoutText));
}

// On the first call, or when the clock moved backwards, only the time is recorded. Example: 10 ms
// later, 10 × 50000 / 1000 = 500 tokens are added, capped at kStartBurst.
void TPollScheduler::Refill(int64_t now) {
    if (m_refilled < 0 || now < m_refilled) {
        m_refilled = now;
        return;
    }
    m_tokens = std::min(kStartBurst, m_tokens + (now - m_refilled) * kStartsPerSecond / 1000.0);
    m_refilled = now;
}

// Each due Pausing timer makes its poll Ready, and each due Requesting timer sends again or times
// out. Then each start costs one token, so with a full bucket at most 1000 cycles start in one
// call.
void TPollScheduler::RunDue(int64_t now) {
    while (!m_timers.empty() && m_timers.top().Due <= now) {
        const TTimer timer = m_timers.top();
        m_timers.pop();
        TPoll* poll = Find(timer.Poll);
        if (!poll || poll->Generation != timer.Generation)
            continue;
        if (poll->State == TPoll::Pausing) {
            poll->State = TPoll::Ready;
            m_ready.push_back(poll->Id);
        } else if (poll->State == TPoll::Requesting) {
            SendAgain(*poll, now);
        }
    }
    Refill(now);
    while (!m_ready.empty() && m_tokens >= 1.0) {
        TPoll* poll = Find(m_ready.front());
        m_ready.pop_front();
        if (!poll || poll->State != TPoll::Ready)
            continue;
        m_tokens -= 1.0;
        StartCycle(*poll, now);
    }
}

// While polls wait for tokens, this also reports when the next token arrives. Example: 0.5 tokens
// leave 0.5 missing, and 0.5 × 1000 / 50000 = 0.01 ms rounds up to 1 ms.
int64_t TPollScheduler::NextDue(int64_t now) const {
    int64_t due = -1;
    if (!m_timers.empty())
        due = m_timers.top().Due; // perhaps stale: then RunDue only drops it
    if (!m_ready.empty()) {
        const double missing = std::max(0.0, 1.0 - m_tokens);
        const int64_t tokenDue =
            now + static_cast<int64_t>(std::ceil(missing * 1000.0 / kStartsPerSecond));
        due = due < 0 ? tokenDue : std::min(due, tokenDue);
    }
    return due;
}

std::vector<TPollDatagram> TPollScheduler::TakeOutgoing() {
    return std::exchange(m_outgoing, {});
}

std::vector<TPollResult> TPollScheduler::TakeResults() {
    return std::exchange(m_results, {});
}
