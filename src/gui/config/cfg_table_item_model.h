#pragma once
// The rows of a table page (TCfgTablePageModel) as a Qt item model for the page's list: one
// row per page row, the page's columns and titles, each cell as the page shows it
// (DisplayCell: a secret column masked; no other role carries a cell's text, so a secret
// reaches no tool tip either). Read-only: the list's edits go through the page model, whose
// RowsChanged() this model follows (the same number of rows: dataChanged, keeping the
// selection; another number: a reset).

#include <QAbstractTableModel>

class TCfgTablePageModel;

class TCfgTableItemModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TCfgTableItemModel(TCfgTablePageModel& page, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void PageRowsChanged();

    TCfgTablePageModel& m_page;
    int m_rows = 0; // the rows announced to the views
};
