#include "core/snmp/mib_thread.h"

#include "core/snmp/oid_manager.h"
#include "core/snmp/poll_timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QMetaObject>
#include <chrono>

namespace {

QEvent::Type CallbackEventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// Callbacks run from the owner's event loop share a time budget per pass of that loop, so a
// burst (a thousand rows answering at once) leaves room for timers, input and painting
// between passes. A callback over budget is posted again: Qt delivers what is posted during
// a pass in the next pass. The first callback of a pass always runs, so every burst ends.
constexpr qint64 kCallbackBudgetNs = 20'000'000;

struct TCallbackBudget {
    qint64 usedNs = 0;
    bool resetPosted = false;
};

TCallbackBudget& CallbackBudget() {
    static thread_local TCallbackBudget budget;
    return budget;
}

// Opens the budget of the current pass: a reset posted now runs first in the next pass.
void OpenCallbackBudget() {
    TCallbackBudget& budget = CallbackBudget();
    if (budget.resetPosted)
        return;
    budget.resetPosted = true;
    // The reset must run in this thread's own loop, whichever thread owns the polls.
    static thread_local QObject anchor;
    QMetaObject::invokeMethod(
        &anchor,
        [] {
            TCallbackBudget& next = CallbackBudget();
            next.usedNs = 0;
            next.resetPosted = false;
        },
        Qt::QueuedConnection);
}

} // namespace

TMibThread::TMibThread(const THostInfo& hostInfo, const TMibArray& mibs, TPollEvent onAfterPoll,
                       TPollEvent onBeforePoll, TPollError onPollError, int interval, int timeout)
    : m_host(hostInfo.Host), m_mibs(mibs), m_interval(interval), m_timeout(timeout),
      m_hostInfo(hostInfo), m_onBeforePoll(std::move(onBeforePoll)),
      m_onAfterPoll(std::move(onAfterPoll)), m_onPollError(std::move(onPollError)) {
    m_mibs.detach();
    start();
}

TMibThread::~TMibThread() {
    if (!m_inCallback)
        Finish();
    wait();
}

void TMibThread::ReplaceMibs(const TMibArray& mibs) {
    // The poll thread is blocked in RunInOwner while a callback runs; the lock only orders
    // the memory for it.
    std::lock_guard lock(m_mutex);
    m_nextMibs = mibs;
    m_nextMibs.detach();
    m_hasNextMibs = true;
}

void TMibThread::RequestTermination() {
    m_terminated.store(true);
    std::lock_guard lock(m_mutex);
    m_changed.notify_all();
}

bool TMibThread::Ended() const {
    std::lock_guard lock(m_mutex);
    return m_ended;
}

bool TMibThread::Finish() {
    RequestTermination();
    if (m_inCallback) {
        // We are inside one of this thread's callbacks: the thread waits for us, so we
        // cannot wait for it. It ends after this callback; then the object frees itself.
        if (!m_deleteWhenDone) {
            m_deleteWhenDone = true;
            connect(this, &QThread::finished, this, &QObject::deleteLater);
        }
        return false;
    }
    std::unique_lock lock(m_mutex);
    while (!m_ended) {
        if (m_pending && !m_served) {
            lock.unlock();
            ServePending();
            lock.lock();
            continue;
        }
        m_changed.wait(lock);
    }
    lock.unlock();
    wait();
    return true;
}

void TMibThread::customEvent(QEvent* event) {
    if (event->type() != CallbackEventType())
        return;
    if (!QCoreApplication::instance()) {
        ServePending();
        return;
    }
    OpenCallbackBudget();
    TCallbackBudget& budget = CallbackBudget();
    if (budget.usedNs >= kCallbackBudgetNs) {
        QCoreApplication::postEvent(this, new QEvent(CallbackEventType()));
        return;
    }
    QElapsedTimer clock;
    clock.start();
    ServePending();
    budget.usedNs += clock.nsecsElapsed();
}

bool TMibThread::ServePending() {
    const std::function<void()>* call;
    {
        std::lock_guard lock(m_mutex);
        call = m_pending;
        if (!call || m_served)
            return false;
    }
    std::exception_ptr error;
    m_inCallback = true;
    try {
        (*call)();
    } catch (...) {
        error = std::current_exception();
    }
    m_inCallback = false;
    std::lock_guard lock(m_mutex);
    m_callbackError = error;
    m_served = true;
    m_changed.notify_all();
    return true;
}

void TMibThread::RunInOwner(const std::function<void()>& call) {
    std::unique_lock lock(m_mutex);
    m_pending = &call;
    m_served = false;
    m_callbackError = nullptr;
    // FinishThread may already be waiting in the owner thread: wake it to serve this call.
    m_changed.notify_all();
    QCoreApplication::postEvent(this, new QEvent(CallbackEventType()));
    m_changed.wait(lock, [this] { return m_served; });
    m_pending = nullptr;
    m_served = false;
    std::exception_ptr error = std::exchange(m_callbackError, nullptr);
    lock.unlock();
    if (error)
        std::rethrow_exception(error);
}

bool TMibThread::InterruptibleSleep(int milliseconds) {
    std::unique_lock lock(m_mutex);
    return !m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds),
                               [this] { return m_terminated.load(); });
}

void TMibThread::Cycle(TOidManager& manager) {
    {
        std::lock_guard lock(m_mutex);
        if (m_hasNextMibs) {
            m_mibs = std::move(m_nextMibs);
            m_nextMibs.clear();
            m_hasNextMibs = false;
        }
    }
    if (m_onBeforePoll)
        RunInOwner([this] { m_onBeforePoll(m_hostInfo, m_mibs, m_settled); });
    if (TerminationRequested())
        return;
    manager.GetMibs(m_host, m_mibs, High(m_mibs));
    if (TerminationRequested())
        return;
    if (m_onAfterPoll)
        RunInOwner([this] { m_onAfterPoll(m_hostInfo, m_mibs, m_settled); });
}

void TMibThread::ReportFailure(const QString& text) {
    m_errorText = text;
    // A closing owner gets no more reports.
    if (TerminationRequested() || !m_onPollError)
        return;
    try {
        RunInOwner([this] { m_onPollError(m_hostInfo, m_errorText); });
    } catch (...) {
    }
}

void TMibThread::run() {
    struct TEndMark {
        TMibThread* self;
        ~TEndMark() {
            std::lock_guard lock(self->m_mutex);
            self->m_ended = true;
            self->m_changed.notify_all();
        }
    } endMark{this};

    TOidManager manager;
    try {
        manager.SetTimeout(m_timeout);
        manager.Open();
        // Opening resets the request time-out; the poll waits as long as it was told to.
        manager.SetTimeout(m_timeout);
    } catch (const std::exception& error) {
        // No socket (file handles exhausted): the owner hears of it as of a failed cycle,
        // else its poll would look running while reading nothing. The poll ends.
        ReportFailure(ExceptionText(error));
        return;
    } catch (...) {
        ReportFailure(QStringLiteral("Unknown error"));
        return;
    }

    bool failed = false;
    while (!TerminationRequested()) {
        try {
            Cycle(manager);
            failed = false;
        } catch (const std::exception& error) {
            ReportFailure(ExceptionText(error));
            failed = true;
        } catch (...) {
            m_errorText = QStringLiteral("Unknown error");
            failed = true;
        }
        if (TerminationRequested() ||
            !InterruptibleSleep(PollPauseMs(m_interval, m_settled, failed)))
            break;
    }
}

void FinishThread(TMibThread*& thread) {
    if (!thread)
        return;
    TMibThread* finishing = thread;
    thread = nullptr;
    if (finishing->Finish())
        delete finishing;
}
