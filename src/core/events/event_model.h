#pragma once
// The events as a table model (the Events view shows it through a filter): one row per event,
// oldest first, at most MaxRows (the oldest go first). Rows are found by id in constant time.
// New rows and changed rows are gathered and reported once per turn of the event loop, so a
// storm of events is one insertion and one repaint per turn, however many arrive.

#include "core/events/event_record.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QTimer>
#include <deque>
#include <vector>

class TEventModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column : int {
        colTime = 0,
        colSeverity,
        colHost,
        colName,
        colKind,
        colText,
        colCount,
        colAcknowledged,
        colColumnCount,
    };
    enum Role : int {
        SeverityRole = Qt::UserRole + 1, // int: TEventSeverity
        IdRole,                          // quint64
        SortRole,                        // the column's value to sort by (numbers as numbers)
        AcknowledgedRole,                // bool
        HostRole,                        // the host address
        TimeRole,                        // qint64 ms since the epoch
    };
    static constexpr int kDefaultMaxRows = 100000;

    explicit TEventModel(QObject* parent = nullptr);

    static QStringList ColumnCaptions();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetMaxRows(int rows);
    int MaxRows() const { return m_maxRows; }

    // Every row, also those not yet reported to the views.
    int Count() const { return static_cast<int>(m_rows.size()); }
    const TEventRecord& At(int position) const { return m_rows[static_cast<size_t>(position)]; }
    // The row of an id; nullptr when there is none (never was, or trimmed).
    const TEventRecord* Find(quint64 id) const;
    // Position among the rows the views know, -1 when not (yet) among them.
    int RowOf(quint64 id) const;

    // A new row at the end (ids grow with time). Reported with the next flush.
    void Add(const TEventRecord& record);
    // Older rows (the log read at start), put before every row there is; rows whose id is
    // already present are left out. Reported at once, in one insertion.
    void AddOlder(const std::vector<TEventRecord>& records);
    // The row's count, latest time and text changed (a collapsed occurrence).
    void Collapse(quint64 id, int count, qint64 lastTime, const QString& text);
    // Marks rows acknowledged; returns the ids that were not acknowledged before.
    QList<quint64> Acknowledge(const QList<quint64>& ids);
    // Every row with an id up to `throughId`; returns how many changed.
    int AcknowledgeThrough(quint64 throughId);
    quint64 LastId() const { return m_rows.empty() ? 0 : m_rows.back().Id; }

    // Unacknowledged rows of severity warning or critical, and of critical alone; rows raised
    // while their host was muted are not counted.
    int UnacknowledgedAlerts() const { return m_unackAlerts; }
    int UnacknowledgedCriticals() const { return m_unackCriticals; }

    // Reports what was gathered now (normally the event loop does it).
    void FlushChanges();

    static QString DisplayTime(qint64 ms);
    static QString ColumnText(const TEventRecord& record, int column);

signals:
    // The unacknowledged counts changed (once per flush at most).
    void CountsChanged();

private:
    void Tally(const TEventRecord& record, int sign);
    int Position(quint64 id) const; // in m_rows, -1 when none
    void Changed(quint64 id);
    void ScheduleFlush();
    void Trim();

    std::deque<TEventRecord> m_rows;
    // id -> sequence number; position = sequence - m_frontSequence.
    QHash<quint64, qint64> m_sequence;
    qint64 m_frontSequence = 0;
    qint64 m_backSequence = 0;
    int m_shown = 0; // rows reported to the views: the first m_shown of m_rows
    std::vector<quint64> m_changed;
    int m_maxRows = kDefaultMaxRows;
    int m_unackAlerts = 0;
    int m_unackCriticals = 0;
    bool m_countsChanged = false;
    QTimer m_flush;
};
