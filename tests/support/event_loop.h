#pragma once
// Test helpers shared by every program: waiting while the event loop runs, and readable
// QStrings in failure messages.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QString>
#include <QThread>
#include <functional>
#include <ostream>

// Found by GoogleTest through argument-dependent lookup on QString.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace VantorelTest {

// Runs the event loop until `done` holds or `timeoutMs` have passed; returns `done()`.
// Objects deleted later (windows closed with delete-on-close) go as the event loop would
// let them go.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(2);
    }
    return true;
}

// Runs the event loop for `ms` (to see that nothing more arrives).
inline void Spin(int ms) {
    WaitFor([] { return false; }, ms);
}

} // namespace VantorelTest
