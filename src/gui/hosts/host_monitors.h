#pragma once
// How the hosts view reaches the device monitors. The monitors live in their own library
// (they draw charts), which builds on this one; so the hosts view opens them through a
// factory registered at start-up and stops their polls through the interface below.

#include <QStringList>
#include <functional>

class QMdiArea;
class QWidget;
class TDialogServices;
struct TDeviceInfo;

// What the hosts view asks of an open device monitor.
class THostMonitor {
public:
    virtual ~THostMonitor() = default;
    // Stops both background polls of the monitor; they stay stopped.
    virtual void StopPolls() = 0;
};

// Creates the monitor of a host: a copy of its record, the poll time-out (ms, the frame's SNMP
// time-out) and the services its boxes go through. May throw EError ("UnSupport Device!").
using TMonitorFactory =
    std::function<QWidget*(const TDeviceInfo& device, int pollTimeout, TDialogServices& services)>;

// Registered once at start-up (src/app/window_factories.cpp); tests register it themselves.
void SetMonitorFactory(TMonitorFactory factory);
const TMonitorFactory& MonitorFactory();

// Stops the polls of the open monitor of each address (FindHostWindow on `area`); addresses
// without one are skipped. The Upgrade Firmware command calls it for the hosts it upgrades.
void StopMonitorPolls(const QMdiArea* area, const QStringList& addresses);
