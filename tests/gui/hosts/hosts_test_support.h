#pragma once
// Shared pieces of the hosts view tests: the application object and a wait that keeps the
// event loop running. (Boxes and dialogs: support/scripted_dialog_services.h.)

#include "core/snmp/oid_manager.h"
#include "support/scripted_dialog_services.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace HostsTest {

inline QApplication& App() {
    static int argc = 1;
    static char name[] = "test_hosts_view";
    static char* argv[] = {name, nullptr};
    static QApplication* app = [] {
        auto* application = new QApplication(argc, argv);
        TOidManager::InitPseudoTypes(); // as the station does at start-up
        return application;
    }();
    return *app;
}

// Runs the event loop until `done` holds or `ms` have passed; returns `done()`.
inline bool WaitFor(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Windows closed with delete-on-close go away as they would in the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

} // namespace HostsTest
