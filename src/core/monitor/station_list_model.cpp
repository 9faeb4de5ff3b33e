/*
 * Converts rows of a device's station table into list rows and serves them through a flat Qt table
 * model. SetColumns takes the layout's columns and SetRows rebuilds every row from a fresh read,
 * each under a model reset. Column 0 shows a row's caption and later columns its sub-items.
 * Sorting reorders the stored rows and moves persistent indexes with them. data and flags answer
 * only for indexes of this model that lie within both the row and column bounds.
 */
#include "core/monitor/station_list_model.h"

#include "core/common/list_compare.h"

#include <algorithm>

namespace {

// The list comparison shared with every list: byte-wise, case-sensitive.
int CompareStationTexts(const QString& a, const QString& b) {
    return CompareListTexts(a, b);
}

// A missing entry reads as an empty string rather than failing, so a short row still yields a
// station.
QString EntryText(const TMibArray& row, int index) {
    return index < row.size() ? row[index].Value.toString().trimmed() : QString();
}

} // namespace

TStationRow StationRowOf(const TMibArray& row, int32_t features) {
    TStationRow station;
    if (!row.isEmpty())
        station.Caption = MibDisplayValue(row.first()).toString();
    // Without the role feature, a station is only its caption: it has no sub-items and ImageIndex
    // keeps its default.
    if (!(features & ftStationRoles))
        return station;
    bool ok = false;
    const int value = EntryText(row, 1).toInt(&ok);
    // A role entry that is not a number counts as role 0.
    const uint8_t role = ok ? StationRoleFromValue(value) : uint8_t(0);
    const QString ttlText = EntryText(row, 2);
    const int ttl = ttlText.toInt(&ok);
    // A numeric TTL is shown as parsed, so "0300" becomes "300"; any other text is shown as read.
    station.SubItems = {StationRoleName(role), ok ? QString::number(ttl) : ttlText};
    // Role 0 gets the neutral image. Role r gets imgStationFirstRole + r - 1, so role 2 uses the
    // second role image.
    station.ImageIndex = role == 0 ? imgStationNeutral : imgStationFirstRole + role - 1;
    return station;
}

TStationListModel::TStationListModel(QObject* parent) : QAbstractTableModel(parent) {}

void TStationListModel::SetColumns(const QList<TStationColumn>& columns) {
    beginResetModel();
    m_columns = columns;
    endResetModel();
}

void TStationListModel::SetRows(const TMibRows& rows, int32_t features) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(rows.size());
    for (const TMibArray& row : rows)
        m_rows.append(StationRowOf(row, features));
    endResetModel();
}

void TStationListModel::Clear() {
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QString TStationListModel::ColumnText(const TStationRow& row, int column) {
    if (column == 0)
        return row.Caption;
    // A column past the sub-items is empty, which covers rows read without the role feature.
    return column - 1 < row.SubItems.size() ? row.SubItems[column - 1] : QString();
}

void TStationListModel::SortByColumn(int column) {
    if (column < 0 || column >= columnCount())
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Rows are values: remember each persistent index's row by its position before the sort.
    QList<int> order(m_rows.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    // The sort is stable and ascending, so stations with equal texts keep their previous order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return CompareStationTexts(ColumnText(m_rows[a], column), ColumnText(m_rows[b], column)) <
               0;
    });
    QList<TStationRow> sorted;
    sorted.reserve(m_rows.size());
    QList<int> newPosition(m_rows.size());
    for (int i = 0; i < order.size(); ++i) {
        sorted.append(m_rows[order[i]]);
        // newPosition maps each old row to its new one. For captions b, a, c the order is 1, 0, 2,
        // so old row 0 moves to 1 and old row 1 moves to 0.
        newPosition[order[i]] = i;
    }
    m_rows = std::move(sorted);
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex& index : before)
        after << this->index(newPosition[index.row()], index.column());
    // Persistent indexes are remapped between the two layout signals so that selections follow
    // their stations.
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TStationListModel::sort(int column, Qt::SortOrder) {
    // The order argument is not passed on, so a view's sort is always ascending.
    SortByColumn(column);
}

int TStationListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TStationListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

bool TStationListModel::IsRowIndex(const QModelIndex& index) const {
    // Rejecting indexes from another model, with a parent, or out of bounds keeps data and flags
    // within m_rows and m_columns.
    return index.isValid() && index.model() == this && !index.parent().isValid() &&
           index.row() < m_rows.size() && index.column() < m_columns.size();
}

QVariant TStationListModel::data(const QModelIndex& index, int role) const {
    if (!IsRowIndex(index))
        return {};
    const TStationRow& row = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return ColumnText(row, index.column());
    case ImageRole:
        return row.ImageIndex;
    default:
        return {};
    }
}

QVariant TStationListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_columns[section].Caption;
    if (role == WidthRole)
        return m_columns[section].Width;
    return {};
}

Qt::ItemFlags TStationListModel::flags(const QModelIndex& index) const {
    if (!IsRowIndex(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}
