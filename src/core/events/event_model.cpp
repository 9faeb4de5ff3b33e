/*
 * Keeps the events in a deque, oldest first, and finds a row by id through m_sequence: each id
 * holds a sequence number, and its position is that number minus m_frontSequence, so adding older
 * rows at the front or trimming the oldest never renumbers the map. Add, Collapse and Acknowledge
 * only gather what changed and start a zero-interval timer; FlushChanges then announces the
 * pending tail as one insertion, trims past m_maxRows, sends merged dataChanged ranges and emits
 * CountsChanged at most once. m_shown splits the rows views know from those still pending.
 */
#include "core/events/event_model.h"

#include <QDateTime>
#include <algorithm>

// A zero interval fires once control returns to the event loop, so every Add made in the same turn
// shares one flush.
TEventModel::TEventModel(QObject* parent) : QAbstractTableModel(parent) {
    m_flush.setSingleShot(true);
    m_flush.setInterval(0);
    connect(&m_flush, &QTimer::timeout, this, &TEventModel::FlushChanges);
}

QStringList TEventModel::ColumnCaptions() {
    return {QStringLiteral("Time"),  QStringLiteral("Severity"),    QStringLiteral("Host"),
            QStringLiteral("Name"),  QStringLiteral("Kind"),        QStringLiteral("Text"),
            QStringLiteral("Count"), QStringLiteral("Acknowledged")};
}

int TEventModel::rowCount(const QModelIndex& parent) const {
    // Rows added since the last flush are in m_rows but stay out of the count until FlushChanges
    // announces their insertion.
    return parent.isValid() ? 0 : m_shown;
}

int TEventModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colColumnCount;
}

QString TEventModel::DisplayTime(qint64 ms) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString TEventModel::ColumnText(const TEventRecord& record, int column) {
    switch (column) {
    case colTime:
        return DisplayTime(record.Time);
    case colSeverity:
        return SeverityCaption(record.Severity);
    case colHost:
        return record.Host;
    case colName:
        return record.Name;
    case colKind:
        return EventKindCaption(record.Kind);
    case colText:
        return record.Text;
    case colCount:
        return QString::number(record.Count);
    case colAcknowledged:
        return record.Acknowledged ? QStringLiteral("Yes") : QString();
    default:
        return {};
    }
}

QVariant TEventModel::data(const QModelIndex& index, int role) const {
    // checkIndex bounds the row by rowCount, that is m_shown, so At never reaches a row the views
    // have not been told about.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TEventRecord& record = At(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return ColumnText(record, index.column());
    case Qt::ToolTipRole:
        return index.column() == colText ? QVariant(record.Text) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == colCount ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter))
                                          : QVariant();
    case SeverityRole:
        return static_cast<int>(record.Severity);
    case IdRole:
        return QVariant::fromValue(record.Id);
    case AcknowledgedRole:
        return record.Acknowledged;
    case HostRole:
        return record.Host;
    case TimeRole:
        return QVariant::fromValue(record.Time);
    case SortRole:
        // Numeric columns give numbers, so a count of 10 sorts after 9 rather than before it as
        // text would.
        switch (index.column()) {
        case colTime:
            return QVariant::fromValue(record.Id); // ids grow with time; equal times keep order
        case colSeverity:
            return static_cast<int>(record.Severity);
        case colCount:
            return record.Count;
        case colAcknowledged:
            return record.Acknowledged ? 1 : 0;
        default:
            return ColumnText(record, index.column());
        }
    default:
        return {};
    }
}

QVariant TEventModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < colColumnCount)
        return ColumnCaptions().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TEventModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

void TEventModel::SetMaxRows(int rows) {
    m_maxRows = std::max(1, rows);
    ScheduleFlush();
}

// Example: three Adds get sequences 0, 1, 2; after Trim drops one, m_frontSequence is 1 and
// sequence 2 sits at position 1; after AddOlder of two rows it is -1 and that row at position 3.
int TEventModel::Position(quint64 id) const {
    const auto it = m_sequence.constFind(id);
    if (it == m_sequence.constEnd())
        return -1;
    return static_cast<int>(it.value() - m_frontSequence);
}

const TEventRecord* TEventModel::Find(quint64 id) const {
    const int position = Position(id);
    return position < 0 ? nullptr : &m_rows[static_cast<size_t>(position)];
}

int TEventModel::RowOf(quint64 id) const {
    const int position = Position(id);
    // A pending row gives -1 here though Find returns it.
    return position >= 0 && position < m_shown ? position : -1;
}

// sign is +1 when a row arrives and -1 when it is acknowledged or trimmed; since acknowledged rows
// return early, callers untally before setting Acknowledged.
void TEventModel::Tally(const TEventRecord& record, int sign) {
    // A muted host's events (maintenance, or the station's own upgrade or store and the
    // restart after it) are kept in the view but are no alerts: a rollout of a thousand
    // devices must not leave a thousand of them. Muted is set once, when the row is raised.
    if (record.Acknowledged || record.Muted || record.Severity == TEventSeverity::Information)
        return;
    m_unackAlerts += sign;
    if (record.Severity == TEventSeverity::Critical)
        m_unackCriticals += sign;
    m_countsChanged = true;
}

void TEventModel::Add(const TEventRecord& record) {
    // A repeated id is dropped, so it never counts twice. The row is not trimmed here; Count may
    // pass m_maxRows until the flush.
    if (m_sequence.contains(record.Id))
        return;
    m_rows.push_back(record);
    m_sequence.insert(record.Id, m_backSequence++);
    Tally(record, +1);
    ScheduleFlush();
}

void TEventModel::AddOlder(const std::vector<TEventRecord>& records) {
    std::vector<const TEventRecord*> fresh;
    fresh.reserve(records.size());
    for (const TEventRecord& record : records)
        if (!m_sequence.contains(record.Id))
            fresh.push_back(&record);
    if (fresh.empty())
        return;
    // The flush makes m_shown equal Count and runs the trim first, so an insertion at row 0
    // matches what views know and the room is measured against rows that stay.
    FlushChanges();
    // Only as many as fit: the newest of them.
    const size_t room = static_cast<size_t>(std::max(0, m_maxRows - Count()));
    // Example: m_maxRows 100, 97 rows and 5 fresh records give room 3, and the last three records
    // are kept.
    const size_t take = std::min(room, fresh.size());
    if (take == 0)
        return;
    beginInsertRows(QModelIndex(), 0, static_cast<int>(take) - 1);
    // Taking records from the last and pushing each to the front keeps their given order: c, d, e
    // become e, then d e, then c d e, each a sequence number below the next.
    for (size_t i = 0; i < take; ++i) {
        const TEventRecord& record = *fresh[fresh.size() - 1 - i];
        m_rows.push_front(record);
        m_sequence.insert(record.Id, --m_frontSequence);
        Tally(record, +1);
    }
    m_shown += static_cast<int>(take);
    endInsertRows();
    if (m_countsChanged) {
        m_countsChanged = false;
        emit CountsChanged();
    }
}

void TEventModel::Changed(quint64 id) {
    m_changed.push_back(id);
    ScheduleFlush();
}

void TEventModel::Collapse(quint64 id, int count, qint64 lastTime, const QString& text) {
    // A pending row is updated but not queued, since its insertion announces it whole.
    const int position = Position(id);
    if (position < 0)
        return;
    TEventRecord& record = m_rows[static_cast<size_t>(position)];
    record.Count = count;
    record.LastTime = lastTime;
    record.Text = text;
    if (position < m_shown)
        Changed(id);
}

// Unknown or trimmed ids and rows already acknowledged are skipped, so an id given twice changes
// once.
QList<quint64> TEventModel::Acknowledge(const QList<quint64>& ids) {
    QList<quint64> changed;
    for (quint64 id : ids) {
        const int position = Position(id);
        if (position < 0)
            continue;
        TEventRecord& record = m_rows[static_cast<size_t>(position)];
        if (record.Acknowledged)
            continue;
        Tally(record, -1);
        record.Acknowledged = true;
        changed << id;
        if (position < m_shown)
            Changed(id);
    }
    // A pending row queues no change, so the flush is scheduled here for the counts signal.
    if (m_countsChanged)
        ScheduleFlush();
    return changed;
}

int TEventModel::AcknowledgeThrough(quint64 throughId) {
    int changed = 0;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        TEventRecord& record = m_rows[i];
        if (record.Id > throughId || record.Acknowledged)
            continue;
        Tally(record, -1);
        record.Acknowledged = true;
        ++changed;
    }
    // One dataChanged over every shown row instead of one per row; the flush first makes pending
    // rows shown and trims, so the range covers them and stays valid.
    if (changed > 0 && m_shown > 0) {
        FlushChanges();
        emit dataChanged(index(0, 0), index(m_shown - 1, colColumnCount - 1));
    }
    if (m_countsChanged)
        ScheduleFlush();
    return changed;
}

void TEventModel::ScheduleFlush() {
    if (!m_flush.isActive())
        m_flush.start();
}

void TEventModel::Trim() {
    const int excess = Count() - m_maxRows;
    if (excess <= 0)
        return;
    // The oldest go; those not yet shown are never announced.
    const int shownGoing = std::min(excess, m_shown);
    if (shownGoing > 0)
        beginRemoveRows(QModelIndex(), 0, shownGoing - 1);
    // Each removed row is untallied and leaves the map, and m_frontSequence rises by one, so the
    // rows that stay keep their place in the map's terms. Example: m_maxRows 100 and 103 rows
    // remove the first 3.
    for (int i = 0; i < excess; ++i) {
        Tally(m_rows.front(), -1);
        m_sequence.remove(m_rows.front().Id);
        m_rows.pop_front();
        ++m_frontSequence;
    }
    m_shown -= shownGoing;
    if (shownGoing > 0)
        endRemoveRows();
}

void TEventModel::FlushChanges() {
    m_flush.stop();
    // Insertion is announced before the trim, so views see the new rows arrive and then the oldest
    // leave.
    if (m_shown < Count()) {
        beginInsertRows(QModelIndex(), m_shown, Count() - 1);
        m_shown = Count();
        endInsertRows();
    }
    Trim();
    if (!m_changed.empty()) {
        std::vector<int> positions;
        positions.reserve(m_changed.size());
        // Ids resolve after the trim: a trimmed or pending id gives -1 and is dropped.
        // std::exchange empties the queue for the next turn.
        for (quint64 id : std::exchange(m_changed, {})) {
            const int row = RowOf(id);
            if (row >= 0)
                positions.push_back(row);
        }
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
        // Rows close to each other as one range, rows far apart each on their own.
        constexpr int kMergeGap = 16;
        int first = -1;
        int last = -1;
        const auto report = [&] {
            if (first >= 0)
                emit dataChanged(index(first, 0), index(last, colColumnCount - 1));
        };
        // Example: rows 3, 10 and 40 give two signals: 3 to 10, since 10 is within 16 of 3, and 40
        // alone, being more than 16 past 10.
        for (int position : positions) {
            if (first >= 0 && position <= last + kMergeGap) {
                last = position;
                continue;
            }
            report();
            first = last = position;
        }
        report();
    }
    if (m_countsChanged) {
        m_countsChanged = false;
        emit CountsChanged();
    }
}
