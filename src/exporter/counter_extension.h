#pragma once
// The device's 32-bit counters as 64-bit counters, so that a rate across a wrap is exact.
//
// For each target the exporter keeps the last raw value of every counter, its 64-bit value
// and the device's up-time read with it. A new reading adds the counter's increase: the raw
// difference taken modulo 2^32, so a counter that passed 2^32 since the last reading adds
// value + 2^32 - previous (a wrap). A restart starts every counter over at its raw value
// (Prometheus sees the fall and takes it for the reset it is):
//   - the up-time went back (compared as 32-bit serial numbers, so the up-time's own wrap
//     after 497 days continues), or jumped forward by more than twice the time that passed
//     on the exporter's clock plus a minute;
//   - a single counter that went back (its difference read as a signed 32-bit number is
//     negative) starts over alone: a wrap would have to move it by more than 2^31 between
//     two readings, more than any of these devices moves in minutes.
// Two wraps between two readings cannot be told from one; readings minutes apart at the
// devices' rates never see that.
//
// A reading taken before the last one applied (two scrapes of the same target at once, the
// answers in the other order) is extended against the last one and changes nothing.

#include <QtGlobal>
#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

inline constexpr int kExtendedCounterCount = 24;

using TRawCounters = std::array<std::optional<quint32>, kExtendedCounterCount>;
using TExtendedCounters = std::array<std::optional<quint64>, kExtendedCounterCount>;

class TCounterExtension {
public:
    // `upTime` in hundredths of a second (none when the device did not give it: then only the
    // per-counter rule detects restarts); `sentMs` when the reading's request went out and
    // `hostMs` when its answer came, both on the exporter's monotonic clock.
    TExtendedCounters Extend(std::optional<quint32> upTime, const TRawCounters& raw, int64_t sentMs,
                             int64_t hostMs);
    // Restarts seen so far (not counting the first reading).
    quint64 Restarts() const { return m_restarts; }
    bool Empty() const { return !m_started; }

private:
    bool Restarted(std::optional<quint32> upTime, int64_t hostMs) const;

    bool m_started = false;
    std::optional<quint32> m_upTime;
    int64_t m_sentMs = 0;
    int64_t m_hostMs = 0;
    TRawCounters m_raw;
    std::array<quint64, kExtendedCounterCount> m_extended{};
    quint64 m_restarts = 0;
};
