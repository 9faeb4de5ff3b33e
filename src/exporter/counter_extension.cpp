#include "exporter/counter_extension.h"

namespace {

// Hundredths of a second the up-time may run ahead of the exporter's clock: a minute.
constexpr int64_t kUpTimeSlack = 6000;

} // namespace

bool TCounterExtension::Restarted(std::optional<quint32> upTime, int64_t hostMs) const {
    if (!upTime || !m_upTime)
        return false;
    const int32_t step = static_cast<int32_t>(*upTime - *m_upTime);
    if (step < 0)
        return true;
    const int64_t elapsed = std::max<int64_t>(0, hostMs - m_hostMs) / 10; // hundredths
    return step > 2 * elapsed + kUpTimeSlack;
}

TExtendedCounters TCounterExtension::Extend(std::optional<quint32> upTime, const TRawCounters& raw,
                                            int64_t sentMs, int64_t hostMs) {
    TExtendedCounters out;
    if (m_started && sentMs < m_sentMs) {
        // Older than the reading applied last: extended against it, nothing kept.
        for (int k = 0; k < kExtendedCounterCount; ++k) {
            if (!raw[k])
                continue;
            if (!m_raw[k]) {
                out[k] = *raw[k];
                continue;
            }
            const int64_t step = static_cast<int32_t>(*raw[k] - *m_raw[k]);
            const int64_t value = static_cast<int64_t>(m_extended[k]) + step;
            out[k] = static_cast<quint64>(std::max<int64_t>(0, value));
        }
        return out;
    }

    const bool restart = m_started && Restarted(upTime, hostMs);
    if (restart)
        ++m_restarts;
    for (int k = 0; k < kExtendedCounterCount; ++k) {
        if (!raw[k]) {
            // Not read this time: the next reading continues from the last one it had.
            continue;
        }
        const quint32 value = *raw[k];
        if (!m_started || restart || !m_raw[k]) {
            m_extended[k] = value;
        } else {
            const quint32 increase = value - *m_raw[k]; // modulo 2^32: a wrap adds 2^32
            if (static_cast<int32_t>(increase) < 0)
                m_extended[k] = value; // this counter went back: it starts over
            else
                m_extended[k] += increase;
        }
        m_raw[k] = value;
        out[k] = m_extended[k];
    }
    m_started = true;
    if (upTime)
        m_upTime = upTime;
    m_sentMs = sentMs;
    m_hostMs = hostMs;
    return out;
}
