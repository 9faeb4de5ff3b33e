#include "core/config/cfg_table_page.h"

#include "core/common/list_compare.h"
#include "core/common/text_lines.h"
#include "core/config/profile_file.h"

#include <algorithm>
#include <cstring>

int CompareRowTexts(const QString& a, const QString& b) {
    return CompareListTexts(a, b);
}

TCfgTablePageModel::TCfgTablePageModel(const TDeviceInfo& host, const QString& section,
                                       const TMibArray& columns, const QStringList& titles,
                                       bool canResize, QObject* parent)
    : TCfgPageModel(host, section, parent), m_columns(columns), m_titles(titles),
      m_canResize(canResize) {}

QStringList TCfgTablePageModel::Normalized(const QStringList& texts) const {
    QStringList row = texts.mid(0, ColumnCount());
    while (row.size() < ColumnCount())
        row.append(QString());
    return row;
}

void TCfgTablePageModel::SetRows(const QList<QStringList>& rows) {
    m_rows.clear();
    for (const QStringList& row : rows)
        m_rows.append(Normalized(row));
    emit RowsChanged();
}

void TCfgTablePageModel::SetRow(int row, const QStringList& texts) {
    if (row < 0 || row >= RowCount())
        return;
    m_rows[row] = Normalized(texts);
    SetModified(true);
    emit RowsChanged();
}

void TCfgTablePageModel::InsertRow(int before, const QStringList& texts) {
    if (!m_canResize)
        return;
    m_rows.insert(Clamp(0, before, RowCount()), Normalized(texts));
    SetModified(true);
    emit RowsChanged();
}

void TCfgTablePageModel::RemoveRow(int row) {
    if (!m_canResize || row < 0 || row >= RowCount())
        return;
    m_rows.removeAt(row);
    SetModified(true);
    emit RowsChanged();
}

void TCfgTablePageModel::SortRows(int column) {
    if (column < 0 || column >= ColumnCount())
        return;
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [column](const QStringList& a, const QStringList& b) {
                         return CompareRowTexts(a.value(column), b.value(column)) < 0;
                     });
    SetModified(true);
    emit RowsChanged();
}

void TCfgTablePageModel::LoadRows() {
    TMibRows rows;
    Manager()->GetTable(HostInfo().Address, rows, Progress, m_columns);
    QList<QStringList> texts;
    for (const TMibArray& row : rows)
        texts.append(RowFromMibs(row));
    SetRows(texts);
}

void TCfgTablePageModel::StoreRows() {
    TMibRows rows;
    for (const QStringList& texts : m_rows) {
        TMibArray row = m_columns;
        RowToMibs(texts, row);
        rows.append(row);
    }
    Manager()->SetTable(HostInfo().Address, rows, Progress);
}

void TCfgTablePageModel::CheckPage() const {
    for (int i = 0; i < RowCount(); ++i) {
        TMibArray row = m_columns;
        try {
            RowToMibs(m_rows[i], row);
        } catch (const EError& error) {
            throw EInvalidParameter(QStringLiteral("Row %1: %2").arg(i + 1).arg(error.Message()));
        }
    }
}

void TCfgTablePageModel::ExportToFile(TProfileFile& file) const {
    TCfgPageModel::ExportToFile(file);
    ExportHead(file);
    for (int i = 0; i < RowCount(); ++i) {
        QStringList parts;
        for (const QString& text : m_rows[i])
            parts.append(FoldFieldText(text));
        file.WriteString(Section(), RowKey(i), parts.join(u'\t'));
    }
}

bool TCfgTablePageModel::ImportFromFile(const TProfileFile& file) {
    if (!file.SectionExists(Section()))
        return false;
    QList<QStringList> rows;
    const int count = ImportRowCount(file);
    for (int i = 0; i < count; ++i) {
        const QString value = file.ReadString(Section(), RowKey(i), QString());
        if (value.isEmpty() && SkipEmptyRowKeys())
            continue;
        QStringList parts;
        SplitText(parts, value, QStringLiteral("\t"));
        rows.append(parts);
    }
    // The plain fields (and Modified, FieldsChanged) through the generic path.
    TCfgPageModel::ImportFromFile(file);
    SetRows(rows);
    return true;
}

TCfgPageModel::TSnapshot TCfgTablePageModel::Snapshot() const {
    TSnapshot snapshot = TCfgPageModel::Snapshot();
    snapshot.Rows = m_rows;
    return snapshot;
}

void TCfgTablePageModel::Restore(const TSnapshot& snapshot) {
    m_rows = snapshot.Rows;
    TCfgPageModel::Restore(snapshot);
    emit RowsChanged();
}
