#pragma once
// The poll registry of the hosts view: one entry per row with the row's address and its poll
// thread (or none). Entries are found through their row, so they follow it through sorts.

#include "core/hosts/host_row.h"

#include <QHash>
#include <memory>
#include <vector>

class TMibThread;

struct TPollEntry {
    QString Host;
    TMibThread* Thread = nullptr;
    int Timeout = 0; // ms handed to the thread
    THostRow* Row = nullptr;
};

class TPollRegistry {
public:
    int Count() const { return static_cast<int>(m_entries.size()); }
    TPollEntry* At(int index) const { return m_entries[static_cast<size_t>(index)].get(); }
    TPollEntry* Find(const THostRow* row) const { return m_byRow.value(row, nullptr); }
    // Adds the row's entry; a row that already has one keeps it (its thread is replaced).
    TPollEntry* Add(THostRow* row, const QString& host, TMibThread* thread);
    // Deletes the row's entry (its thread must already be finished).
    void Remove(const THostRow* row);

private:
    std::vector<std::unique_ptr<TPollEntry>> m_entries;
    QHash<const THostRow*, TPollEntry*> m_byRow;
};
