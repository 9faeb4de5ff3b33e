#pragma once
// The table-page variant of the page model, for pages whose content is the rows of a device
// table (MAC access list, SNMP access, trap servers, a WEB's fixed client addresses): the
// rows as the list shows them (one text per column), beside the page's plain fields, which
// the generic path of TCfgPageModel handles as on every page.
//
// A table page's load reads its arrays, then walks the table (GetTable) and turns each device
// row into texts with RowFromMibs; its store turns the texts back with RowToMibs, writes them
// five rows per SetRequest (SetTable), then the write array. Pages with another order build
// their jobs from TableLoadJob / TableStoreJob. Check() runs RowToMibs on every row first, so
// a row that cannot be converted refuses the store before anything is sent.
//
// In the file each row is one key (RowKey(i), in RowSection()) whose value is the row's texts
// joined by TAB; TAB, CR and LF inside a text become blanks. A page may keep the number of its
// rows as one of its fields (SetCountField): that field's text always equals RowCount(), it is
// written where the field stands among the keys and stored where it is bound.
//
// A widget list binds to DisplayCell()/RowCount() and refreshes on RowsChanged(); its edits go
// through SetRow / InsertRow / RemoveRow / SortRows, which mark the page modified as the field
// setters do. Long transfers report to OnProgress (the page's progress panel).

#include "core/config/cfg_page_model.h"
#include "core/snmp/oid_manager.h"

// The progress panel over the list during a long load or store.
struct TCfgProgress {
    bool Visible = false;
    QString Text;     // what runs ("Reading the MAC Access List ... ")
    int Position = 0; // the row index read, or the group of five rows written
    int Maximum = 100;
};

class TCfgTablePageModel : public TCfgPageModel {
    Q_OBJECT
public:
    int ColumnCount() const { return static_cast<int>(m_titles.size()); }
    const QStringList& ColumnTitles() const { return m_titles; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }
    // The rows the last load showed (the device's rows as they were read).
    int LoadedRowCount() const { return m_loadedRows; }
    const QStringList& Row(int row) const { return m_rows.at(row); }
    QString Cell(int row, int column) const { return m_rows.at(row).value(column); }
    // What the list shows in a cell: the cell's text, or for a secret column one asterisk per
    // character (the model keeps the text itself, which the file, the store and the sort use).
    QString DisplayCell(int row, int column) const;
    // A column that holds secrets (the SNMP access password): shown masked, and the row keys
    // of the file hold a secret (SecretKey).
    bool SecretColumn(int column) const { return m_secretColumns.contains(column); }

    // Pages with a fixed set of rows (SNMP access, trap servers) neither insert nor remove.
    bool CanInsertRows() const { return m_canResize; }
    bool CanRemoveRows() const { return m_canResize; }

    // Operator edits; each marks the page modified and emits RowsChanged(). Setting a row to
    // the texts it holds changes nothing.
    void SetRow(int row, const QStringList& texts);
    void InsertRow(int before, const QStringList& texts);
    void RemoveRow(int row);
    // Ascending by the column's text, compared byte by byte (the order rows are written in).
    void SortRows(int column);

    // Called (on the page's thread) after each request of a table transfer: 0 first, then the
    // row index read (load) or the group of five rows written (store).
    TProgressCallback Progress;
    // The progress panel, for pages that have one: called when it shows, at each step and when
    // it hides (also after a failure). The window shows the state and repaints.
    std::function<void(const TCfgProgress&)> OnProgress;
    const TCfgProgress& ProgressPanel() const { return m_panel; }

    // The halves of LoadRows and StoreRows without the requests, as ShowReadValues and
    // BuildWriteArray are for the fields: shows device rows read elsewhere (copies of
    // Columns() with their values), and builds the rows a store would write (throws
    // EConvertError for a row that cannot be stored).
    void ShowReadRows(const TMibRows& rows);
    TMibRows BuildWriteRows() const;
    const TMibArray& Columns() const { return m_columns; }

    // The generic load and store of a table page: the page's arrays (one GetRequest each) and
    // the rows; the rows (SetTable), then the write array in one SetRequest.
    TCfgPageJob LoadJob() override;
    TCfgPageJob StoreJob() override;
    void ExportToFile(TProfileFile& file) const override;
    bool ImportFromFile(const TProfileFile& file) override;
    // The page's secret fields, and with a secret column every row key of RowSection().
    bool SecretKey(const QString& section, const QString& key) const override;
    TSnapshot Snapshot() const override;
    void Restore(const TSnapshot& snapshot) override;

    // The most rows a file section may name (its "Count" is kept within 0..this).
    static constexpr int kMaxFileRows = 1023;

signals:
    void RowsChanged();

protected:
    // `columns`: the device table's column template (without row index), already resolved for
    // the device; `titles`: the list's column titles.
    TCfgTablePageModel(const TDeviceInfo& host, const QString& section, const TMibArray& columns,
                       const QStringList& titles, bool canResize, QObject* parent = nullptr);

    // The texts of one device row, and back. RowToMibs throws EConvertError for a text that
    // cannot be stored; its message never holds a secret.
    virtual QStringList RowFromMibs(const TMibArray& row) const = 0;
    virtual void RowToMibs(const QStringList& texts, TMibArray& row) const = 0;
    // The file key of row `index` ("Mac %1", "IP %1", "Server %1"), in RowSection().
    virtual QString RowKey(int index) const = 0;
    virtual QString RowSection() const { return Section(); }
    // How many row keys an import reads (a fixed count, or the section's "Count").
    virtual int ImportRowCount(const TProfileFile& file) const = 0;
    // How many rows an export writes (all by default).
    virtual int ExportRowCount() const { return RowCount(); }
    // Whether an import skips a missing or empty row key (else it gives a row from
    // ImportRowDefault(): empty texts unless the page says otherwise).
    virtual bool SkipEmptyRowKeys() const { return false; }
    virtual QString ImportRowDefault() const { return {}; }
    // Plain keys of the section written after the fields, before the rows.
    virtual void ExportHead(TProfileFile& /*file*/) const {}

    // The field whose text is the number of rows (a Number field the operator does not edit).
    void SetCountField(int index);
    // Marks `column` as holding secrets.
    void SetSecretColumn(int column) { m_secretColumns.append(column); }
    // The panel shows for loads and stores of more than `rows` rows, with these texts.
    void SetProgressPanel(int rows, const QString& loadText, const QString& storeText);

    // A load job: the page's arrays, then the walk of the table; nothing is shown unless all
    // of it succeeds. `lastIndex` (run by the job's requests, on the read arrays; none: -1)
    // gives the last device index to read: only rows up to it are shown and the walk stops
    // there (0: no walk at all); a page with a panel shows it when that is beyond the panel's
    // row count.
    using TLastIndex = std::function<int(const QList<TMibArray>& reads)>;
    TCfgPageJob TableLoadJob(const TLastIndex& lastIndex = {});
    // A store job (empty when not Modified): Check() at once, then the rows when `withRows`
    // (none for an empty list; the panel beyond its row count), then `writeFields` with the
    // filled write array (by default one SetRequest, none when it is empty); then Finish is
    // `finish` (by default AfterStore).
    using TWriteFields =
        std::function<void(TOidManager& manager, const QString& address, const TMibArray& write)>;
    TCfgPageJob TableStoreJob(bool withRows, const TWriteFields& writeFields = {},
                              const std::function<void()>& finish = {});
    void CheckPage() const override;
    void SetRows(const QList<QStringList>& rows);
    // The section's integer key within 0..kMaxFileRows (a missing key gives 0).
    static int FileRowCount(const TProfileFile& file, const QString& section, const QString& key);

private:
    QStringList Normalized(const QStringList& texts) const;
    void RowsEdited();
    void ShowPanel(const QString& text, int maximum);
    void StepPanel(int position);
    void HidePanel();
    // A step of a transfer on the page's thread: Progress, and the panel when the transfer
    // shows one (shown at its first step).
    void TransferStep(int step, bool panel, const QString& text, int maximum);

    TMibArray m_columns;
    QStringList m_titles;
    bool m_canResize = false;
    QList<QStringList> m_rows;
    int m_loadedRows = 0;
    int m_countField = -1;
    QList<int> m_secretColumns;
    int m_panelRows = -1; // -1: the page has no panel
    QString m_panelLoadText;
    QString m_panelStoreText;
    TCfgProgress m_panel;
};

// Byte-wise comparison of two list texts (Latin-1 bytes): negative, zero or positive.
int CompareRowTexts(const QString& a, const QString& b);
