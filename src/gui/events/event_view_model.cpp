/*
 * Changes three roles on top of the source rows: the severity icon, grey text for acknowledged
 * rows and a bold font for unacknowledged criticals. Every other role passes through unchanged.
 */
#include "gui/events/event_view_model.h"

#include "core/events/event_model.h"
#include "gui/events/event_images.h"

#include <QBrush>
#include <QFont>
#include <QPalette>

QVariant TEventViewModel::data(const QModelIndex& index, int role) const {
    switch (role) {
    case Qt::DecorationRole:
        // Other columns get no decoration, even where the source gives one.
        if (index.column() != TEventModel::colSeverity)
            return {};
        return SeverityIcon(static_cast<TEventSeverity>(
            QIdentityProxyModel::data(index, TEventModel::SeverityRole).toInt()));
    case Qt::ForegroundRole:
        if (QIdentityProxyModel::data(index, TEventModel::AcknowledgedRole).toBool())
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        return {};
    case Qt::FontRole: {
        // Unacknowledged criticals stand out.
        if (!QIdentityProxyModel::data(index, TEventModel::AcknowledgedRole).toBool() &&
            QIdentityProxyModel::data(index, TEventModel::SeverityRole).toInt() ==
                int(TEventSeverity::Critical)) {
            QFont font;
            font.setBold(true);
            return font;
        }
        return {};
    }
    default:
        return QIdentityProxyModel::data(index, role);
    }
}
