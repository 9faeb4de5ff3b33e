/*
 * Presents trap lines as a three-column Qt table model, taking them either from a TTrapLog or from
 * a list handed to ShowTrapLines. Source() picks that list, and SourceRow() maps a shown row to a
 * list index through m_order, which is empty unless sort() has run. In log mode, rows are only the
 * lines already announced through the model's insert or reset calls (m_logRows). The log's
 * lineAppended and linesReset signals keep that count in step. Each cell is cut out of its line by
 * Field() at the time it is read.
 */
#include "core/traps/trap_log_model.h"

#include "core/common/list_compare.h"
#include "core/traps/trap_log.h"

#include <algorithm>
#include <numeric>

namespace {
// Lets Source() return a reference even when no log is set.
const QStringList kNoLines;
}

TTrapLogModel::TTrapLogModel(TTrapLog* log, QObject* parent) : QAbstractTableModel(parent) {
    SetLog(log);
}

void TTrapLogModel::SetLog(TTrapLog* log) {
    if (m_log)
        disconnect(m_log, nullptr, this, nullptr);
    // The reset must wrap the switch so that views never see rows of the old log counted against
    // the new one.
    beginResetModel();
    m_log = log;
    m_showingLog = true;
    m_fileLines.clear();
    m_order.clear();
    m_logRows = LogCount();
    endResetModel();
    if (m_log) {
        connect(m_log, &TTrapLog::lineAppended, this, &TTrapLogModel::OnLineAppended);
        connect(m_log, &TTrapLog::linesReset, this, &TTrapLogModel::OnLinesReset);
        // When the log object is destroyed, the model falls back to an empty log instead of
        // keeping a dangling source.
        connect(m_log, &QObject::destroyed, this, [this] { SetLog(nullptr); });
    }
}

void TTrapLogModel::ShowLog() {
    beginResetModel();
    m_showingLog = true;
    m_fileLines.clear();
    m_order.clear();
    m_logRows = LogCount();
    endResetModel();
}

void TTrapLogModel::ShowTrapLines(const QStringList& lines) {
    beginResetModel();
    m_showingLog = false;
    m_fileLines = lines;
    m_order.clear();
    endResetModel();
}

void TTrapLogModel::OnLineAppended(int index) {
    if (!m_showingLog || !m_order.empty()) {
        ShowLog(); // the view shows the whole log in log order after each trap
        return;
    }
    // The log already holds the line; the rows announced so far are the lines before it.
    if (index < m_logRows)
        return;
    // Inserts every line from the first unannounced one up to `index`: with m_logRows 5 and index
    // 7, rows 5 to 7 appear at once.
    beginInsertRows(QModelIndex(), m_logRows, index);
    m_logRows = index + 1;
    endInsertRows();
}

// An opened file stays on screen when the log is reloaded; only log mode is rebuilt, and any sort
// is dropped.
void TTrapLogModel::OnLinesReset() {
    if (m_showingLog) {
        beginResetModel();
        m_order.clear();
        m_logRows = LogCount();
        endResetModel();
    }
}

const QStringList& TTrapLogModel::Source() const {
    if (!m_showingLog)
        return m_fileLines;
    return m_log ? m_log->Lines() : kNoLines;
}

int TTrapLogModel::LogCount() const {
    return m_log ? m_log->Count() : 0;
}

int TTrapLogModel::SourceRow(int row) const {
    // `row` must already be in range; callers check it through rowCount() or checkIndex().
    return m_order.empty() ? row : m_order[static_cast<size_t>(row)];
}

// Skips `column` TABs and returns the text up to the next TAB or the end of the line. For
// "t\ts\te\tx" and column 2, start ends at 4 and the result is "e". Column 1 of "t" gives "",
// because no TAB is found.
QString TTrapLogModel::Field(const QString& line, int column) {
    qsizetype start = 0;
    for (int i = 0; i < column; ++i) {
        const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
        if (tab < 0)
            return {};
        start = tab + 1;
    }
    const qsizetype end = line.indexOf(QLatin1Char('\t'), start);
    return line.mid(start, end < 0 ? -1 : end - start);
}

QString TTrapLogModel::RawLine(int row) const {
    if (row < 0 || row >= rowCount())
        return {};
    return Source().at(SourceRow(row));
}

QString TTrapLogModel::RowLine(int row) const {
    const QString line = RawLine(row);
    // Rebuilds the line from exactly three fields, so lines with extra fields are cut and lines
    // with missing fields are padded with empty fields.
    return Field(line, colTime) + QLatin1Char('\t') + Field(line, colSource) + QLatin1Char('\t') +
           Field(line, colEvent);
}

QStringList TTrapLogModel::RowLines() const {
    QStringList lines;
    const int rows = rowCount();
    lines.reserve(rows);
    for (int row = 0; row < rows; ++row)
        lines << RowLine(row);
    return lines;
}

int TTrapLogModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid())
        return 0;
    // In log mode only the lines announced so far are rows (the log grows before it tells).
    if (!m_order.empty())
        return static_cast<int>(m_order.size());
    return m_showingLog ? m_logRows : static_cast<int>(m_fileLines.size());
}

int TTrapLogModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTrapLogModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    // Display and tooltip both show the full field text.
    return Field(Source().at(SourceRow(index.row())), index.column());
}

QVariant TTrapLogModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case colTime:
        return QStringLiteral("Time");
    case colSource:
        return QStringLiteral("Source");
    case colEvent:
        return QStringLiteral("Event");
    default:
        return {};
    }
}

void TTrapLogModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= ColumnCount)
        return;
    // Keys are taken per source index, and `rows` is sorted as a list of source indices, so the
    // result is the new row-to-source map. Sorting again always starts from source order.
    const QStringList& source = Source();
    std::vector<int> rows(static_cast<size_t>(rowCount()));
    std::iota(rows.begin(), rows.end(), 0);
    std::vector<QString> keys(rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
        keys[i] = Field(source.at(static_cast<qsizetype>(i)), column);
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) {
        const int c = CompareListTexts(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]);
        return order == Qt::AscendingOrder ? c < 0 : c > 0;
    });
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> sourceOfPersistent;
    sourceOfPersistent.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        sourceOfPersistent.push_back(SourceRow(index.row()));
    m_order = std::move(rows);
    QModelIndexList after;
    after.reserve(before.size());
    if (!before.isEmpty()) {
        // Inverts the new order so each persistent index can follow its line. With m_order
        // {2,0,1}, rowOfSource is {1,2,0}, and an index on old source row 0 moves to row 1.
        std::vector<int> rowOfSource(m_order.size());
        for (size_t row = 0; row < m_order.size(); ++row)
            rowOfSource[static_cast<size_t>(m_order[row])] = static_cast<int>(row);
        for (qsizetype i = 0; i < before.size(); ++i)
            after << index(
                rowOfSource[static_cast<size_t>(sourceOfPersistent[static_cast<size_t>(i)])],
                before[i].column());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
