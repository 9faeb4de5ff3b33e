/*
 * Turns a received SNMP message into the one-line text the trap log stores, or into an empty
 * string when the message is not to be logged. Only messages whose Enterprise text contains
 * kEnterpriseOid pass. A v1 trap is described by its standard generic trap number, and some
 * numbers need the first variable. Any other message becomes its variables' OID and value pairs,
 * joined with nothing between the pairs.
 */
#include "core/traps/trap_text.h"

#include "core/snmp/mib.h"

QString TrapTextOf(const TSnmpMessage& message) {
    if (!message.Enterprise.contains(QLatin1String(kEnterpriseOid)))
        return {};
    if (message.PduType == pduTrap) {
        // Item(1) may be null. The link and peer messages then yield an empty text, so the trap is
        // not logged.
        const TSnmpVariable* first = message.Item(1);
        switch (message.GenericTrap) {
        case 0:
            return QStringLiteral("Host is initializing (cold start).");
        case 1:
            return QStringLiteral("Host is reinitializing (warm start).");
        case 2:
            return first ? QStringLiteral("An interface %1 has changed from the up to down state.")
                               .arg(first->ValueText)
                         : QString();
        case 3:
            return first ? QStringLiteral("An interface %1 has changed from the down to up state.")
                               .arg(first->ValueText)
                         : QString();
        case 4:
            return QStringLiteral("Invalid community");
        case 5:
            return first ? QStringLiteral("An EGP peer (%1) has changed to the down state.")
                               .arg(first->ValueText)
                         : QString();
        case 6:
            // For an enterprise-specific trap, only its specific number is shown.
            return QStringLiteral("Trap %1").arg(message.SpecificTrap);
        default:
            return {};
        }
    }
    QString description;
    for (const TSnmpVariable& variable : message.Variables)
        description += variable.Oid + QLatin1Char(' ') + variable.ValueText;
    return description;
}
