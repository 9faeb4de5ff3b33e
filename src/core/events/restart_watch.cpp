#include "core/events/restart_watch.h"

#include "core/events/event_engine.h"

void TRestartWatch::SeeUpTime(const THostRef& host, quint32 ticks, bool expected) {
    const qint64 now = m_engine.Now();
    const auto it = m_seen.find(host.Address);
    if (it == m_seen.end()) {
        m_seen.insert(host.Address, {ticks, now});
        return;
    }
    const TSeen last = *it;
    *it = {ticks, now};
    // Where the up-time should be now by our clock; well short of it (beyond the jitter of
    // answers that crossed, and a tenth for a device clock slower than ours), the device
    // restarted meanwhile, even if it has been up again longer than at the last poll.
    const quint64 elapsed = quint64(std::max<qint64>(0, now - last.At)) / 10;
    const quint64 due = quint64(last.Ticks) + elapsed;
    const quint64 slack = kJitterTicks + elapsed / 10;
    // Past 2^32 hundredths the counter starts again from 0: near where it should be then, it
    // wrapped.
    if (due > 0xFFFFFFFFull) {
        const quint64 wrapped = due - 0x100000000ull;
        if (quint64(ticks) <= wrapped + slack && quint64(ticks) + slack >= wrapped)
            return;
    }
    if (quint64(ticks) + slack >= due)
        return;
    TEventInput input;
    input.Kind = TEventKind::Restarted;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    input.Text = QStringLiteral("Restarted: up for %1, was up %2")
                     .arg(DurationText(qint64(ticks) * 10), DurationText(qint64(last.Ticks) * 10));
    if (expected) {
        input.Text += QStringLiteral(" (after Reset)");
        input.Severity = TEventSeverity::Information;
        input.Expected = true;
    }
    m_engine.Raise(input);
}
