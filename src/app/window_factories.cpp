/*
 * Gives the frame window a hosts-view factory that builds the device list from the frame's
 * time-outs, manager and services, then registers the monitor.
 */
#include "window_factories.h"

#include "gui/app/form_main.h"
#include "gui/hosts/form_list.h"
#include "gui/monitor/monitor_registration.h"

void RegisterWindowFactories() {
    TFormMain::SetHostsViewFactory([](TFormMain& frame) -> QWidget* {
        return new TFormList(frame.Timeout(), frame.DiscoveryTimeout(), frame.RefreshInterval(),
                             &frame.OrvManager(), frame.Services());
    });
    RegisterDeviceMonitor();
}
