/*
 * Hands the hosts view a factory that builds a new TFormDeviceInfo for each device, poll timeout
 * and dialog services.
 */
#include "gui/monitor/monitor_registration.h"

#include "gui/hosts/host_monitors.h"
#include "gui/monitor/form_device_info.h"

void RegisterDeviceMonitor() {
    SetMonitorFactory(
        [](const TDeviceInfo& device, int pollTimeout, TDialogServices& services) -> QWidget* {
            return new TFormDeviceInfo(device, pollTimeout, services);
        });
}
