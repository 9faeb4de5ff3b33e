/*
 * Passes every role through to the rows model except two. The decoration of the address column
 * becomes the icon for the row's image number, and cut rows get the palette's disabled text colour
 * instead of the default foreground.
 */
#include "gui/hosts/host_view_model.h"

#include "core/hosts/host_rows_model.h"
#include "gui/hosts/host_images.h"

#include <QBrush>
#include <QPalette>

QVariant THostViewModel::data(const QModelIndex& index, int role) const {
    if (role == Qt::DecorationRole) {
        if (index.column() != THostRowsModel::colAddress)
            return {};
        return HostImage(QIdentityProxyModel::data(index, THostRowsModel::ImageRole).toInt());
    }
    if (role == Qt::ForegroundRole) {
        if (QIdentityProxyModel::data(index, THostRowsModel::CutRole).toBool())
            return QBrush(QPalette().color(QPalette::Disabled, QPalette::Text));
        return {};
    }
    return QIdentityProxyModel::data(index, role);
}
