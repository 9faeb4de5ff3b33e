/*
 * Keeps one device's variables in a single OID-ordered map, and its row-creatable tables in a
 * vector whose positions serve as table handles. Callers fill it through Add, AddTable and AddRow.
 * The fleet reads it through Find, Next and WireValue, which turns stored or time-driven values
 * into wire form. Set applies a request's writes to a copy of the map, creating table rows on
 * demand. It checks each value with Assign and each table count against the copy's rows, and swaps
 * the copy in only when every write passes, so a failed request changes nothing.
 */
#include "devsim/device_mib.h"

#include "core/common/ipv4.h"

#include <QStringList>

// Tables are cleared too, so handles returned earlier by AddTable no longer name anything.
void TDeviceMib::Clear() {
    m_store.clear();
    m_tables.clear();
}

// Rows are numbered 1..initialRows. The handle is the table's position in m_tables, which only
// grows between Clear calls.
size_t TDeviceMib::AddTable(const TSimTable& table, uint32_t initialRows) {
    m_tables.push_back(table);
    const size_t index = m_tables.size() - 1;
    for (uint32_t row = 1; row <= initialRows; ++row)
        AddRow(index, row);
    return index;
}

void TDeviceMib::AddRow(size_t table, uint32_t index) {
    const TSimTable& t = m_tables.at(table);
    for (const auto& [column, value] : t.Columns) {
        TSimOid oid = t.Entry;
        oid.push_back(column);
        oid.push_back(index);
        // This assigns rather than inserts, so a cell that already exists is reset to the new-row
        // value.
        m_store[oid] = value;
    }
}

std::optional<size_t> TDeviceMib::FindTable(const TSimOid& entry) const {
    for (size_t i = 0; i < m_tables.size(); ++i)
        if (m_tables[i].Entry == entry)
            return i;
    return std::nullopt;
}

void TDeviceMib::ClearRows(size_t table) {
    const TSimOid& entry = m_tables.at(table).Entry;
    // Starts at the entry OID itself and stops at the first key outside its sub-tree. Only keys
    // exactly two arcs longer (Entry.column.index) are cells, so a deeper or shallower variable
    // under the entry stays.
    for (auto it = m_store.lower_bound(entry);
         it != m_store.end() && SimOidStartsWith(it->first, entry);) {
        if (it->first.size() == entry.size() + 2)
            it = m_store.erase(it);
        else
            ++it;
    }
}

TSimVariable* TDeviceMib::Row(size_t table, uint32_t column, uint32_t index) {
    TSimOid oid = m_tables.at(table).Entry;
    oid.push_back(column);
    oid.push_back(index);
    return Find(oid);
}

// The pointer lives in a map node. A successful Set swaps in a fresh copy and destroys the old
// nodes, so the pointer must not be kept across a Set.
const TSimVariable* TDeviceMib::Find(const TSimOid& oid) const {
    const auto it = m_store.find(oid);
    return it == m_store.end() ? nullptr : &it->second;
}

TSimVariable* TDeviceMib::Find(const TSimOid& oid) {
    const auto it = m_store.find(oid);
    return it == m_store.end() ? nullptr : &it->second;
}

// Counts the keys under the first column; upper_bound skips the column OID itself. Rows are
// created with every column, so this is the number of rows, not the highest index: rows 1, 2 and 7
// give 3.
uint32_t TDeviceMib::RowCount(const TStore& store, const TSimTable& table) const {
    if (table.Columns.empty())
        return 0;
    TSimOid column = table.Entry;
    column.push_back(table.Columns.front().first);
    uint32_t count = 0;
    for (auto it = store.upper_bound(column);
         it != store.end() && SimOidStartsWith(it->first, column); ++it)
        ++count;
    return count;
}

const TSimTable* TDeviceMib::TableOfCount(const TSimOid& oid) const {
    for (const TSimTable& table : m_tables)
        if (table.CountOid && *table.CountOid == oid)
            return &table;
    return nullptr;
}

TSnmpVariable TDeviceMib::WireValue(const TSimOid& oid, const TSimVariable& variable,
                                    uint64_t ticks, uint32_t phase) const {
    const QString name = SimOidText(oid);
    // Time-driven values are computed from ticks and phase and ignore the stored contents.
    switch (variable.Dynamic) {
    case TSimDynamic::UpTime:
        // The cast keeps the low 32 bits, so 2^32 + 5 ticks go out as 5.
        return TSnmpVariable::Text(name, snmpTimeTicks,
                                   QString::number(static_cast<uint32_t>(ticks)));
    case TSimDynamic::Counter:
        return TSnmpVariable::Text(name, variable.Type,
                                   QString::number(SimCounterValue(variable, ticks)));
    case TSimDynamic::CommQuality:
        return TSnmpVariable::Text(name, snmpInteger,
                                   QString::number(SimCommQuality(ticks, phase)));
    case TSimDynamic::None:
        break;
    }
    switch (variable.Type) {
    case snmpOctetString:
        return TSnmpVariable::Bytes(name, variable.Bytes);
    case snmpIpAddress: {
        const auto* b = reinterpret_cast<const unsigned char*>(variable.Bytes.constData());
        // Anything other than exactly four bytes goes out as 0.0.0.0.
        const QString text = variable.Bytes.size() == 4 ? FormatIpv4({b[0], b[1], b[2], b[3]})
                                                        : QStringLiteral("0.0.0.0");
        return TSnmpVariable::Text(name, snmpIpAddress, text);
    }
    case snmpObjectId:
        return TSnmpVariable::Text(name, snmpObjectId, variable.ObjectId);
    default:
        // Every other type goes out as the stored number under the variable's own type tag.
        return TSnmpVariable::Text(name, variable.Type, QString::number(variable.Integer));
    }
}

int TDeviceMib::Assign(TSimVariable& target, const TSnmpVariable& value) {
    bool ok = false;
    // A variable that also accepts an INTEGER stores 0..255 in its first byte and keeps the rest:
    // bytes 01 02 written with 7 become 07 02, and an empty value becomes that single byte. This
    // path skips the type match below.
    if (target.AcceptsInteger && value.VarType == snmpInteger) {
        const qlonglong n = value.ValueText.toLongLong(&ok);
        if (!ok || n < 0 || n > 255)
            return errBadValue;
        QByteArray bytes = target.Bytes;
        if (bytes.isEmpty())
            bytes = QByteArray(1, '\0');
        bytes[0] = static_cast<char>(n);
        target.Bytes = bytes;
        return errNoError;
    }
    if (value.VarType != target.Type)
        return errBadValue;
    switch (target.Type) {
    case snmpInteger: {
        const qlonglong n = value.ValueText.toLongLong(&ok);
        if (!ok || n < target.Min || n > target.Max)
            return errBadValue;
        target.Integer = n;
        return errNoError;
    }
    case snmpOctetString:
        // For strings, Min and Max bound the length in bytes.
        if (value.ValueBytes.size() < target.Min || value.ValueBytes.size() > target.Max)
            return errBadValue;
        target.Bytes = value.ValueBytes;
        return errNoError;
    case snmpIpAddress:
        if (value.ValueBytes.size() != 4)
            return errBadValue;
        target.Bytes = value.ValueBytes;
        return errNoError;
    case snmpObjectId:
        target.ObjectId = value.ValueText;
        return errNoError;
    default:
        return errBadValue;
    }
}

// Only an OID of exactly Entry.column.index qualifies, and the first table whose entry prefixes it
// decides. An index outside 1..MaxRows or an unknown column refuses the row. emplace leaves cells
// already present untouched, so creating a row never overwrites existing values.
bool TDeviceMib::CreateRow(TStore& store, const TSimOid& oid) const {
    for (const TSimTable& table : m_tables) {
        if (oid.size() != table.Entry.size() + 2 || !SimOidStartsWith(oid, table.Entry))
            continue;
        const uint32_t column = oid[oid.size() - 2];
        const uint32_t index = oid.back();
        if (index < 1 || index > table.MaxRows)
            return false;
        bool known = false;
        for (const auto& c : table.Columns)
            known = known || c.first == column;
        if (!known)
            return false;
        for (const auto& [c, value] : table.Columns) {
            TSimOid cell = table.Entry;
            cell.push_back(c);
            cell.push_back(index);
            store.emplace(cell, value);
        }
        return true;
    }
    return false;
}

TSimSetResult TDeviceMib::Set(const std::vector<std::pair<TSimOid, TSnmpVariable>>& writes) {
    // Work on a copy and keep it only when every write succeeded.
    TStore store = m_store;
    for (size_t i = 0; i < writes.size(); ++i) {
        // The failure index is 1-based to match the positions of the request's variables.
        const int index = static_cast<int>(i) + 1;
        const auto& [oid, value] = writes[i];
        auto it = store.find(oid);
        if (it == store.end()) {
            if (!CreateRow(store, oid))
                return {errNoSuchName, index};
            it = store.find(oid);
        }
        TSimVariable& target = it->second;
        if (!target.Writable)
            return {errReadOnly, index};
        if (const TSimTable* table = TableOfCount(oid)) {
            // The count says how many entries are valid; it cannot name more than the table
            // holds, and the rows after it stay (as the devices keep them).
            bool ok = false;
            const qlonglong n = value.ValueText.toLongLong(&ok);
            // RowCount reads the working copy, so rows created earlier in the same request count.
            // With rows 1..3 stored, a request that first writes a cell of row 10 and then sets
            // the count to 4 passes.
            if (value.VarType != snmpInteger || !ok || n < 0 || n > RowCount(store, *table))
                return {errBadValue, index};
        }
        if (const int status = Assign(target, value))
            return {status, index};
    }
    // Reached only when every write passed; the old map goes away with the local copy.
    m_store.swap(store);
    return {};
}
