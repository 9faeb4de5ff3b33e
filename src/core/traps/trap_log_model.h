#pragma once
// The table behind the trap view: one row per trap line, columns Time, Source and Event.
// It shows either the program's trap log (live: a new trap is one inserted row, no rebuild)
// or the lines of an opened log file. Sorting by a column reorders the rows until the log
// changes; then the rows are the whole log in log order again.

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>
#include <vector>

class TTrapLog;

class TTrapLogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { colTime = 0, colSource = 1, colEvent = 2, ColumnCount = 3 };

    explicit TTrapLogModel(TTrapLog* log = nullptr, QObject* parent = nullptr);

    // Follows `log`: shows its lines and every line added to it later.
    void SetLog(TTrapLog* log);
    // Shows the log's lines in log order (after an opened file or a sort).
    void ShowLog();
    // Shows these lines (an opened file) until the log changes or ShowLog is called.
    void ShowTrapLines(const QStringList& lines);
    bool ShowingLog() const { return m_showingLog; }
    bool Sorted() const { return !m_order.empty(); }

    // The row's raw line and the row as one line of three TAB-separated fields (the form a
    // saved log file takes).
    QString RawLine(int row) const;
    QString RowLine(int row) const;
    // Every row as RowLine, in the order shown.
    QStringList RowLines() const;
    // Field `column` of a trap line: fields are separated by TAB, missing ones are empty,
    // fields after the third are ignored.
    static QString Field(const QString& line, int column);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    // Byte-wise, case-sensitive comparison of the column's texts; equal rows keep their order.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    void OnLineAppended(int index);
    void OnLinesReset();
    const QStringList& Source() const;
    int SourceRow(int row) const;
    int LogCount() const;

    QPointer<TTrapLog> m_log;
    bool m_showingLog = true;
    int m_logRows = 0; // log lines announced as rows
    QStringList m_fileLines;
    std::vector<int> m_order; // row -> source index while sorted; empty in source order
};
