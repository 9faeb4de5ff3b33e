#pragma once
// The order of a fleet rollout, as plain functions over the devices: which Bridges are the
// two ends of one link, which end goes first, and the one-type rule.
//
// Two Bridges are the ends of one link when one's "Peer Mac" is the other's own MAC address
// (both ways first; then one way, for a link whose other end names nobody else). Of a pair
// the far end goes first, so that the near end still carries the path while the far end
// restarts. The far end is the one the station reaches through the other, which answers
// later: the end with the longer shortest answer time (the rollout's check measures it); when
// the two differ by less than kRoundTripMarginUs, the end listed first goes first.

#include "core/firmware/rollout_device.h"

#include <QList>
#include <QPair>
#include <QString>
#include <vector>

inline constexpr qint64 kRoundTripMarginUs = 1000;

// A MAC address as the devices' texts give it ("00:0A:FF:01:02:03", "000aff010203", with
// '-' or blanks) in one form: 12 lower-case hexadecimal digits; empty when it is not one, or
// is all zeros.
QString NormalizeMac(const QString& text);

// Sets Partner and FarEnd of the Bridges that are two ends of one link (others: -1, false).
void PairBridges(std::vector<TRolloutDevice>& devices);

// The indices in rollout order: the list order, except that a far end listed after its near
// end is moved to just before it.
std::vector<int> RolloutOrder(const std::vector<TRolloutDevice>& devices);

// The operator's text for devices of more than one product type, naming the types and a few
// hosts of each; empty when the known types (0 is not known) are one or none.
QString MixedTypesText(const QList<QPair<uint8_t, QString>>& typeAndHost);
