/*
 * Probes the SNMP engine at start by opening and closing an endpoint. An ESnmpError or other
 * std::exception becomes the text of an error box, and the result tells whether the engine could
 * be used.
 */
#include "gui/app/startup_checks.h"

#include "core/snmp/manager.h"
#include "gui/app/dialog_services.h"

QString SnmpComponentErrorText(int number, const QString& message) {
    if (message.contains(QLatin1String("Server execution failed")))
        return QStringLiteral("SNMP Component not found. Please Install KMV Utility again!");
    // The missing-module case names an operating-system update that does not exist here.
    if (message.toUpper().contains(QLatin1String("IN MODULE 'DARTSNMP2.DLL'")))
        return {};
    // Any other message is shown with its number, e.g. 5 and "Timeout" give "5: Timeout".
    return QStringLiteral("%1: %2").arg(number).arg(message);
}

bool CheckSnmpComponent(TDialogServices& services) {
    try {
        TManager engine;
        engine.Open(0);
        engine.Close();
        return true;
    } catch (const ESnmpError& error) {
        const QString text = SnmpComponentErrorText(error.Number(), error.Message());
        // An empty text, the missing-module case, still makes the check fail but shows no box.
        if (!text.isEmpty())
            services.ErrorBox(nullptr, text, QStringLiteral("Initialize Error!"));
    } catch (const std::exception& error) {
        // Exceptions other than ESnmpError carry no number, so 0 is shown before their text.
        services.ErrorBox(nullptr, SnmpComponentErrorText(0, QString::fromLocal8Bit(error.what())),
                          QStringLiteral("Initialize Error!"));
    }
    return false;
}
