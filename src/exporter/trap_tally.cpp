/*
 * Counts traps by sender and kind behind one mutex. Count classifies the trap and reads the clock
 * outside the lock. It then admits the sender under the device bound, counts the trap as received
 * and asks TTrapStorm whether to count it as suppressed as well. Write emits the three counter
 * families from the same maps under the same lock, so a scrape sees one consistent state.
 */
#include "exporter/trap_tally.h"

#include "core/common/ipv4.h"

#include <QDeadlineTimer>

namespace {

void WriteFamily(TExposition& out, const std::map<std::pair<quint32, TTrapKind>, quint64>& counts) {
    // std::map order writes the samples sorted by sender address, then kind, the same way on every
    // scrape.
    for (const auto& [key, count] : counts)
        out.Sample({{"device", FormatIpv4(key.first).toStdString()},
                    {"kind", TrapKindKey(key.second).toStdString()}},
                   static_cast<uint64_t>(count));
}

} // namespace

bool TTrapTally::Admit(quint32 device) const {
    // A known device is always admitted; a new one only while fewer than kMaxDevices are known, so
    // with 10000 known, an unseen sender is refused.
    return m_devices.count(device) || m_devices.size() < static_cast<size_t>(kMaxDevices);
}

void TTrapTally::Count(quint32 sender, const TSnmpMessage& trap) {
    const TTrapClass trapClass = TrapClassOf(trap);
    // Read before taking the lock, so that a custom Clock does not run while the HTTP threads
    // wait.
    const qint64 now = Clock ? Clock() : QDeadlineTimer::current().deadline();
    std::lock_guard lock(m_mutex);
    if (!Admit(sender)) {
        ++m_overLimit;
        return;
    }
    // Inserting a device already known changes nothing.
    m_devices.insert(sender);
    ++m_received[{sender, trapClass.Kind}];
    // A held-back trap has still been counted as received; only admitted traps reach the storm
    // rules.
    if (m_storm.HeldBack(sender, trapClass, now))
        ++m_suppressed[{sender, trapClass.Kind}];
}

void TTrapTally::CountMalformed() {
    std::lock_guard lock(m_mutex);
    ++m_malformed;
}

void TTrapTally::AddSuppressed(quint32 device, TTrapKind kind, quint64 count) {
    std::lock_guard lock(m_mutex);
    if (!Admit(device)) {
        // Adds the traps, not one datagram, to the too_many_devices count.
        m_overLimit += count;
        return;
    }
    m_devices.insert(device);
    m_suppressed[{device, kind}] += count;
}

quint64 TTrapTally::Received() const {
    std::lock_guard lock(m_mutex);
    quint64 total = 0;
    // Sums received traps over all devices and kinds; malformed and over-limit datagrams are not
    // included.
    for (const auto& [key, count] : m_received)
        total += count;
    return total;
}

void TTrapTally::Write(TExposition& out) const {
    std::lock_guard lock(m_mutex);
    out.Family("vantorel_traps_received", TMetricType::Counter,
               "SNMP v1 traps received, by sending device and kind.");
    WriteFamily(out, m_received);
    out.Family("vantorel_traps_dropped", TMetricType::Counter,
               "Datagrams at the trap port that were not counted: malformed (no v1 trap) or "
               "from more devices than the exporter tells apart.");
    // Both reasons are written on every scrape, also at zero.
    out.Sample({{"reason", "malformed"}}, static_cast<uint64_t>(m_malformed));
    out.Sample({{"reason", "too_many_devices"}}, static_cast<uint64_t>(m_overLimit));
    out.Family("vantorel_trap_storm_suppressed", TMetricType::Counter,
               "Traps held back as part of a trap storm, by device and kind.");
    WriteFamily(out, m_suppressed);
}
