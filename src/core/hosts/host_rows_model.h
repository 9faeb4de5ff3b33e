#pragma once
// The rows of the hosts view as a table model: the caption and six sub-items per row. Rows
// are owned here and keep their addresses while they are sorted; finding a row by address
// or by its record is a hash lookup, so thousands of rows stay quick.

#include "core/hosts/host_row.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <QTimer>
#include <climits>
#include <memory>
#include <vector>

class THostRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        colAddress = 0,
        colName,
        colType,
        colMac,
        colUptime,
        colLoading,
        colStatus,
        colCount,
    };
    enum Role : int {
        ImageRole = Qt::UserRole + 1, // int: the row image (THostImage)
        CutRole,                      // bool: the row is shown greyed
    };

    explicit THostRowsModel(QObject* parent = nullptr);
    ~THostRowsModel() override;

    static QStringList ColumnCaptions();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int Count() const { return static_cast<int>(m_rows.size()); }
    THostRow* Row(int index) const { return m_rows[static_cast<size_t>(index)].get(); }
    // Position of a row in list order, -1 when it is not (any more) in the list.
    int IndexOf(const THostRow* row) const;
    // The row whose record is `device`, nullptr when none.
    THostRow* RowOfDevice(const TDeviceInfo* device) const;
    // The first row, in list order, whose caption equals `address` exactly.
    THostRow* FindRow(const QString& address) const;
    bool HostExists(const QString& address) const { return m_captions.value(address) > 0; }

    // Appends a row at the end (its records are made to point at each other).
    THostRow* Append(std::unique_ptr<THostRow> row);
    // Appends several rows at once: the views take them in one step, however many.
    std::vector<THostRow*> Append(std::vector<std::unique_ptr<THostRow>> rows);
    // Takes a row out of the list; the caller frees it.
    std::unique_ptr<THostRow> Take(THostRow* row);
    // Changes the caption (and the records' address) of a row.
    void SetCaption(THostRow* row, const QString& address);
    // Tells the views that texts, image or mark of a row changed. Changes are gathered and
    // reported once per turn of the event loop: a burst of poll answers is one repaint.
    // Changed rows close to each other are reported as one range, rows far apart as ranges of
    // their own: a view walks every row of a range it is told about, so one range across ten
    // thousand rows for a few scattered changes would cost more than the changes.
    void RowChanged(const THostRow* row);
    // Reports the gathered changes now.
    void FlushChanges();
    // Rows apart at most this far are reported in one range.
    static constexpr int kMergeGap = 16;

    // Ascending by column: 0 the caption, c > 0 sub-item c-1, byte-wise and case-sensitive.
    // Rows move with everything they own; selections follow them.
    void SortByColumn(int column);
    static QString ColumnText(const THostRow& row, int column);

private:
    void Reindex() const;

    std::vector<std::unique_ptr<THostRow>> m_rows;
    QHash<const TDeviceInfo*, THostRow*> m_byDevice;
    QHash<QString, int> m_captions; // caption -> number of rows with it
    // Positions of the rows, right for those below m_validBelow.
    static constexpr int kAllValid = INT_MAX;
    mutable QHash<const THostRow*, int> m_positions;
    mutable int m_validBelow = kAllValid;
    QTimer m_flush;
    std::vector<int> m_changed; // positions, in any order, perhaps twice
};
