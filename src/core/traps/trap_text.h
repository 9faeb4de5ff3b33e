#pragma once
// The description of a trap as the trap log shows it. Traps of other makers get none.

#include "core/snmp/snmp_message.h"

#include <QString>

// Empty when the trap is not logged: another enterprise, an unknown generic number, or a
// missing variable that the description needs. A message that is not a v1 trap is described
// by its variables (OID, a blank, the value), one after the other.
QString TrapTextOf(const TSnmpMessage& message);
