#pragma once
// The statistics tree of the device monitor: "Ethernet" and "Wireless", each with
// "Transmission" and "Reception", over the 24 counters of StatisticsMibs in their order.
// The layout as data, the leaf texts, and a small tree model a view shows.

#include "core/snmp/mib.h"

#include <QAbstractItemModel>
#include <QList>
#include <QString>
#include <vector>

// One branch of the tree: the counters First..Last of StatisticsMibs.
struct TStatisticsGroup {
    QString Root;   // "Ethernet" or "Wireless"
    QString Branch; // "Transmission" or "Reception"
    int First = 0;
    int Last = 0;
    QString Path() const { return Root + QLatin1Char('/') + Branch; } // "Ethernet/Transmission"
};

inline constexpr int kStatisticsCounterCount = 24;

// The four branches in tree order: Ethernet 0-4 and 5-9, Wireless 10-16 and 17-23.
const QList<TStatisticsGroup>& StatisticsGroups();
// The path of the branch that holds counter `counter` ("Wireless/Reception"); empty outside.
QString StatisticsGroupPath(int counter);
// A leaf before the first value: the counter's name followed by " :".
QString StatisticsLeafCaption(const QString& name);
// A leaf with a value: "%s : %s".
QString StatisticsLeafText(const QString& name, const QString& value);
// Images of the tree: 5 for a leaf, 6 for an expanded node, 7 for a collapsed one.
int StatisticsNodeImage(bool hasChildren, bool expanded);

class TStatisticsTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role : int {
        CountersRole =
            Qt::UserRole + 1, // QList<int>: the counters under the node (a leaf: its own)
        PathRole,             // QString: "Ethernet", "Ethernet/Transmission", ...
    };

    // `statistics` is the monitor's copy of StatisticsMibs (24 entries; names are taken from
    // it). Throws EListError for fewer entries.
    explicit TStatisticsTreeModel(const TMibArray& statistics, QObject* parent = nullptr);

    // Every leaf shows "%s : %s" with its counter's name and the value read. Throws
    // EListError when `mibs` holds fewer than 24 entries (nothing is changed then).
    void SetValues(const TMibArray& mibs);
    // The index of counter `counter`'s leaf.
    QModelIndex LeafIndex(int counter) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNode {
        QString Text;
        QString Path;
        int Parent = -1;
        int Row = 0;
        QList<int> Children;
        QList<int> Counters;
    };
    int AddNode(const QString& text, const QString& path, int parent);
    const TNode* NodeOf(const QModelIndex& index) const;

    std::vector<TNode> m_nodes;
    QList<int> m_roots;
    QList<int> m_leafOfCounter;
    QStringList m_names;
};
