/*
 * Turns each host's successive link-quality readings into degraded and recovered events, with a
 * hold time. A reading on the other side of the threshold from the host's state starts a timer,
 * and the state flips, with one event, at the first reading after the hold has passed. A reading
 * back on the state's side resets the timer and the lowest value.
 */
#include "core/events/link_quality_watch.h"

#include "core/events/event_engine.h"
#include "core/monitor/monitor_texts.h"

// Threshold 40, hold 30 s: readings of 35% at 0 s, 30% at 20 s and 38% at 35 s give "Link quality
// 38% (lowest 30%), below 40% for 35 s".
void TLinkQualityWatch::Seen(const THostRef& host, uint32_t commQuality) {
    const TEventRules& rules = m_engine.Rules();
    const qint64 now = m_engine.Now();
    const int percent = QualityPercent(SplitCommQuality(commQuality).Link);
    const bool below = percent < rules.LinkThreshold;
    TState& state = m_hosts[host.Address];
    if (below != state.Degraded) {
        if (state.Since < 0)
            state.Since = now;
        if (below)
            state.Worst = std::min(state.Worst, percent);
    } else {
        state.Since = -1;
        state.Worst = 100;
        return;
    }
    const qint64 hold = qint64(rules.LinkHoldSeconds) * 1000;
    if (now - state.Since < hold)
        return;
    TEventInput input;
    input.Host = host.Address;
    input.Name = host.Name;
    input.ProductType = host.ProductType;
    if (below) {
        input.Kind = TEventKind::LinkDegraded;
        input.Text = QStringLiteral("Link quality %1% (lowest %2%), below %3%")
                         .arg(percent)
                         .arg(state.Worst)
                         .arg(rules.LinkThreshold);
        // With a hold of 0 the first reading below flips the state at once and no duration is
        // added.
        if (hold > 0)
            input.Text += QStringLiteral(" for %1").arg(DurationText(now - state.Since));
        // The recovery text measures from here to the first reading back above the threshold.
        state.DegradedAt = state.Since;
    } else {
        input.Kind = TEventKind::LinkRecovered;
        input.Text = QStringLiteral("Link quality %1%, back above %2% after %3")
                         .arg(percent)
                         .arg(rules.LinkThreshold)
                         .arg(DurationText(state.Since - state.DegradedAt));
    }
    state.Degraded = below;
    state.Since = -1;
    state.Worst = 100;
    m_engine.Raise(input);
}
