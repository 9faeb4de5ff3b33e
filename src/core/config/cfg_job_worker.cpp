#include "core/config/cfg_job_worker.h"

#include <QEventLoop>
#include <QMetaObject>
#include <stdexcept>

TCfgJobWorker::TCfgJobWorker(QObject* parent) : QObject(parent) {}

TCfgJobWorker::~TCfgJobWorker() {
    // Deliveries still posted to this object go with it.
    if (m_thread.joinable())
        m_thread.join();
}

bool TCfgJobWorker::Start(TCfgPageJob job, TOidManager& manager,
                          std::function<void(std::exception_ptr error)> done) {
    if (m_busy)
        return false;
    if (m_thread.joinable())
        m_thread.join(); // the previous run has ended; its end was delivered
    m_busy = true;
    m_ended = false;
    m_error = nullptr;
    m_steps.clear();
    m_done = std::move(done);
    auto requests = std::move(job.Requests);
    m_job = std::move(job);
    m_thread = std::thread([this, requests = std::move(requests), &manager]() mutable {
        std::exception_ptr error;
        try {
            if (requests)
                requests(manager, [this](int step) { PostStep(step); });
        } catch (...) {
            error = std::current_exception();
        }
        // What the requests hold goes here, before the end is handed over.
        requests = nullptr;
        PostEnd(error);
    });
    return true;
}

void TCfgJobWorker::PostStep(int step) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_steps.push_back(step);
    }
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void TCfgJobWorker::PostEnd(std::exception_ptr error) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ended = true;
        m_error = error;
    }
    QMetaObject::invokeMethod(
        this, [this] { Deliver(); }, Qt::QueuedConnection);
}

void TCfgJobWorker::Deliver() {
    if (!m_busy)
        return; // a late delivery of a run already delivered
    std::deque<int> steps;
    bool ended = false;
    std::exception_ptr error;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        steps.swap(m_steps);
        ended = m_ended;
        error = m_error;
    }
    for (int step : steps)
        if (m_job.Step)
            m_job.Step(step);
    if (!ended)
        return;
    if (m_thread.joinable())
        m_thread.join(); // it has handed over its end: nothing is left for it to do
    TCfgPageJob job = std::move(m_job);
    m_job = {};
    std::function<void(std::exception_ptr)> done = std::move(m_done);
    m_done = nullptr;
    m_busy = false;
    if (!error && job.Finish) {
        try {
            job.Finish();
        } catch (...) {
            error = std::current_exception();
        }
    }
    if (job.Cleanup)
        job.Cleanup();
    if (done)
        done(error);
}

void TCfgJobWorker::Run(TCfgPageJob& job, TOidManager& manager) {
    if (m_busy)
        throw std::logic_error("a configuration request is already out");
    QEventLoop loop;
    bool ended = false;
    std::exception_ptr error;
    Start(std::move(job), manager, [&](std::exception_ptr e) {
        error = e;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    if (!ended) {
        // The event loop was told to end: the end is waited for here.
        m_thread.join();
        Deliver();
    }
    if (error)
        std::rethrow_exception(error);
}
