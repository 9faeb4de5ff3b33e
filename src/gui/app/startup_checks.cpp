#include "gui/app/startup_checks.h"

#include "core/snmp/manager.h"
#include "gui/app/message_box.h"

QString SnmpComponentErrorText(int number, const QString& message) {
    if (message.contains(QLatin1String("Server execution failed")))
        return QStringLiteral("SNMP Component not found. Please Install KMV Utility again!");
    // The missing-module case names an operating-system update that does not exist here.
    if (message.toUpper().contains(QLatin1String("IN MODULE 'DARTSNMP2.DLL'")))
        return {};
    return QStringLiteral("%1: %2").arg(number).arg(message);
}

bool CheckSnmpComponent() {
    try {
        TManager engine;
        engine.Open(0);
        engine.Close();
        return true;
    } catch (const ESnmpError& error) {
        const QString text = SnmpComponentErrorText(error.Number(), error.Message());
        if (!text.isEmpty())
            ShowErrorBox(nullptr, QStringLiteral("Initialize Error!"), text);
    } catch (const std::exception& error) {
        ShowErrorBox(nullptr, QStringLiteral("Initialize Error!"),
                     SnmpComponentErrorText(0, QString::fromLocal8Bit(error.what())));
    }
    return false;
}
