#pragma once
// The background poll: one thread reads one list of MIB variables from one host again and
// again and reports each result to its owner through callbacks.
//
// How the callbacks reach the owner: the TMibThread object lives in the thread that created
// it (the GUI thread). To run a callback the poll thread stores it in a one-slot mailbox,
// posts an event to the TMibThread object and blocks until the owner has run it. The owner
// runs it either from its event loop (customEvent) or from FinishThread, which serves the
// mailbox itself while it waits for the thread to end; so a poll thread is never left
// blocked on a callback, FinishThread never deadlocks, and no other events of the owner run
// re-entrantly during FinishThread. Deleting the object drops its undelivered event, so
// once FinishThread has returned no callback of that thread runs any more.
//
// Timing of the cycles (PollPauseMs): the first cycle starts at once; while Settled is false a
// successful cycle is followed by the next after one 100 ms pause; a failed cycle is repeated
// after the full Interval; once a callback has set Settled, cycles follow every Interval. The
// termination request is looked at before each step of a cycle and ends a pause at once.
// A poll whose request manager cannot be opened (no file handle left for its socket) calls
// OnPollError once with the reason, as a failed cycle does, and ends.
//
// The hosts view's rows do not use threads: they run on TPollEngine (core/poll), with the
// same timing and callbacks. A window that polls one host uses this class.

#include "core/snmp/host_info.h"
#include "core/snmp/mib.h"

#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

// The callbacks of a poll, one set for every client. Each receives the thread's THostInfo:
// a window reads Host, a hosts-view row also finds its record through Device. Any of them
// may be empty.
using TPollEvent = std::function<void(THostInfo& hostInfo, TMibArray& mibs, bool& settled)>;
using TPollError = std::function<void(THostInfo& hostInfo, const QString& errorText)>;

class TMibThread : public QThread {
public:
    // Takes a deep copy of `mibs` and starts the thread at once. A window passes
    // THostInfo::ForWindow(host). `timeout` is the request time-out in ms (kept within
    // 1000..30000).
    TMibThread(const THostInfo& hostInfo, const TMibArray& mibs, TPollEvent onAfterPoll,
               TPollEvent onBeforePoll, TPollError onPollError, int interval, int timeout);
    // Stops and joins the thread like FinishThread (prefer FinishThread).
    ~TMibThread() override;

    // Only from inside one of this thread's callbacks: the next cycles read a copy of these.
    void ReplaceMibs(const TMibArray& mibs);

    // Asks the thread to end; it does not wait. FinishThread waits.
    void RequestTermination();
    bool TerminationRequested() const { return m_terminated.load(); }
    // True once the poll loop has left (also when the manager failed to open).
    bool Ended() const;

    // Readable from the callbacks (the poll thread is waiting then).
    const QString& Host() const { return m_host; }
    const QString& ErrorText() const { return m_errorText; }
    bool Settled() const { return m_settled; }
    const TMibArray& Mibs() const { return m_mibs; }
    int Interval() const { return m_interval; }
    int Timeout() const { return m_timeout; }
    const THostInfo& HostInfo() const { return m_hostInfo; }

    // Asks the thread to end and waits until it has, serving its callbacks meanwhile; true
    // when it has ended. Owner thread only. Called from inside one of this thread's own
    // callbacks it cannot wait: it returns false at once and the object frees itself once
    // the thread has ended.
    bool Finish();

protected:
    void run() override;
    void customEvent(QEvent* event) override;

private:
    void Cycle(class TOidManager& manager);
    // Keeps `text` as ErrorText and runs OnPollError with it, unless termination was asked.
    void ReportFailure(const QString& text);
    // Runs `call` on the owner thread and waits for it; rethrows what it threw.
    void RunInOwner(const std::function<void()>& call);
    // Runs the waiting callback, if any (owner thread). Returns whether one ran.
    bool ServePending();
    bool InterruptibleSleep(int milliseconds);

    QString m_host;
    QString m_errorText;
    bool m_settled = false;
    TMibArray m_mibs;
    TMibArray m_nextMibs;
    bool m_hasNextMibs = false;
    int m_interval;
    int m_timeout;
    THostInfo m_hostInfo;

    TPollEvent m_onBeforePoll, m_onAfterPoll;
    TPollError m_onPollError;

    std::atomic<bool> m_terminated{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const std::function<void()>* m_pending = nullptr; // the mailbox
    bool m_served = false;
    std::exception_ptr m_callbackError;
    bool m_ended = false;
    bool m_inCallback = false;     // owner side: a callback of this thread is running
    bool m_deleteWhenDone = false; // Finish was called from inside a callback
};

// Asks `thread` to end, keeps serving its callbacks while waiting for it, frees it and sets
// the pointer to null. Does nothing for a null pointer.
void FinishThread(TMibThread*& thread);
