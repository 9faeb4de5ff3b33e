/*
 * Builds a fixed one-column tree over the 24 statistics counters and serves it to views: two
 * roots, four branches and 24 leaves, kept in one flat node vector and addressed by their index in
 * it. The constructor takes the counter names and adds nodes in group order through AddNode, notes
 * the leaf of each counter, and gives every node the counters beneath it. SetValues later rewrites
 * only the leaf texts. The QModelIndex methods carry the node's vector index as the internal id,
 * so NodeOf, index and parent turn one into the other without any search.
 */
#include "core/monitor/statistics_tree.h"

const QList<TStatisticsGroup>& StatisticsGroups() {
    // A function-local static is built once on first call; the ranges 0-4, 5-9, 10-16 and 17-23
    // are contiguous and cover every counter below kStatisticsCounterCount.
    static const QList<TStatisticsGroup> groups = {
        {QStringLiteral("Ethernet"), QStringLiteral("Transmission"), 0, 4},
        {QStringLiteral("Ethernet"), QStringLiteral("Reception"), 5, 9},
        {QStringLiteral("Wireless"), QStringLiteral("Transmission"), 10, 16},
        {QStringLiteral("Wireless"), QStringLiteral("Reception"), 17, 23},
    };
    return groups;
}

QString StatisticsGroupPath(int counter) {
    // Groups are tried in tree order and the first match wins; a counter inside no group, such as
    // -1, gets the empty path.
    for (const TStatisticsGroup& g : StatisticsGroups())
        if (InRange(g.First, counter, g.Last))
            return g.Path();
    return {};
}

QString StatisticsLeafCaption(const QString& name) {
    return name + QStringLiteral(" :");
}

QString StatisticsLeafText(const QString& name, const QString& value) {
    return QStringLiteral("%1 : %2").arg(name, value);
}

int StatisticsNodeImage(bool hasChildren, bool expanded) {
    if (!hasChildren)
        return 5;
    return expanded ? 6 : 7;
}

TStatisticsTreeModel::TStatisticsTreeModel(const TMibArray& statistics, QObject* parent)
    : QAbstractItemModel(parent) {
    // The check comes before any member is filled, so a short array fails before a single node
    // exists.
    if (statistics.size() < kStatisticsCounterCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(statistics.size()));
    for (int k = 0; k < kStatisticsCounterCount; ++k)
        m_names << statistics[k].Name;
    m_leafOfCounter.resize(kStatisticsCounterCount);
    // 2 roots, 4 branches and 24 leaves make 30 nodes, exactly what the loop below adds.
    m_nodes.reserve(2 + 4 + kStatisticsCounterCount);
    int root = -1;
    for (const TStatisticsGroup& g : StatisticsGroups()) {
        // A root is made only when the group's Root differs from the last root made, which relies
        // on groups of one root being adjacent: Ethernet, Ethernet, Wireless, Wireless gives two
        // roots.
        if (root < 0 || m_nodes[static_cast<size_t>(root)].Text != g.Root)
            root = AddNode(g.Root, g.Root, -1);
        const int branch = AddNode(g.Branch, g.Path(), root);
        for (int k = g.First; k <= g.Last; ++k) {
            const int leaf = AddNode(StatisticsLeafCaption(m_names[k]),
                                     g.Path() + QLatin1Char('/') + m_names[k], branch);
            // Walking up from the leaf adds k to each ancestor: counter 12 lands in its leaf, in
            // "Wireless/Transmission" and in "Wireless".
            m_leafOfCounter[k] = leaf;
            // A node's counters are those of every leaf beneath it.
            for (int n = leaf; n >= 0; n = m_nodes[static_cast<size_t>(n)].Parent)
                m_nodes[static_cast<size_t>(n)].Counters << k;
        }
    }
}

int TStatisticsTreeModel::AddNode(const QString& text, const QString& path, int parent) {
    TNode node;
    node.Text = text;
    node.Path = path;
    node.Parent = parent;
    // The id is the node's future position, taken before push_back.
    const int id = static_cast<int>(m_nodes.size());
    // The sibling list is extended before push_back, so the reference into m_nodes is used up
    // before the vector can grow; Row is the node's place among its siblings.
    QList<int>& siblings = parent < 0 ? m_roots : m_nodes[static_cast<size_t>(parent)].Children;
    node.Row = static_cast<int>(siblings.size());
    siblings << id;
    m_nodes.push_back(node);
    return id;
}

void TStatisticsTreeModel::SetValues(const TMibArray& mibs) {
    // Checked before any write, so a short array leaves every text as it was.
    if (mibs.size() < kStatisticsCounterCount)
        throw EListError(QStringLiteral("List index out of bounds (%1)").arg(mibs.size()));
    for (int k = 0; k < kStatisticsCounterCount; ++k)
        m_nodes[static_cast<size_t>(m_leafOfCounter[k])].Text =
            StatisticsLeafText(m_names[k], mibs[k].Value.toString());
    // One signal per group, because a dataChanged range must share one parent and each group's
    // leaves hang under their own branch.
    for (const TStatisticsGroup& g : StatisticsGroups())
        emit dataChanged(LeafIndex(g.First), LeafIndex(g.Last), {Qt::DisplayRole});
}

QModelIndex TStatisticsTreeModel::LeafIndex(int counter) const {
    // A counter outside 0..23 gives the invalid index instead of reading past m_leafOfCounter.
    if (!InRange(0, counter, kStatisticsCounterCount - 1))
        return {};
    const int leaf = m_leafOfCounter[counter];
    return createIndex(m_nodes[static_cast<size_t>(leaf)].Row, 0, static_cast<quintptr>(leaf));
}

const TStatisticsTreeModel::TNode* TStatisticsTreeModel::NodeOf(const QModelIndex& index) const {
    // Indexes of another model, or with an id beyond the vector, are treated as no node.
    if (!index.isValid() || index.model() != this || index.internalId() >= m_nodes.size())
        return nullptr;
    return &m_nodes[index.internalId()];
}

QModelIndex TStatisticsTreeModel::index(int row, int column, const QModelIndex& parent) const {
    // The tree has a single column; any other column has no index.
    if (column != 0 || row < 0)
        return {};
    const QList<int>* children = &m_roots;
    if (parent.isValid()) {
        const TNode* node = NodeOf(parent);
        if (!node)
            return {};
        children = &node->Children;
    }
    if (row >= children->size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(children->at(row)));
}

QModelIndex TStatisticsTreeModel::parent(const QModelIndex& child) const {
    const TNode* node = NodeOf(child);
    // A root's Parent is -1, so its parent is the invalid top-level index.
    if (!node || node->Parent < 0)
        return {};
    const TNode& up = m_nodes[static_cast<size_t>(node->Parent)];
    return createIndex(up.Row, 0, static_cast<quintptr>(node->Parent));
}

int TStatisticsTreeModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(m_roots.size());
    // Only column 0 items have children.
    if (parent.column() != 0)
        return 0;
    const TNode* node = NodeOf(parent);
    return node ? static_cast<int>(node->Children.size()) : 0;
}

int TStatisticsTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TStatisticsTreeModel::data(const QModelIndex& index, int role) const {
    const TNode* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole: // the whole text, where a narrow tree cuts it short
        return node->Text;
    case CountersRole:
        return QVariant::fromValue(node->Counters);
    case PathRole:
        return node->Path;
    default:
        return {};
    }
}

Qt::ItemFlags TStatisticsTreeModel::flags(const QModelIndex& index) const {
    if (!NodeOf(index))
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
