#pragma once
// The poll registry of the hosts view: one entry per row with the row's address and its poll
// (or none). Entries are found through their row, so they follow it through sorts.

#include "core/hosts/host_row.h"

#include <QHash>
#include <memory>
#include <vector>

class TMibPoll;

struct TPollEntry {
    QString Host;
    TMibPoll* Thread = nullptr; // the row's poll on the view's engine
    int Timeout = 0;            // ms handed to the poll
    THostRow* Row = nullptr;
};

class TPollRegistry {
public:
    int Count() const { return static_cast<int>(m_entries.size()); }
    TPollEntry* At(int index) const { return m_entries[static_cast<size_t>(index)].get(); }
    TPollEntry* Find(const THostRow* row) const { return m_byRow.value(row, nullptr); }
    // Adds the row's entry; a row that already has one keeps it (its poll is replaced).
    TPollEntry* Add(THostRow* row, const QString& host, TMibPoll* poll);
    // Deletes the row's entry (its poll must already be finished).
    void Remove(const THostRow* row);

private:
    std::vector<std::unique_ptr<TPollEntry>> m_entries;
    QHash<const THostRow*, TPollEntry*> m_byRow;
};
