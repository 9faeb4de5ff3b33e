#pragma once
// Traps received at --trap-port, counted by sending device and kind (TrapClassOf, the one
// classification of the maker's traps), for /metrics:
//   vantorel_traps_received_total{device,kind}
//   vantorel_traps_dropped_total{reason}           (malformed, too many devices)
//   vantorel_trap_storm_suppressed_total{device,kind}
// The last family counts the traps that the station's events engine would hold back in a
// storm (TTrapStorm, with the station's default storm rules); AddSuppressed adds to it.
//
// Bounded: at most kMaxDevices senders are told apart; traps of further senders are dropped
// and counted. Written by the engine's thread, read by the HTTP threads.

#include "core/traps/trap_kind.h"
#include "exporter/exposition.h"
#include "exporter/trap_storm.h"

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <utility>

class TTrapTally {
public:
    static constexpr int kMaxDevices = 10000;

    // Milliseconds of a monotonic clock, for the storm rules; QDeadlineTimer's unless set.
    std::function<qint64()> Clock;

    // A well-formed v1 trap from `sender` (host byte order).
    void Count(quint32 sender, const TSnmpMessage& trap);
    // A datagram at the trap port that is no v1 trap.
    void CountMalformed();
    // Traps of a storm held back (Count adds those TTrapStorm holds back).
    void AddSuppressed(quint32 device, TTrapKind kind, quint64 count);

    quint64 Received() const;
    void Write(TExposition& out) const;

private:
    using TKey = std::pair<quint32, TTrapKind>;
    bool Admit(quint32 device) const; // with the lock held

    mutable std::mutex m_mutex;
    std::map<TKey, quint64> m_received;
    std::map<TKey, quint64> m_suppressed;
    TTrapStorm m_storm;
    std::set<quint32> m_devices; // distinct senders
    quint64 m_malformed = 0;
    quint64 m_overLimit = 0;
};
