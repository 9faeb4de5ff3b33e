/*
 * Gives table pages a list of text rows, one text per column, on top of the plain fields of
 * TCfgPageModel. A load job walks the device table with GetTable, optionally stopping at a last
 * index, and its Finish turns each row into texts with RowFromMibs. A store job checks every row,
 * builds them with RowToMibs and sends SetTable before the plain fields. Requests work only on
 * captured copies, while Step, Finish and Cleanup touch the page and drive an optional progress
 * panel; the file keeps one tab-joined key per row.
 */
#include "core/config/cfg_table_page.h"

#include "core/common/list_compare.h"
#include "core/common/text_lines.h"
#include "core/config/profile_file.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// Thrown by the walk's progress callback once the last wanted row was read: it ends the walk
// without a further request (the rows read so far are kept by GetTable).
struct TWalkDone {};

} // namespace

int CompareRowTexts(const QString& a, const QString& b) {
    return CompareListTexts(a, b);
}

TCfgTablePageModel::TCfgTablePageModel(const TDeviceInfo& host, const QString& section,
                                       const TMibArray& columns, const QStringList& titles,
                                       bool canResize, QObject* parent)
    : TCfgPageModel(host, section, parent), m_columns(columns), m_titles(titles),
      m_canResize(canResize) {}

QStringList TCfgTablePageModel::Normalized(const QStringList& texts) const {
    // Cuts or pads to ColumnCount: with three columns {"a"} becomes {"a","",""} and a four-text
    // list loses its last text. Every row put into m_rows goes through here.
    QStringList row = texts.mid(0, ColumnCount());
    while (row.size() < ColumnCount())
        row.append(QString());
    return row;
}

QString TCfgTablePageModel::DisplayCell(int row, int column) const {
    const QString text = Cell(row, column);
    // A secret cell shows one asterisk per character.
    return SecretColumn(column) ? QString(text.size(), u'*') : text;
}

bool TCfgTablePageModel::SecretKey(const QString& section, const QString& key) const {
    if (TCfgPageModel::SecretKey(section, key))
        return true;
    // Row keys count as secret only when some column is secret and the section is RowSection(),
    // ignoring case; indexes 0 through kMaxFileRows inclusive are tried.
    if (m_secretColumns.isEmpty() || section.compare(RowSection(), Qt::CaseInsensitive) != 0)
        return false;
    for (int i = 0; i <= kMaxFileRows; ++i)
        if (RowKey(i).compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

void TCfgTablePageModel::SetCountField(int index) {
    m_countField = index;
    // From here on the count field's text follows RowCount; SetRows and RowsEdited keep it
    // current.
    MutableState(index).Text = QString::number(RowCount());
}

void TCfgTablePageModel::SetProgressPanel(int rows, const QString& loadText,
                                          const QString& storeText) {
    m_panelRows = rows;
    m_panelLoadText = loadText;
    m_panelStoreText = storeText;
}

int TCfgTablePageModel::FileRowCount(const TProfileFile& file, const QString& section,
                                     const QString& key) {
    // A missing key reads as 0; the count is clamped between 0 and kMaxFileRows.
    return Clamp(0, file.ReadNumber(section, key, 0), kMaxFileRows);
}

void TCfgTablePageModel::SetRows(const QList<QStringList>& rows) {
    // Used by loads and imports; unlike RowsEdited it leaves Modified alone.
    m_rows.clear();
    for (const QStringList& row : rows)
        m_rows.append(Normalized(row));
    if (m_countField >= 0)
        MutableState(m_countField).Text = QString::number(RowCount());
    emit RowsChanged();
}

void TCfgTablePageModel::RowsEdited() {
    if (m_countField >= 0)
        MutableState(m_countField).Text = QString::number(RowCount());
    SetModified(true);
    emit RowsChanged();
}

void TCfgTablePageModel::SetRow(int row, const QStringList& texts) {
    // Writing the same normalized texts, or an index out of range, changes nothing and does not
    // mark the page modified.
    if (row < 0 || row >= RowCount() || m_rows[row] == Normalized(texts))
        return;
    m_rows[row] = Normalized(texts);
    RowsEdited();
}

void TCfgTablePageModel::InsertRow(int before, const QStringList& texts) {
    if (!m_canResize)
        return;
    // The position is clamped, so -1 inserts first and a large value appends.
    m_rows.insert(Clamp(0, before, RowCount()), Normalized(texts));
    RowsEdited();
}

void TCfgTablePageModel::RemoveRow(int row) {
    if (!m_canResize || row < 0 || row >= RowCount())
        return;
    m_rows.removeAt(row);
    RowsEdited();
}

void TCfgTablePageModel::SortRows(int column) {
    if (column < 0 || column >= ColumnCount())
        return;
    // Stable, so rows with equal texts keep their order; the page is marked modified even when the
    // order does not change.
    std::stable_sort(m_rows.begin(), m_rows.end(),
                     [column](const QStringList& a, const QStringList& b) {
                         return CompareRowTexts(a.value(column), b.value(column)) < 0;
                     });
    RowsEdited();
}

void TCfgTablePageModel::ShowPanel(const QString& text, int maximum) {
    m_panel = TCfgProgress{true, text, 0, maximum};
    if (OnProgress)
        OnProgress(m_panel);
}

void TCfgTablePageModel::StepPanel(int position) {
    m_panel.Position = position;
    if (OnProgress)
        OnProgress(m_panel);
}

void TCfgTablePageModel::HidePanel() {
    m_panel.Position = m_panel.Maximum;
    m_panel.Visible = false;
    if (OnProgress)
        OnProgress(m_panel);
}

void TCfgTablePageModel::TransferStep(int step, bool panel, const QString& text, int maximum) {
    // Progress gets every step; the panel is shown on the first step that asks for it and then
    // follows each step.
    if (Progress)
        Progress(step);
    if (!panel)
        return;
    if (!m_panel.Visible)
        ShowPanel(text, maximum);
    StepPanel(step);
}

namespace {

// What a load job reads, shared by its requests and the page's thread.
struct TTableRead {
    // Shared through a shared_ptr by the Requests, Step and Finish closures, so results outlive
    // the call that runs the requests.
    QList<TMibArray> Reads;
    TMibRows Rows;
    QList<int> Indexes; // the device's index of each row read
    // -1 walks the whole table; 0 skips the walk; otherwise the last device index wanted.
    int LastIndex = -1;
    bool Panel = false;
};

} // namespace

TCfgPageJob TCfgTablePageModel::TableLoadJob(const TLastIndex& lastIndex) {
    auto read = std::make_shared<TTableRead>();
    // The requests work on their own detached copies, never on the page's arrays.
    read->Reads = DetachedReads();
    TMibArray columns = m_columns;
    columns.detach();
    const int panelRows = m_panelRows;
    TCfgPageJob job;
    job.Requests = [read, columns, panelRows, lastIndex, address = HostInfo().Address](
                       TOidManager& manager, const TProgressCallback& step) {
        for (TMibArray& mibs : read->Reads)
            if (!mibs.isEmpty())
                manager.GetMibs(address, mibs);
        read->LastIndex = lastIndex ? lastIndex(read->Reads) : -1;
        // A last index of 0 skips the walk, so Finish shows no rows.
        if (read->LastIndex == 0)
            return;
        // With panelRows 20 and a last index of 50 the panel is shown, with 50 as its maximum.
        read->Panel = panelRows >= 0 && read->LastIndex > panelRows;
        bool started = false;
        const TProgressCallback walkStep = [&](int index) {
            if (started)
                read->Indexes.append(index);
            started = true;
            step(index);
            // Reaching the wanted index ends GetTable without another request.
            if (read->LastIndex > 0 && index >= read->LastIndex)
                throw TWalkDone{};
        };
        try {
            manager.GetTable(address, read->Rows, walkStep, columns);
        } catch (const TWalkDone&) {
            // Every wanted row is read.
        }
    };
    job.Step = [this, read](int index) {
        TransferStep(index, read->Panel, m_panelLoadText, read->LastIndex);
    };
    job.Finish = [this, read] {
        TMibRows shown;
        for (int i = 0; i < read->Rows.size(); ++i)
            if (read->LastIndex < 0 || read->Indexes.value(i) <= read->LastIndex)
                shown.append(read->Rows[i]);
        ShowReadRows(shown);
        // The plain fields are shown after the rows.
        ShowReadValues(read->Reads);
    };
    job.Cleanup = [this] {
        // Hides the panel if a step showed it.
        if (m_panel.Visible)
            HidePanel();
    };
    return job;
}

void TCfgTablePageModel::ShowReadRows(const TMibRows& rows) {
    QList<QStringList> texts;
    for (const TMibArray& row : rows)
        texts.append(RowFromMibs(row));
    // Keeps how many rows the device gave.
    m_loadedRows = static_cast<int>(texts.size());
    SetRows(texts);
}

TMibRows TCfgTablePageModel::BuildWriteRows() const {
    TMibRows rows;
    for (const QStringList& texts : m_rows) {
        // Each row starts from a copy of the column variables; RowToMibs may throw.
        TMibArray row = m_columns;
        RowToMibs(texts, row);
        rows.append(row);
    }
    return rows;
}

TCfgPageJob TCfgTablePageModel::TableStoreJob(bool withRows, const TWriteFields& writeFields,
                                              const std::function<void()>& finish) {
    if (!Modified())
        return {};
    // Every row is checked (Check) before any request.
    auto write = std::make_shared<TMibArray>(BuildWriteArray());
    auto rows = std::make_shared<TMibRows>(withRows ? BuildWriteRows() : TMibRows());
    const bool panel = m_panelRows >= 0 && rows->size() > m_panelRows;
    // Progress counts groups of five rows: 12 rows give a maximum of 2.
    const int groups = static_cast<int>(rows->size()) / 5;
    TCfgPageJob job;
    job.Requests = [write, rows, writeFields, address = HostInfo().Address](
                       TOidManager& manager, const TProgressCallback& step) {
        // The table goes before the plain fields; writeFields, when given, replaces the single
        // SetMibs.
        if (!rows->isEmpty())
            manager.SetTable(address, *rows, step);
        if (writeFields)
            writeFields(manager, address, *write);
        else if (!write->isEmpty())
            manager.SetMibs(address, *write);
    };
    job.Step = [this, panel, groups](int group) {
        TransferStep(group, panel, m_panelStoreText, groups);
    };
    job.Finish = [this, finish] {
        // A finish callback replaces AfterStore, so Modified is cleared only if that callback does
        // it.
        if (finish)
            finish();
        else
            AfterStore();
    };
    job.Cleanup = [this] {
        if (m_panel.Visible)
            HidePanel();
    };
    return job;
}

TCfgPageJob TCfgTablePageModel::LoadJob() {
    return TableLoadJob();
}

TCfgPageJob TCfgTablePageModel::StoreJob() {
    return TableStoreJob(true);
}

void TCfgTablePageModel::CheckPage() const {
    for (int i = 0; i < RowCount(); ++i) {
        TMibArray row = m_columns;
        try {
            // Each row is converted only to find errors: a bad value in the second row gives "Row
            // 2: " followed by the row's own message.
            RowToMibs(m_rows[i], row);
        } catch (const EError& error) {
            throw EInvalidParameter(QStringLiteral("Row %1: %2").arg(i + 1).arg(error.Message()));
        }
    }
}

void TCfgTablePageModel::ExportToFile(TProfileFile& file) const {
    TCfgPageModel::ExportToFile(file);
    ExportHead(file);
    // At most ExportRowCount rows are written; each cell goes through FoldFieldText and the cells
    // are joined by tabs.
    const int count = std::min(ExportRowCount(), RowCount());
    for (int i = 0; i < count; ++i) {
        QStringList parts;
        for (const QString& text : m_rows[i])
            parts.append(FoldFieldText(text));
        file.WriteString(RowSection(), RowKey(i), parts.join(u'\t'));
    }
}

bool TCfgTablePageModel::ImportFromFile(const TProfileFile& file) {
    // Without the page's section nothing changes and the import reports false.
    if (!file.SectionExists(Section()))
        return false;
    QList<QStringList> rows;
    const int count = ImportRowCount(file);
    for (int i = 0; i < count; ++i) {
        const QString value = file.ReadString(RowSection(), RowKey(i), ImportRowDefault());
        // With SkipEmptyRowKeys an empty value adds no row; otherwise it becomes a row that
        // SetRows pads with empty texts.
        if (value.isEmpty() && SkipEmptyRowKeys())
            continue;
        QStringList parts;
        SplitText(parts, value, QStringLiteral("\t"));
        rows.append(parts);
    }
    // The plain fields (and Modified, FieldsChanged) through the generic path.
    TCfgPageModel::ImportFromFile(file);
    // The rows are set only after the base import, so if it throws EConvertError they stay as they
    // were.
    SetRows(rows);
    return true;
}

TCfgPageModel::TSnapshot TCfgTablePageModel::Snapshot() const {
    TSnapshot snapshot = TCfgPageModel::Snapshot();
    snapshot.Rows = m_rows;
    return snapshot;
}

void TCfgTablePageModel::Restore(const TSnapshot& snapshot) {
    // The rows go back before the base restore, and RowsChanged follows so views refresh them.
    m_rows = snapshot.Rows;
    TCfgPageModel::Restore(snapshot);
    emit RowsChanged();
}
