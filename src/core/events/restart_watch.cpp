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
    if (ticks >= last.Ticks || last.Ticks - ticks <= kJitterTicks) {
        if (ticks >= last.Ticks)
            *it = {ticks, now};
        return;
    }
    *it = {ticks, now};
    // Past 2^32 hundredths the counter starts again from 0: where the clock says it should be.
    const quint64 expectedTicks =
        quint64(last.Ticks) + quint64(std::max<qint64>(0, now - last.At)) / 10;
    if (expectedTicks > 0xFFFFFFFFull) {
        const quint64 wrapped = expectedTicks - 0x100000000ull;
        const quint64 slack = 6000 + (expectedTicks - last.Ticks) / 10; // 1 min + 10 %
        if (ticks <= wrapped + slack)
            return;
    }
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
