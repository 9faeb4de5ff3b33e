#pragma once
// What the Events view shows of the model: the rows of at least a severity whose host (address
// or name) and text contain what the operator typed (any letter case), sorted by any column
// (numbers as numbers, times in the order the events came).

#include "core/events/event_kind.h"

#include <QSortFilterProxyModel>

class TEventFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TEventFilterModel(QObject* parent = nullptr);

    void SetMinimumSeverity(TEventSeverity severity);
    TEventSeverity MinimumSeverity() const { return m_minimum; }
    void SetHostFilter(const QString& text);
    void SetTextFilter(const QString& text);
    // Only rows not yet acknowledged.
    void SetUnacknowledgedOnly(bool only);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TEventSeverity m_minimum = TEventSeverity::Information;
    QString m_host;
    QString m_text;
    bool m_unacknowledgedOnly = false;
};
