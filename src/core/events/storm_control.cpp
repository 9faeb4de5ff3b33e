/*
 * Keeps one open row per event key until its window ends, and rations new rows with a token bucket
 * refilled by elapsed time. Opened records a row both in a key map and in a min-heap ordered by
 * end time. Expire and CloseAll pop the heap but drop a key only when the popped entry still
 * matches the key's current row. This way a key reopened with a newer row is not closed by its old
 * heap entry.
 */
#include "core/events/storm_control.h"

#include <algorithm>

void TStormControl::SetRateLimit(int perSecond) {
    m_rate = std::max(1, perSecond);
    m_tokens = std::min(m_tokens, double(m_rate));
}

quint64 TStormControl::OpenRow(const QString& key, qint64 now) const {
    const auto it = m_open.constFind(key);
    if (it == m_open.constEnd() || now >= it->End)
        return 0;
    return it->Id;
}

void TStormControl::Refill(qint64 now) {
    if (m_refilled < 0) {
        m_tokens = m_rate;
    } else if (now > m_refilled) {
        // Adds rate tokens per second, capped at rate: at 50 per second, 100 ms adds 5 tokens.
        m_tokens = std::min(double(m_rate), m_tokens + (now - m_refilled) * m_rate / 1000.0);
    }
    m_refilled = std::max(m_refilled, now);
}

bool TStormControl::TakeToken(qint64 now) {
    Refill(now);
    if (m_tokens < 1.0)
        return false;
    m_tokens -= 1.0;
    return true;
}

void TStormControl::Opened(const QString& key, quint64 id, qint64 now) {
    const qint64 end = now + m_windowMs;
    m_open.insert(key, {id, end});
    m_ends.push({end, id, key});
}

std::vector<quint64> TStormControl::Expire(qint64 now) {
    std::vector<quint64> ended;
    while (!m_ends.empty() && m_ends.top().End <= now) {
        const TEnd top = m_ends.top();
        m_ends.pop();
        const auto it = m_open.find(top.Key);
        if (it != m_open.end() && it->Id == top.Id) {
            m_open.erase(it);
            ended.push_back(top.Id);
        }
    }
    return ended;
}

std::vector<quint64> TStormControl::CloseAll() {
    std::vector<quint64> ended;
    while (!m_ends.empty()) {
        const TEnd top = m_ends.top();
        m_ends.pop();
        const auto it = m_open.find(top.Key);
        if (it != m_open.end() && it->Id == top.Id) {
            m_open.erase(it);
            ended.push_back(top.Id);
        }
    }
    m_open.clear();
    return ended;
}

qint64 TStormControl::NextEnd() const {
    return m_ends.empty() ? -1 : m_ends.top().End;
}
