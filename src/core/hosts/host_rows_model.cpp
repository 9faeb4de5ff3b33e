/*
 * Keeps the hosts view's rows as a Qt table model: the list owns the rows through unique pointers,
 * and three hashes map record to row, caption to number of rows, and row to position. Append, Take
 * and SetCaption keep the hashes in step with the list. Take only marks positions from the removed
 * row on as stale, and IndexOf rebuilds them when it meets one. RowChanged queues positions for a
 * zero-interval timer to report as merged ranges.
 */
#include "core/hosts/host_rows_model.h"

#include "core/common/list_compare.h"

#include <algorithm>

THostRowsModel::THostRowsModel(QObject* parent) : QAbstractTableModel(parent) {
    // With interval 0 the single-shot timer fires once control is back in the event loop, so all
    // RowChanged calls of one pass end in one FlushChanges.
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &THostRowsModel::FlushChanges);
}

THostRowsModel::~THostRowsModel() = default;

QStringList THostRowsModel::ColumnCaptions() {
    return {QStringLiteral("IP Address"),  QStringLiteral("Name"),   QStringLiteral("Type"),
            QStringLiteral("MAC Address"), QStringLiteral("Uptime"), QStringLiteral("Loading"),
            QStringLiteral("Status")};
}

int THostRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int THostRowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

// Column 0 is the caption and column c from 1 to 6 is SubItems[c-1], so colMac (3) reads
// SubItems[2], which is siMac; any other column gives an empty text.
QString THostRowsModel::ColumnText(const THostRow& row, int column) {
    if (column == colAddress)
        return row.Caption;
    if (column > colAddress && column < colCount)
        return row.SubItems[static_cast<size_t>(column - 1)];
    return {};
}

QVariant THostRowsModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const THostRow& row = *Row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ColumnText(row, index.column());
    case ImageRole:
        // Only the address column carries the image, while the greyed mark answers in every column
        // so the whole row is drawn greyed.
        return index.column() == colAddress ? QVariant(row.ImageIndex) : QVariant();
    case CutRole:
        return row.Cut;
    default:
        return {};
    }
}

QVariant THostRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < colCount)
        return ColumnCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags THostRowsModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

// Rebuilds every position in one pass and marks them all right again; it is const because IndexOf
// calls it.
void THostRowsModel::Reindex() const {
    m_positions.clear();
    m_positions.reserve(static_cast<qsizetype>(m_rows.size()));
    for (size_t i = 0; i < m_rows.size(); ++i)
        m_positions.insert(m_rows[i].get(), static_cast<int>(i));
    m_validBelow = kAllValid;
}

int THostRowsModel::IndexOf(const THostRow* row) const {
    // A position below the first removed row still holds (removing many rows from the last
    // to the first needs no new index).
    const auto known = m_positions.constFind(row);
    if (m_validBelow == kAllValid)
        return known == m_positions.constEnd() ? -1 : known.value();
    // Example: with ten rows, taking row 7 sets m_validBelow to 7; row 3 still comes from the
    // hash, but the row that was at 8 has a stored 8, not below 7, so everything is rebuilt and it
    // is found at 7.
    if (known != m_positions.constEnd() && known.value() < m_validBelow)
        return known.value();
    Reindex();
    return m_positions.value(row, -1);
}

THostRow* THostRowsModel::RowOfDevice(const TDeviceInfo* device) const {
    return m_byDevice.value(device, nullptr);
}

THostRow* THostRowsModel::FindRow(const QString& address) const {
    // A miss costs one hash lookup; a hit still walks the list so that the first matching row in
    // list order is returned.
    if (!HostExists(address))
        return nullptr;
    for (const auto& row : m_rows)
        if (row->Caption == address)
            return row.get();
    return nullptr;
}

THostRow* THostRowsModel::Append(std::unique_ptr<THostRow> row) {
    std::vector<std::unique_ptr<THostRow>> rows;
    rows.push_back(std::move(row));
    return Append(std::move(rows)).front();
}

std::vector<THostRow*> THostRowsModel::Append(std::vector<std::unique_ptr<THostRow>> rows) {
    std::vector<THostRow*> added;
    if (rows.empty())
        return added;
    added.reserve(rows.size());
    const int first = Count();
    // All new rows are announced as one range: five rows plus two new ones give first 5 and last
    // 6.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    for (std::unique_ptr<THostRow>& row : rows) {
        THostRow* raw = row.get();
        raw->HostInfo.Kind = 2;
        raw->HostInfo.Host = raw->Caption;
        raw->HostInfo.Device = &raw->Device;
        // Read before push_back, Count is the position this row gets, so the position hash stays
        // complete without a rebuild.
        const int position = Count();
        m_rows.push_back(std::move(row));
        m_byDevice.insert(&raw->Device, raw);
        m_captions[raw->Caption] += 1;
        m_positions.insert(raw, position);
        added.push_back(raw);
    }
    endInsertRows();
    return added;
}

std::unique_ptr<THostRow> THostRowsModel::Take(THostRow* row) {
    const int position = IndexOf(row);
    if (position < 0)
        return nullptr;
    // Queued changes are positions, so they are reported while they still name the rows they were
    // queued for, before the later rows shift up.
    FlushChanges();
    beginRemoveRows(QModelIndex(), position, position);
    std::unique_ptr<THostRow> taken = std::move(m_rows[static_cast<size_t>(position)]);
    m_rows.erase(m_rows.begin() + position);
    m_byDevice.remove(&taken->Device);
    if (--m_captions[taken->Caption] <= 0)
        m_captions.remove(taken->Caption);
    // The rows after it move up; those before it keep their positions.
    m_positions.remove(taken.get());
    // Taking the last row moves nothing, so removing rows from the end never forces a rebuild.
    if (position < Count())
        m_validBelow = std::min(m_validBelow, position);
    endRemoveRows();
    return taken;
}

void THostRowsModel::SetCaption(THostRow* row, const QString& address) {
    // The caption count moves from the old text to the new one; positions and the record hash do
    // not depend on the caption.
    if (--m_captions[row->Caption] <= 0)
        m_captions.remove(row->Caption);
    row->Caption = address;
    row->HostInfo.Host = address;
    row->Device.Address = address;
    m_captions[address] += 1;
    RowChanged(row);
}

void THostRowsModel::RowChanged(const THostRow* row) {
    const int position = IndexOf(row);
    if (position < 0)
        return;
    // Positions are queued rather than rows, and the same position may be queued many times;
    // FlushChanges sorts and merges them.
    m_changed.push_back(position);
    if (!m_flush.isActive())
        m_flush.start();
}

void THostRowsModel::FlushChanges() {
    m_flush.stop();
    if (m_changed.empty())
        return;
    std::vector<int> changed = std::exchange(m_changed, {});
    std::sort(changed.begin(), changed.end());
    const int last = Count() - 1;
    int first = -1;
    int end = -1;
    const auto report = [&] {
        // Each range is clipped to the last row, and one that starts past it is dropped.
        if (first >= 0 && first <= std::min(end, last))
            emit dataChanged(index(first, 0), index(std::min(end, last), colCount - 1));
    };
    for (int position : changed) {
        // Example with kMergeGap 16 and queued {3, 3, 10, 40}: 3 opens a range, the second 3 and
        // 10 lie within 16 of its end and extend it to 10, 40 does not, so 3..10 and 40..40 are
        // reported.
        if (first >= 0 && position <= end + kMergeGap) {
            end = std::max(end, position);
            continue;
        }
        report();
        first = end = position;
    }
    report();
}

void THostRowsModel::SortByColumn(int column) {
    if (column < 0 || column >= colCount)
        return;
    FlushChanges();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The row behind each persistent index is noted before the sort, so afterwards the index can
    // follow that row.
    const QModelIndexList before = persistentIndexList();
    std::vector<THostRow*> movedRows;
    movedRows.reserve(static_cast<size_t>(before.size()));
    for (const QModelIndex& index : before)
        movedRows.push_back(Row(index.row()));

    std::vector<std::pair<QString, size_t>> keys;
    keys.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        keys.emplace_back(ColumnText(*m_rows[i], column), i);
    // The sort is stable, so rows with equal texts keep their old order; the key carries the old
    // position so each row is moved once.
    std::stable_sort(keys.begin(), keys.end(), [](const auto& x, const auto& y) {
        return CompareListTexts(x.first, y.first) < 0;
    });
    std::vector<std::unique_ptr<THostRow>> sorted;
    sorted.reserve(m_rows.size());
    for (const auto& key : keys)
        sorted.push_back(std::move(m_rows[key.second]));
    m_rows = std::move(sorted);
    Reindex();

    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after << index(IndexOf(movedRows[static_cast<size_t>(i)]), before[i].column());
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
