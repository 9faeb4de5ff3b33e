/*
 * Filters and sorts the event model for the view. Each setter stores its criterion and reruns only
 * the row filter when the value changed. filterAcceptsRow then checks a row against severity,
 * acknowledgement, host and text in turn, and rejects it at the first test it fails.
 */
#include "core/events/event_filter_model.h"

#include "core/events/event_model.h"

TEventFilterModel::TEventFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {
    setSortRole(TEventModel::SortRole);
    setDynamicSortFilter(true);
}

void TEventFilterModel::SetMinimumSeverity(TEventSeverity severity) {
    if (m_minimum == severity)
        return;
    m_minimum = severity;
    invalidateRowsFilter();
}

void TEventFilterModel::SetHostFilter(const QString& text) {
    // Compared after trimming, so typing only a space does not refilter.
    if (m_host == text.trimmed())
        return;
    m_host = text.trimmed();
    invalidateRowsFilter();
}

void TEventFilterModel::SetTextFilter(const QString& text) {
    if (m_text == text.trimmed())
        return;
    m_text = text.trimmed();
    invalidateRowsFilter();
}

void TEventFilterModel::SetUnacknowledgedOnly(bool only) {
    if (m_unacknowledgedOnly == only)
        return;
    m_unacknowledgedOnly = only;
    invalidateRowsFilter();
}

bool TEventFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    const auto* model = qobject_cast<const TEventModel*>(sourceModel());
    // Any other source model, or a child index, passes unfiltered.
    if (!model || sourceParent.isValid())
        return true;
    const TEventRecord& record = model->At(sourceRow);
    // Severities compare by their numeric order, so a minimum of Warning keeps Warning and
    // Critical rows.
    if (record.Severity < m_minimum)
        return false;
    if (m_unacknowledgedOnly && record.Acknowledged)
        return false;
    if (!m_host.isEmpty() && !record.Host.contains(m_host, Qt::CaseInsensitive) &&
        !record.Name.contains(m_host, Qt::CaseInsensitive))
        return false;
    if (!m_text.isEmpty() && !record.Text.contains(m_text, Qt::CaseInsensitive) &&
        !EventKindCaption(record.Kind).contains(m_text, Qt::CaseInsensitive))
        return false;
    return true;
}
