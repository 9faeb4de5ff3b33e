/*
 * Keeps one table row per event kind, holding its key, caption, default severity and notify flag,
 * and answers per-kind lookups from it. Lookups by kind index the table by the enum's value, and
 * lookups by key scan it. Severities have their own three-entry key table. Trap kinds map to event
 * kinds, with link down split by product type.
 */
#include "core/events/event_kind.h"

#include "core/snmp/mib.h"

namespace {

struct TKindRow {
    TEventKind Kind;
    const char* Key;
    const char* Caption;
    TEventSeverity Severity;
    bool Notify;
};

using S = TEventSeverity;
// Rows must stand in the enum's order, because Row indexes by the kind's value; a new kind needs
// its row at the same position.
constexpr std::array<TKindRow, kEventKindCount> kKinds = {{
    {TEventKind::Offline, "offline", "offline", S::Critical, true},
    {TEventKind::BackOnline, "back_online", "back online", S::Information, false},
    {TEventKind::NewDevice, "new_device", "new device", S::Information, false},
    {TEventKind::Restarted, "restarted", "restarted", S::Warning, true},
    {TEventKind::TrapColdStart, "trap_cold_start", "cold start", S::Information, false},
    {TEventKind::TrapWarmStart, "trap_warm_start", "warm start", S::Information, false},
    {TEventKind::TrapLinkDown, "trap_link_down", "link down", S::Information, false},
    {TEventKind::TrapLinkDownBridge, "trap_link_down_bridge", "link down (bridge or WEB)",
     S::Warning, true},
    {TEventKind::TrapLinkUp, "trap_link_up", "link up", S::Information, false},
    {TEventKind::TrapAuthenticationFailure, "trap_authentication_failure", "authentication failure",
     S::Warning, true},
    {TEventKind::TrapEgpNeighborLoss, "trap_egp_neighbor_loss", "EGP neighbor loss", S::Information,
     false},
    {TEventKind::TrapEnterpriseSpecific, "trap_enterprise_specific", "enterprise-specific trap",
     S::Information, false},
    {TEventKind::LinkDegraded, "link_degraded", "link degraded", S::Warning, true},
    {TEventKind::LinkRecovered, "link_recovered", "link recovered", S::Information, false},
    {TEventKind::ConfigStored, "config_stored", "configuration stored", S::Information, false},
    {TEventKind::ConfigFailed, "config_failed", "configuration failed", S::Warning, true},
    {TEventKind::FirmwareUpgraded, "firmware_upgraded", "firmware upgraded", S::Information, false},
    {TEventKind::FirmwareNotVerified, "firmware_not_verified", "firmware not verified", S::Warning,
     true},
    {TEventKind::FirmwareFailed, "firmware_failed", "firmware failed", S::Critical, true},
    {TEventKind::BackupDone, "backup_done", "backup done", S::Information, false},
    {TEventKind::BackupFailed, "backup_failed", "backup failed", S::Warning, false},
    {TEventKind::Suppressed, "suppressed", "suppressed", S::Warning, true},
}};

// The index is not checked, so callers must pass one of the enum's values.
const TKindRow& Row(TEventKind kind) {
    return kKinds[static_cast<size_t>(kind)];
}

constexpr std::array<std::pair<TEventSeverity, const char*>, 3> kSeverityKeys = {{
    {S::Information, "information"},
    {S::Warning, "warning"},
    {S::Critical, "critical"},
}};

} // namespace

QString SeverityKey(TEventSeverity severity) {
    for (const auto& [s, key] : kSeverityKeys)
        if (s == severity)
            return QLatin1String(key);
    // A value missing from kSeverityKeys falls back to the information key.
    return QStringLiteral("information");
}

std::optional<TEventSeverity> SeverityFromKey(const QString& key) {
    // Surrounding spaces and letter case are ignored, so " Critical " gives Critical; any other
    // text gives nothing.
    const QString text = key.trimmed().toLower();
    for (const auto& [s, k] : kSeverityKeys)
        if (text == QLatin1String(k))
            return s;
    return std::nullopt;
}

QString SeverityCaption(TEventSeverity severity) {
    QString text = SeverityKey(severity);
    // Capitalizes only the first letter of the key, so "warning" becomes "Warning".
    text[0] = text[0].toUpper();
    return text;
}

const std::array<TEventKind, kEventKindCount>& AllEventKinds() {
    // Built once, on the first call, from the table's order, which is the enum's order.
    static const std::array<TEventKind, kEventKindCount> kinds = [] {
        std::array<TEventKind, kEventKindCount> all{};
        for (size_t i = 0; i < kKinds.size(); ++i)
            all[i] = kKinds[i].Kind;
        return all;
    }();
    return kinds;
}

QString EventKindKey(TEventKind kind) {
    return QLatin1String(Row(kind).Key);
}

std::optional<TEventKind> EventKindFromKey(const QString& key) {
    // Unlike SeverityFromKey, the match is exact, with no trimming or case folding, so "Offline"
    // gives nothing.
    for (const TKindRow& row : kKinds)
        if (key == QLatin1String(row.Key))
            return row.Kind;
    return std::nullopt;
}

QString EventKindCaption(TEventKind kind) {
    return QLatin1String(Row(kind).Caption);
}

bool IsRateLimited(TEventKind kind) {
    switch (kind) {
    case TEventKind::NewDevice:
    case TEventKind::TrapColdStart:
    case TEventKind::TrapWarmStart:
    case TEventKind::TrapLinkDown:
    case TEventKind::TrapLinkDownBridge:
    case TEventKind::TrapLinkUp:
    case TEventKind::TrapAuthenticationFailure:
    case TEventKind::TrapEgpNeighborLoss:
    case TEventKind::TrapEnterpriseSpecific:
        return true;
    // Every kind not listed above, including Suppressed and the poll and operation kinds, is never
    // rate-limited.
    default:
        return false;
    }
}

TEventKindDefaults EventKindDefaults(TEventKind kind) {
    // Both values come from the kind's row in kKinds, so changing a default means editing that
    // table.
    return {Row(kind).Severity, Row(kind).Notify};
}

std::optional<TEventKind> EventKindOfTrap(TTrapKind trap, uint8_t productType) {
    switch (trap) {
    case TTrapKind::ColdStart:
        return TEventKind::TrapColdStart;
    case TTrapKind::WarmStart:
        return TEventKind::TrapWarmStart;
    case TTrapKind::LinkDown:
        // Any other product type, including 0 for unknown, gives the plain link-down kind.
        return productType == ptBridge || productType == ptWEB ? TEventKind::TrapLinkDownBridge
                                                               : TEventKind::TrapLinkDown;
    case TTrapKind::LinkUp:
        return TEventKind::TrapLinkUp;
    case TTrapKind::AuthenticationFailure:
        return TEventKind::TrapAuthenticationFailure;
    case TTrapKind::EgpNeighborLoss:
        return TEventKind::TrapEgpNeighborLoss;
    case TTrapKind::EnterpriseSpecific:
        return TEventKind::TrapEnterpriseSpecific;
    // Unknown leaves the switch, so the function returns nothing.
    case TTrapKind::Unknown:
        break;
    }
    return std::nullopt;
}
