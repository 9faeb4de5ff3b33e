#pragma once
// The variables of one simulated device, ordered by OID, with the device's tables whose rows a
// SetRequest may create. Reads, GetNext and all-or-nothing writes over them.

#include "core/snmp/snmp_message.h"
#include "devsim/sim_variable.h"

#include <map>
#include <optional>

// A device table whose rows a write beyond its last row creates (MAC access list, WEB client
// addresses). Rows are addressed by Entry.column.index.
struct TSimTable {
    TSimOid Entry;
    std::vector<std::pair<uint32_t, TSimVariable>> Columns; // column number, value of a new row
    uint32_t MaxRows = 0;
    // The variable that says how many entries are valid (the MAC access list's "Count"): a
    // write may not name more entries than the table holds, and rows beyond it stay.
    std::optional<TSimOid> CountOid;
};

struct TSimSetResult {
    int Status = errNoError;
    int Index = 0; // 1-based position of the variable that failed
};

class TDeviceMib {
public:
    using TStore = std::map<TSimOid, TSimVariable>;

    void Clear();
    void Add(const TSimOid& oid, const TSimVariable& variable) { m_store[oid] = variable; }
    // Returns the table's index for AddRow and Row.
    size_t AddTable(const TSimTable& table, uint32_t initialRows);
    // Adds one row to a table added before (all columns with the new-row values).
    void AddRow(size_t table, uint32_t index);
    // The table whose entries are Entry.column.index; nullopt when there is none.
    std::optional<size_t> FindTable(const TSimOid& entry) const;
    // Removes every row of a table added before.
    void ClearRows(size_t table);
    uint32_t MaxRows(size_t table) const { return m_tables.at(table).MaxRows; }
    TSimVariable* Row(size_t table, uint32_t column, uint32_t index);

    const TSimVariable* Find(const TSimOid& oid) const;
    // Removes the variable; false when the device has none at `oid`.
    bool Remove(const TSimOid& oid) { return m_store.erase(oid) != 0; }
    TSimVariable* Find(const TSimOid& oid);
    // The first variable after `oid` in lexicographic order; end() when none.
    TStore::const_iterator Next(const TSimOid& oid) const { return m_store.upper_bound(oid); }
    TStore::const_iterator End() const { return m_store.end(); }
    size_t Size() const { return m_store.size(); }

    // Every variable in OID order, changeable (not its OID).
    template <typename Visit> void ForEach(Visit visit) {
        for (auto& [oid, variable] : m_store)
            visit(oid, variable);
    }

    // The value as it goes on the wire; `ticks` is the time since the device (re)started in
    // hundredths of a second (the up-time before it is cut to 32 bits); `phase` sets moving
    // values of one device apart from another's.
    TSnmpVariable WireValue(const TSimOid& oid, const TSimVariable& variable, uint64_t ticks,
                            uint32_t phase = 0) const;

    // Writes every variable or none.
    TSimSetResult Set(const std::vector<std::pair<TSimOid, TSnmpVariable>>& writes);

    // The value a write carries checked against the variable; errNoError or badValue.
    static int Assign(TSimVariable& target, const TSnmpVariable& value);

private:
    uint32_t RowCount(const TStore& store, const TSimTable& table) const;
    const TSimTable* TableOfCount(const TSimOid& oid) const;
    bool CreateRow(TStore& store, const TSimOid& oid) const;

    TStore m_store;
    std::vector<TSimTable> m_tables;
};
