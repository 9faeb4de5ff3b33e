#pragma once
// The rows model as the views show it: row images as icons, suspended rows greyed.

#include <QIdentityProxyModel>

class THostViewModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
