/*
 * Keeps its own copy of the devices and their per-state counts for a view. SetDevices replaces
 * everything with a model reset. Apply copies changed devices into their rows and moves their
 * counts from the old state to the new one, so Counts stays in step without a recount.
 */
#include "core/firmware/rollout_table_model.h"

#include <algorithm>

TRolloutTableModel::TRolloutTableModel(QObject* parent) : QAbstractTableModel(parent) {}

QStringList TRolloutTableModel::ColumnCaptions() {
    return {QStringLiteral("Address"), QStringLiteral("Name"),      QStringLiteral("S/W Before"),
            QStringLiteral("State"),   QStringLiteral("S/W After"), QStringLiteral("Time")};
}

void TRolloutTableModel::SetDevices(const std::vector<TRolloutDevice>& devices) {
    beginResetModel();
    m_devices = devices;
    m_counts = TRolloutCounts::Of(m_devices);
    endResetModel();
}

void TRolloutTableModel::Apply(const std::map<int, TRolloutDevice>& changed) {
    int first = -1;
    int last = -1;
    // Indices outside the rows are ignored. Changes to rows 3 and 40 give one dataChanged over
    // rows 3 to 40, unchanged rows included.
    for (const auto& [index, device] : changed) {
        if (index < 0 || index >= static_cast<int>(m_devices.size()))
            continue;
        TRolloutDevice& row = m_devices[static_cast<size_t>(index)];
        // The old state is counted out with -1 before the new one is added.
        m_counts.Add(row.State, -1);
        m_counts.Add(device.State);
        row = device;
        first = first < 0 ? index : std::min(first, index);
        last = std::max(last, index);
    }
    if (first >= 0)
        emit dataChanged(this->index(first, 0), this->index(last, colCount - 1), {Qt::DisplayRole});
}

int TRolloutTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat, so a valid parent has no rows.
    return parent.isValid() ? 0 : static_cast<int>(m_devices.size());
}

int TRolloutTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount;
}

QVariant TRolloutTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(m_devices.size()))
        return {};
    const TRolloutDevice& d = m_devices[static_cast<size_t>(index.row())];
    if (role == Qt::ToolTipRole && index.column() == colState)
        return RolloutStateText(d); // the whole why, where the column cuts it
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case colAddress:
        return d.Host;
    case colName:
        return d.Name;
    case colBefore:
        return d.VersionBefore;
    case colState: {
        QString text = RolloutStateText(d);
        // Only a verified device of the canary wave is marked as a canary.
        if (d.Wave == TRolloutDevice::kCanaryWave && d.State == TRolloutState::Verified)
            text += QStringLiteral(" (canary)");
        return text;
    }
    case colAfter:
        return d.VersionAfter;
    case colTime: {
        const double seconds = d.Seconds();
        // A negative duration shows as an empty cell, and 12.34 shows as "12.3 s".
        return seconds < 0 ? QString() : QStringLiteral("%1 s").arg(seconds, 0, 'f', 1);
    }
    default:
        return {};
    }
}

QVariant TRolloutTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // value() gives an empty string for a section outside the captions.
    return ColumnCaptions().value(section);
}
