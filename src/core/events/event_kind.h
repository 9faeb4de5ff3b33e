#pragma once
// What an event is about and how much it matters: the kinds of events the station raises,
// their severities, and the stable keys that name both in settings, in the event log and in
// the command-line tool's output.

#include "core/traps/trap_kind.h"

#include <QString>
#include <array>
#include <cstdint>
#include <optional>

enum class TEventSeverity : int { Information = 0, Warning = 1, Critical = 2 };

// "information", "warning", "critical".
QString SeverityKey(TEventSeverity severity);
std::optional<TEventSeverity> SeverityFromKey(const QString& key);
// "Information", "Warning", "Critical" (the view's texts).
QString SeverityCaption(TEventSeverity severity);

enum class TEventKind : int {
    Offline,
    BackOnline,
    NewDevice,
    Restarted,
    TrapColdStart,
    TrapWarmStart,
    TrapLinkDown,       // on an access point or any other product
    TrapLinkDownBridge, // on a bridge or a WEB: their one radio link is gone
    TrapLinkUp,
    TrapAuthenticationFailure,
    TrapEgpNeighborLoss,
    TrapEnterpriseSpecific,
    LinkDegraded,
    LinkRecovered,
    ConfigStored,
    ConfigFailed,
    FirmwareUpgraded,
    FirmwareNotVerified,
    FirmwareFailed,
    // A scheduled configuration backup run in which every device was saved, or not.
    BackupDone,
    BackupFailed,
    Suppressed, // the "N events suppressed" row of the rate cap
};
inline constexpr int kEventKindCount = static_cast<int>(TEventKind::Suppressed) + 1;

// Every kind, in the order above (settings pages, tests).
const std::array<TEventKind, kEventKindCount>& AllEventKinds();

// A stable lower-case key: "offline", "back_online", "new_device", "restarted",
// "trap_cold_start", ..., "link_degraded", "config_stored", "firmware_failed", "suppressed".
QString EventKindKey(TEventKind kind);
std::optional<TEventKind> EventKindFromKey(const QString& key);
// What the view's Kind column shows: "offline", "back online", "link down", ...
QString EventKindCaption(TEventKind kind);

// Whether events of the kind count against the rate limit: traps and new devices, which a
// storm on the network brings in any number. Poll-driven kinds (offline, back online,
// restarts, link quality) are bounded by the hosts and their poll intervals, operations by the
// operator: they are never only counted.
bool IsRateLimited(TEventKind kind);

// The kind and severity a kind has before the operator changes anything.
struct TEventKindDefaults {
    TEventSeverity Severity = TEventSeverity::Information;
    bool Notify = false;
};
TEventKindDefaults EventKindDefaults(TEventKind kind);

// The event kind of a trap from a device of `productType` (0 when unknown); nothing for a
// trap of no known kind. Link down on a bridge or a WEB has a kind of its own.
std::optional<TEventKind> EventKindOfTrap(TTrapKind trap, uint8_t productType);
