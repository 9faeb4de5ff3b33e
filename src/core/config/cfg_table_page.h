#pragma once
// The table-page variant of the page model, for pages whose content is the rows of a device
// table (MAC access list, SNMP access, trap servers, a WEB's fixed client addresses): the
// rows as the list shows them (one text per column), beside the page's plain fields, which
// the generic path of TCfgPageModel handles as on every page.
//
// What a table page does in its own LoadFromDevice / StoreToDevice (their order differs from
// page to page): LoadRows() walks the table (GetTable) and turns each device row into texts
// with RowFromMibs; StoreRows() turns the texts back with RowToMibs and writes them five rows
// per SetRequest (SetTable). Check() runs RowToMibs on every row first, so a row that cannot
// be converted refuses the store before anything is sent.
//
// In the file each row is one key (RowKey(i)) whose value is the row's texts joined by TAB;
// TAB, CR and LF inside a text become blanks. A widget list binds to Row()/RowCount() and
// refreshes on RowsChanged(); its edits go through SetRow / InsertRow / RemoveRow / SortRows,
// which mark the page modified as the field setters do.

#include "core/config/cfg_page_model.h"
#include "core/snmp/oid_manager.h"

class TCfgTablePageModel : public TCfgPageModel {
    Q_OBJECT
public:
    int ColumnCount() const { return static_cast<int>(m_titles.size()); }
    const QStringList& ColumnTitles() const { return m_titles; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    const QStringList& Row(int row) const { return m_rows.at(row); }
    QString Cell(int row, int column) const { return m_rows.at(row).value(column); }

    // Pages with a fixed set of rows (SNMP access, trap servers) neither insert nor remove.
    bool CanInsertRows() const { return m_canResize; }
    bool CanRemoveRows() const { return m_canResize; }

    // Operator edits; each marks the page modified and emits RowsChanged().
    void SetRow(int row, const QStringList& texts);
    void InsertRow(int before, const QStringList& texts);
    void RemoveRow(int row);
    // Ascending by the column's text, compared byte by byte (the order rows are written in).
    void SortRows(int column);

    // Called after each request of a long transfer: the row index read (load) or the group
    // of five rows written (store).
    TProgressCallback Progress;

    void ExportToFile(TProfileFile& file) const override;
    bool ImportFromFile(const TProfileFile& file) override;
    TSnapshot Snapshot() const override;
    void Restore(const TSnapshot& snapshot) override;

signals:
    void RowsChanged();

protected:
    // `columns`: the device table's column template (without row index), already resolved for
    // the device; `titles`: the list's column titles.
    TCfgTablePageModel(const TDeviceInfo& host, const QString& section, const TMibArray& columns,
                       const QStringList& titles, bool canResize, QObject* parent = nullptr);

    // The texts of one device row, and back. RowToMibs throws EConvertError for a text that
    // cannot be stored.
    virtual QStringList RowFromMibs(const TMibArray& row) const = 0;
    virtual void RowToMibs(const QStringList& texts, TMibArray& row) const = 0;
    // The file key of row `index` ("Mac %1", "IP %1", "Server %1").
    virtual QString RowKey(int index) const = 0;
    // How many row keys an import reads (a fixed count, or the section's "Count").
    virtual int ImportRowCount(const TProfileFile& file) const = 0;
    // Whether an import skips a missing or empty row key (else it gives a row of empty texts).
    virtual bool SkipEmptyRowKeys() const { return false; }
    // Plain keys of the section written before the rows ("Access Option", "Count").
    virtual void ExportHead(TProfileFile& /*file*/) const {}

    void LoadRows();
    void StoreRows();
    void CheckPage() const override;
    const TMibArray& Columns() const { return m_columns; }
    void SetRows(const QList<QStringList>& rows);

private:
    QStringList Normalized(const QStringList& texts) const;

    TMibArray m_columns;
    QStringList m_titles;
    bool m_canResize = false;
    QList<QStringList> m_rows;
};

// Byte-wise comparison of two list texts (Latin-1 bytes): negative, zero or positive.
int CompareRowTexts(const QString& a, const QString& b);
