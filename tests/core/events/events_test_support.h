#pragma once
// Shared pieces of the event tests: an application object for timers and queued calls, a
// clock the test moves, and an engine over a model that records what it emits.

#include "core/events/event_engine.h"
#include "core/events/event_station.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <vector>

namespace EventsTest {

inline QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "events_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// A clock in ms since the epoch that moves only when told.
struct TFakeClock {
    qint64 Now = 1700000000000; // 2023-11-14
    void Advance(qint64 ms) { Now += ms; }
    std::function<qint64()> Function() {
        return [this] { return Now; };
    }
};

// What an engine emitted.
struct TRecorder {
    std::vector<TEventRecord> Opened;
    std::vector<TEventRecord> Closed;
    std::vector<TEventRecord> Notified;

    void Attach(TEventEngine& engine) {
        QObject::connect(&engine, &TEventEngine::EventOpened,
                         [this](const TEventRecord& r) { Opened.push_back(r); });
        QObject::connect(&engine, &TEventEngine::EventClosed,
                         [this](const TEventRecord& r) { Closed.push_back(r); });
        QObject::connect(&engine, &TEventEngine::NotifyRequested,
                         [this](const TEventRecord& r) { Notified.push_back(r); });
    }
    int Count(TEventKind kind) const {
        int n = 0;
        for (const TEventRecord& r : Opened)
            n += r.Kind == kind ? 1 : 0;
        return n;
    }
    const TEventRecord* Last(TEventKind kind) const {
        for (auto it = Opened.rbegin(); it != Opened.rend(); ++it)
            if (it->Kind == kind)
                return &*it;
        return nullptr;
    }
};

inline TEventInput Input(TEventKind kind, const QString& host, const QString& text = {},
                         const QString& detail = {}) {
    TEventInput input;
    input.Kind = kind;
    input.Host = host;
    input.Text = text;
    input.Detail = detail;
    return input;
}

} // namespace EventsTest
