/*
 * Presents a table page model through Qt's table interface for the page's list. m_rows caches the
 * row count the views were last told, so that a RowsChanged from the page can be sorted into an
 * edit in place (same count) or a change of count (reset). Cells carry only the page's display
 * text, and only for DisplayRole.
 */
#include "gui/config/cfg_table_item_model.h"

#include "core/config/cfg_table_page.h"

TCfgTableItemModel::TCfgTableItemModel(TCfgTablePageModel& page, QObject* parent)
    : QAbstractTableModel(parent), m_page(page), m_rows(page.RowCount()) {
    connect(&m_page, &TCfgTablePageModel::RowsChanged, this, &TCfgTableItemModel::PageRowsChanged);
}

int TCfgTableItemModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rows;
}

int TCfgTableItemModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_page.ColumnCount();
}

QVariant TCfgTableItemModel::data(const QModelIndex& index, int role) const {
    // The RowCount check covers a view that asks for a row the page has already dropped before
    // PageRowsChanged has announced it.
    if (role != Qt::DisplayRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        index.row() >= m_page.RowCount())
        return {};
    return m_page.DisplayCell(index.row(), index.column());
}

QVariant TCfgTableItemModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal || section < 0 ||
        section >= m_page.ColumnCount())
        return {};
    return m_page.ColumnTitles().at(section);
}

Qt::ItemFlags TCfgTableItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TCfgTableItemModel::PageRowsChanged() {
    const int rows = m_page.RowCount();
    // Same count: one dataChanged over the whole grid repaints every cell and keeps the selection.
    // For example, 3 rows and 2 columns cover (0,0) to (2,1). An empty grid emits nothing.
    if (rows == m_rows) {
        if (rows > 0 && m_page.ColumnCount() > 0)
            emit dataChanged(index(0, 0), index(rows - 1, m_page.ColumnCount() - 1),
                             {Qt::DisplayRole});
        return;
    }
    // A different count resets the model; m_rows changes only between begin and end so the views
    // see the new count at once.
    beginResetModel();
    m_rows = rows;
    endResetModel();
}
