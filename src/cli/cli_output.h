#pragma once
// What the SNMP commands share: reading their arguments (host, OID[:TYPE], OID:TYPE=VALUE),
// a ready request manager, and printing variables and rows as text or JSON.

#include "cli/cli_commands.h"

#include "core/snmp/mib.h"
#include "core/snmp/oid_manager.h"

#include <memory>

namespace Cli {

// A dotted IPv4 address (or "localhost") in its plain form ("127.0.0.1"); throws ECliUsage
// otherwise.
QString HostArgument(const QString& text);
// "OID" or "OID:TYPE"; the record is named after its OID. Throws ECliUsage.
TMib VariableArgument(const QString& text);
// "OID:TYPE=VALUE", the value as an operator types it. Throws ECliUsage.
TMib AssignmentArgument(const QString& text);
// A product type as a number (1..6) or a name ("Bridge"). Throws ECliUsage.
uint8_t ProductTypeArgument(const QString& text);

// An open request manager with the options' time-out.
std::unique_ptr<TOidManager> OpenManager(const TCliOptions& options);

// The text shown for a variable: MibDisplayValue, bytes as hexadecimal, control characters
// escaped so that one variable stays one field.
QString DisplayText(const TMib& mib);

// Name<TAB>OID<TAB>type code<TAB>display text, one line each; or {"variables": [...]}.
void PrintVariables(TCliContext& context, const TMibArray& mibs);
// Rows as lines of TAB-separated display texts; or {"columns": [...], "rows": [[...]]}.
void PrintRows(TCliContext& context, const TMibArray& columns, const TMibRows& rows);

} // namespace Cli
