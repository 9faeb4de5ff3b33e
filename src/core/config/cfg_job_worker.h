#pragma once
// Sends the requests of configuration page jobs (core/config/cfg_page_job.h) from a thread of
// its own, so that the thread that owns the pages (a window's) never waits for a device. The
// job's steps and its end come back to the owner's thread through its event loop. Whatever the
// requests wrote is handed over under a lock together with the step or the end that follows
// it, so the owner reads it only once the worker is done with it (and ThreadSanitizer sees
// why).
//
// The owner hands its request manager over for a run and does not touch it until the run has
// ended: the manager is used by one thread at a time, never by two.

#include "core/config/cfg_page_job.h"

#include <QObject>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

class TCfgJobWorker : public QObject {
public:
    explicit TCfgJobWorker(QObject* parent = nullptr);
    // Waits for a run still going; its end is not delivered.
    ~TCfgJobWorker() override;

    // True from Start until the run's end was delivered.
    bool Busy() const { return m_busy; }

    // Starts the job's requests with `manager` on the worker thread and returns at once.
    // Later, on this object's thread: the job's Step for each step, then (when the requests
    // returned) Finish, then Cleanup, then `done` with what the requests or Finish threw (null
    // when nothing). One run at a time: false, and nothing started, while Busy.
    bool Start(TCfgPageJob job, TOidManager& manager,
               std::function<void(std::exception_ptr error)> done);

    // Start, then this thread's event loop runs (events, timers, repaints, other windows)
    // until the run has ended; throws what the requests or Finish threw. When the event loop
    // is told to end meanwhile (the program quits), the rest of the run is waited for here.
    // Throws std::logic_error while Busy.
    void Run(TCfgPageJob& job, TOidManager& manager);

private:
    // On this object's thread: hands over what the worker left (steps, the end).
    void Deliver();
    // The worker thread's side of handing over.
    void PostStep(int step);
    void PostEnd(std::exception_ptr error);

    std::thread m_thread;
    bool m_busy = false;
    TCfgPageJob m_job; // Step, Finish and Cleanup: used on this object's thread only
    std::function<void(std::exception_ptr)> m_done;

    // Handed over from the worker thread.
    std::mutex m_mutex;
    std::deque<int> m_steps;
    bool m_ended = false;
    std::exception_ptr m_error;
};
