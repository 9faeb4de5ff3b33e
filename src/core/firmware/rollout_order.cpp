/*
 * Pairs the two Bridge ends of each link, orders the rollout so that a far end comes before its
 * near end, puts MAC texts into one form, and builds the operator's text for mixed product types.
 * PairBridges has to run before RolloutOrder, because RolloutOrder reads only the Partner and
 * FarEnd fields that PairBridges writes. Mac and PeerMac are compared as exact strings.
 */
#include "core/firmware/rollout_order.h"

#include "core/snmp/mib.h"

#include <QHash>
#include <QMap>

// Separators may appear anywhere and in any mix, so "00:0A-FF 01:02:03" gives "000aff010203". Any
// other character that is not a hexadecimal digit makes the whole result empty.
QString NormalizeMac(const QString& text) {
    QString hex;
    for (QChar c : text) {
        if (c == u':' || c == u'-' || c == u' ')
            continue;
        const QChar lower = c.toLower();
        if (!((lower >= u'0' && lower <= u'9') || (lower >= u'a' && lower <= u'f')))
            return {};
        hex += lower;
    }
    // Eleven or thirteen digits give an empty result, as do twelve zeros.
    if (hex.size() != 12 || hex == QLatin1String("000000000000"))
        return {};
    return hex;
}

void PairBridges(std::vector<TRolloutDevice>& devices) {
    QHash<QString, int> byMac;
    for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
        TRolloutDevice& d = devices[static_cast<size_t>(i)];
        d.Partner = -1;
        d.FarEnd = false;
        // When two Bridges share a MAC address, the one listed first is indexed. The later one can
        // then never be found as a peer.
        if (d.ProductType == ptBridge && !d.Mac.isEmpty() && !byMac.contains(d.Mac))
            byMac.insert(d.Mac, i);
    }
    // Gives -1 for a device that is not a Bridge, an empty PeerMac, a MAC address that no Bridge
    // has, or a Bridge that names itself.
    const auto peerOf = [&](int i) {
        const TRolloutDevice& d = devices[static_cast<size_t>(i)];
        if (d.ProductType != ptBridge || d.PeerMac.isEmpty())
            return -1;
        const int peer = byMac.value(d.PeerMac, -1);
        return peer == i ? -1 : peer;
    };
    const auto pair = [&](int a, int b) {
        TRolloutDevice& da = devices[static_cast<size_t>(a)];
        TRolloutDevice& db = devices[static_cast<size_t>(b)];
        da.Partner = b;
        db.Partner = a;
        // The later answer is the far end; a tie goes by the list (a is listed first).
        const bool bFarther = da.RoundTripUs >= 0 && db.RoundTripUs >= 0 &&
                              db.RoundTripUs - da.RoundTripUs >= kRoundTripMarginUs;
        // A side is only called later when both times were measured and b is at least
        // kRoundTripMarginUs longer. With a = 3000 and b = 3900, the difference of 900 is a tie,
        // so a is the far end. With b = 4500, b is the far end.
        da.FarEnd = !bFarther;
        db.FarEnd = bFarther;
    };
    const int count = static_cast<int>(devices.size());
    // Mutual pairs are made first, so a one-way claim cannot take a device that has a mutual
    // partner. If A names B while B and C name each other, B and C pair and A stays alone.
    for (const bool mutual : {true, false})
        for (int a = 0; a < count; ++a) {
            if (devices[static_cast<size_t>(a)].Partner >= 0)
                continue;
            const int b = peerOf(a);
            if (b < 0 || devices[static_cast<size_t>(b)].Partner >= 0)
                continue;
            if (mutual && peerOf(b) != a)
                continue;
            // a is passed as the lower index, which makes a tie in pair() go to the end listed
            // first.
            pair(std::min(a, b), std::max(a, b));
        }
}

// For near end N0, other device X1 and far end F2, the order is [2, 0, 1]. At i=0 it pushes 2 then
// 0, at i=1 it pushes 1, and i=2 is skipped. A far end listed first just keeps its place.
std::vector<int> RolloutOrder(const std::vector<TRolloutDevice>& devices) {
    std::vector<int> order;
    order.reserve(devices.size());
    for (int i = 0; i < static_cast<int>(devices.size()); ++i) {
        const TRolloutDevice& d = devices[static_cast<size_t>(i)];
        if (d.Partner > i && !d.FarEnd) {
            order.push_back(d.Partner); // its far end, listed later, goes just before it
            order.push_back(i);
            continue;
        }
        if (d.Partner >= 0 && d.Partner < i && d.FarEnd &&
            !devices[static_cast<size_t>(d.Partner)].FarEnd)
            continue; // already placed before its near end
        order.push_back(i);
    }
    return order;
}

QString MixedTypesText(const QList<QPair<uint8_t, QString>>& typeAndHost) {
    constexpr int kHostsNamed = 3;
    QMap<uint8_t, QStringList> hosts; // by type, in the order first seen
    QList<uint8_t> types;
    // Type ptUnknown is dropped. If fewer than two known types remain, the result is empty.
    for (const auto& [type, host] : typeAndHost) {
        if (type == ptUnknown)
            continue;
        // The types list keeps the first-seen order that the text follows. hosts only groups the
        // host names.
        if (!hosts.contains(type))
            types << type;
        hosts[type] << host;
    }
    if (types.size() < 2)
        return {};
    QStringList parts;
    for (uint8_t type : types) {
        const QStringList& named = hosts[type];
        QString list = named.mid(0, kHostsNamed).join(QStringLiteral(", "));
        // With five hosts of one type, the text is "h1, h2, h3 and 2 more".
        if (named.size() > kHostsNamed)
            list += QStringLiteral(" and %1 more").arg(named.size() - kHostsNamed);
        parts << QStringLiteral("%1 (%2)").arg(ProductTypeName(type), list);
    }
    return QStringLiteral("The devices are of more than one product type: %1. A rollout takes "
                          "devices of one type.")
        .arg(parts.join(QStringLiteral("; ")));
}
