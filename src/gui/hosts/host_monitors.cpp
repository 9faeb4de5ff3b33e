/*
 * Keeps the registered monitor factory in a function-local static, so it exists on first use.
 * StopMonitorPolls stops the polls of open monitors found by address; a window that is not a
 * THostMonitor is skipped like a missing one.
 */
#include "gui/hosts/host_monitors.h"

#include "gui/config/form_host_info.h"

namespace {

TMonitorFactory& Factory() {
    static TMonitorFactory factory;
    return factory;
}

} // namespace

void SetMonitorFactory(TMonitorFactory factory) {
    Factory() = std::move(factory);
}

const TMonitorFactory& MonitorFactory() {
    return Factory();
}

void StopMonitorPolls(const QMdiArea* area, const QStringList& addresses) {
    for (const QString& address : addresses)
        if (auto* monitor = dynamic_cast<THostMonitor*>(FindHostWindow(area, address)))
            monitor->StopPolls();
}
