#pragma once
// Shared pieces of the hosts view tests: the application object and a wait that keeps the
// event loop running. (Boxes and dialogs: support/scripted_dialog_services.h.)

#include "core/snmp/oid_manager.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>


namespace HostsTest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "hosts_view_test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* application = new QApplication(argc, argv);
        TOidManager::InitPseudoTypes(); // as the station does at start-up
        return application;
    }();
    return *app;
}

using VantorelTest::WaitFor;

} // namespace HostsTest
