/*
 * Classifies trap messages into kinds and maps kinds to stable text keys and back. TrapClassOf
 * looks only at traps whose enterprise text contains kEnterpriseOid and decides by generic trap
 * number. The kKeys table serves both key lookups.
 */
#include "core/traps/trap_kind.h"

#include "core/snmp/mib.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<TTrapKind, const char*>, 8> kKeys = {{
    {TTrapKind::Unknown, "unknown"},
    {TTrapKind::ColdStart, "cold_start"},
    {TTrapKind::WarmStart, "warm_start"},
    {TTrapKind::LinkDown, "link_down"},
    {TTrapKind::LinkUp, "link_up"},
    {TTrapKind::AuthenticationFailure, "authentication_failure"},
    {TTrapKind::EgpNeighborLoss, "egp_neighbor_loss"},
    {TTrapKind::EnterpriseSpecific, "enterprise_specific"},
}};

} // namespace

TTrapClass TrapClassOf(const TSnmpMessage& message) {
    TTrapClass result;
    // The enterprise test is a substring match, so any enterprise text containing kEnterpriseOid
    // qualifies, including longer OIDs under it.
    if (message.PduType != pduTrap || !message.Enterprise.contains(QLatin1String(kEnterpriseOid)))
        return result;
    const TSnmpVariable* first = message.Item(1);
    switch (message.GenericTrap) {
    case 0:
        result.Kind = TTrapKind::ColdStart;
        break;
    case 1:
        result.Kind = TTrapKind::WarmStart;
        break;
    case 2:
    case 3:
        // The trap log keeps no link trap without its interface; neither do we.
        if (first) {
            result.Kind = message.GenericTrap == 2 ? TTrapKind::LinkDown : TTrapKind::LinkUp;
            result.Interface = first->ValueText;
        }
        break;
    case 4:
        result.Kind = TTrapKind::AuthenticationFailure;
        break;
    // EGP neighbor loss is kept only with at least one variable; without one the kind stays
    // Unknown.
    case 5:
        if (first)
            result.Kind = TTrapKind::EgpNeighborLoss;
        break;
    // Generic 6 keeps the specific number; any generic number above 6 leaves Unknown.
    case 6:
        result.Kind = TTrapKind::EnterpriseSpecific;
        result.Specific = message.SpecificTrap;
        break;
    default:
        break;
    }
    return result;
}

QString TrapKindKey(TTrapKind kind) {
    for (const auto& [k, key] : kKeys)
        if (k == kind)
            return QLatin1String(key);
    // Reached only for a kind missing from kKeys.
    return QStringLiteral("unknown");
}

TTrapKind TrapKindFromKey(const QString& key) {
    for (const auto& [k, text] : kKeys)
        if (key == QLatin1String(text))
            return k;
    return TTrapKind::Unknown;
}
