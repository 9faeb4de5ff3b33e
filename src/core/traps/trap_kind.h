#pragma once
// What kind of trap a message is, as the event engine and the exporter count them. Only the
// traps the trap log keeps have a kind: the maker's own, with a known generic number and the
// variables their description needs; everything else is Unknown.

#include "core/snmp/snmp_message.h"

#include <QString>

enum class TTrapKind {
    Unknown,
    ColdStart,
    WarmStart,
    LinkDown,
    LinkUp,
    AuthenticationFailure,
    EgpNeighborLoss,
    EnterpriseSpecific,
};

struct TTrapClass {
    TTrapKind Kind = TTrapKind::Unknown;
    int Specific = 0;  // EnterpriseSpecific: the specific trap number
    QString Interface; // LinkDown, LinkUp: the interface index as the trap gives it
};

TTrapClass TrapClassOf(const TSnmpMessage& message);

// A stable lower-case key for files, settings and metric labels: "cold_start", "warm_start",
// "link_down", "link_up", "authentication_failure", "egp_neighbor_loss",
// "enterprise_specific", "unknown".
QString TrapKindKey(TTrapKind kind);
// The key's kind; Unknown for a key that names none.
TTrapKind TrapKindFromKey(const QString& key);
