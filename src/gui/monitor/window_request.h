#pragma once
// A read of a window's own request manager that runs beside the window thread, so the window
// (and every other window of the station) goes on while a device is slow or silent. The
// window hands its manager over for the read and does not touch it until the result is back;
// so the manager is used by one thread at a time, never by two.
//
// The result comes back as TMibThread's callbacks do: the worker leaves it under a lock and
// posts a bare event; the window thread takes it under the same lock. What the read wrote
// (the values, the rows) is thereby ordered before what `done` reads in a way
// ThreadSanitizer sees too: Qt's event queue orders it as well, but with a lock inside Qt
// that the sanitizer cannot see, and a result carried in the queued call itself was reported
// as a race.

#include <QObject>
#include <QString>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

class TOidManager;

class TWindowRequest : public QObject {
public:
    explicit TWindowRequest(QObject* parent = nullptr);
    // Waits for a read still running (its result is dropped).
    ~TWindowRequest() override;

    // True from Run until its `done` has been called.
    bool Busy() const { return m_busy; }

    // Runs `work` with `manager` on a thread of its own. `done` runs later on this object's
    // thread, from its event loop: with no error, or with the message of what `work` threw.
    // One read at a time: returns false (and runs nothing) while Busy.
    bool Run(TOidManager& manager, std::function<void(TOidManager&)> work,
             std::function<void(const std::optional<QString>& error)> done);

protected:
    void customEvent(QEvent* event) override;

private:
    std::thread m_thread;
    bool m_busy = false;
    std::function<void(const std::optional<QString>&)> m_done; // this object's thread only

    // The hand-over from the worker.
    std::mutex m_mutex;
    bool m_finished = false;
    std::optional<QString> m_error;
};
