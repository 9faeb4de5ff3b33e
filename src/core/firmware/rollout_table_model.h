#pragma once
// The live table of a fleet rollout: one row per device (address, name, S/W version before,
// state, version after, time taken). Changes come in batches (TBackgroundRollout hands them
// over once per turn of the event loop); a batch is one dataChanged over the rows it spans,
// so a thousand devices cost a repaint per turn, not one per change.

#include "core/firmware/rollout_device.h"

#include <QAbstractTableModel>
#include <map>
#include <vector>

class TRolloutTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum TColumn { colAddress, colName, colBefore, colState, colAfter, colTime, colCount };

    explicit TRolloutTableModel(QObject* parent = nullptr);

    static QStringList ColumnCaptions();

    // All rows anew.
    void SetDevices(const std::vector<TRolloutDevice>& devices);
    // Changed devices by index.
    void Apply(const std::map<int, TRolloutDevice>& changed);
    const std::vector<TRolloutDevice>& Devices() const { return m_devices; }
    const TRolloutCounts& Counts() const { return m_counts; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    std::vector<TRolloutDevice> m_devices;
    TRolloutCounts m_counts;
};
