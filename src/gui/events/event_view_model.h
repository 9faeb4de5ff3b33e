#pragma once
// The events as the view shows them: a severity icon in the Severity column, acknowledged
// rows greyed.

#include <QIdentityProxyModel>

class TEventViewModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};
