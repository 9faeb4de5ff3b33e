/*
 * Keeps the entries in the order they were added, with a hash from row to entry, so each row has
 * at most one entry and a lookup by row needs no search.
 */
#include "core/hosts/poll_registry.h"

#include <algorithm>

TPollEntry* TPollRegistry::Add(THostRow* row, const QString& host, TMibPoll* poll) {
    if (TPollEntry* existing = Find(row)) {
        existing->Host = host;
        existing->Thread = poll;
        return existing;
    }
    auto entry = std::make_unique<TPollEntry>();
    entry->Host = host;
    entry->Thread = poll;
    entry->Row = row;
    TPollEntry* raw = entry.get();
    m_entries.push_back(std::move(entry));
    m_byRow.insert(row, raw);
    return raw;
}

void TPollRegistry::Remove(const THostRow* row) {
    TPollEntry* entry = m_byRow.take(row);
    if (!entry)
        return;
    // Most removals are of the last entries (closing walks backwards), so search from the end.
    auto it = std::find_if(m_entries.rbegin(), m_entries.rend(),
                           [entry](const auto& candidate) { return candidate.get() == entry; });
    if (it != m_entries.rend())
        m_entries.erase(std::next(it).base());
}
