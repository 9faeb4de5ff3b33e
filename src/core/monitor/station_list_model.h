#pragma once
// The stations (or clients) associated with a device, as the monitor lists them: one row per
// row of the station table, with the station's address, role and time-to-live, an image per
// role, and the byte-wise header sort every list of the station uses.

#include "core/monitor/monitor_layout.h"
#include "core/snmp/oid_manager.h"

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>

// Images of the station list: 9..12 for roles 1..4 ("STA", "WEB", "Client", "AP"); 13 for
// role 0 and for devices whose table has no roles.
enum : int { imgStationFirstRole = 9, imgStationNeutral = 13 };

// One row of the list: the caption and the sub-items shown, and its image.
struct TStationRow {
    QString Caption;      // the MAC address text of the row's first entry
    QStringList SubItems; // role name and TTL; empty without feature bit 7
    int ImageIndex = imgStationNeutral;
};

// The row a station-table row gives. With `features` lacking bit 7: the caption and the
// neutral image. Otherwise the role (StationRoleFromValue of the second entry) by name and
// the third entry as decimal text. A role or TTL that is not a number shows role 0 and the
// text as it came.
TStationRow StationRowOf(const TMibArray& row, int32_t features);

class TStationListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int { colMacAddress = 0, colType, colTtl, colCount };
    enum Role : int {
        ImageRole = Qt::UserRole + 1, // int: the row's image, on every column
        WidthRole,                    // int (header): the column width, 0 = sized to content
    };

    explicit TStationListModel(QObject* parent = nullptr);

    // The columns of the list (their count is the column count of the model).
    void SetColumns(const QList<TStationColumn>& columns);
    // Replaces every row by those of a station-table read, in the order read.
    void SetRows(const TMibRows& rows, int32_t features);
    void Clear();

    int Count() const { return static_cast<int>(m_rows.size()); }
    const TStationRow& Row(int index) const { return m_rows[index]; }
    // The text of a row in a column: 0 the caption, c > 0 the sub-item c-1 (empty if none).
    static QString ColumnText(const TStationRow& row, int column);

    // Ascending by the column's texts, byte-wise and case-sensitive, stable.
    void SortByColumn(int column);
    // A header click of a view: always ascending, as every list of the station sorts.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool IsRowIndex(const QModelIndex& index) const;

    QList<TStationColumn> m_columns;
    QList<TStationRow> m_rows;
};
