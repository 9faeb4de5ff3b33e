// The worker that sends a page job's requests from a thread of its own: where each part of a
// job runs, in which order, what a failure does, and that the owner's event loop goes on
// while the requests wait. Jobs here send nothing (the manager is never used).

#include "core/config/cfg_job_worker.h"
#include "core/config/cfg_page_job.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Same single-application helper as in the other tests, under this test's name.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "cfg_job_worker_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// A job whose requests report three steps, each after a short wait, and record their thread.
struct TRecordedJob {
    // Texts appended by Step, Finish and Cleanup in call order. The tests check that these
    // callbacks run on the owner's thread.
    QStringList Order;
    // Atomic because the worker thread writes it and the test thread reads it after the run.
    std::atomic<QThread*> RequestsThread{nullptr};
    // Thread of the last Step call, compared against the test thread.
    QThread* StepThread = nullptr;
    // Thread of the Finish call, compared against the test thread.
    QThread* FinishThread = nullptr;
    // Written by the requests, each slot once, before the step that reports it.
    std::shared_ptr<std::vector<int>> Read = std::make_shared<std::vector<int>>(3, 0);

    // Builds a job whose four callbacks capture `this`, so the TRecordedJob must outlive any run
    // of the job. With `fail` set, the requests throw after all three steps.
    TCfgPageJob Job(bool fail = false) {
        TCfgPageJob job;
        // Takes its own copy of the shared_ptr to Read, so the vector stays alive for as long as
        // the requests hold it.
        job.Requests = [this, fail, read = Read](TOidManager&, const TProgressCallback& step) {
            RequestsThread = QThread::currentThread();
            for (int i = 0; i < 3; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                (*read)[static_cast<size_t>(i)] = i + 1;
                // Reported from the worker thread after slot i is written. The matching Step on
                // the owner's thread must already see it: step 1 reads 2.
                step(i);
            }
            if (fail)
                throw std::runtime_error("no answer");
        };
        // Reads the slot named by the step, which tests that writes made on the worker are visible
        // where the step is delivered.
        job.Step = [this](int step) {
            StepThread = QThread::currentThread();
            // Whatever the requests wrote before a step is there.
            Order << QStringLiteral("step %1 read %2")
                         .arg(step)
                         .arg((*Read)[static_cast<size_t>(step)]);
        };
        // Reads the last slot, which is 3 only if all three requests finished before Finish.
        job.Finish = [this] {
            FinishThread = QThread::currentThread();
            Order << QStringLiteral("finish read %1").arg(Read->back());
        };
        // Only appends, so the tests can see Cleanup runs both after success and after a failure.
        job.Cleanup = [this] { Order << QStringLiteral("cleanup"); };
        return job;
    }
};

// Run blocks until the job is done. The three 20 ms sleeps give a 5 ms timer time to fire, so
// ticks > 0 shows Run keeps the caller's event loop turning while the requests wait.
TEST(CfgJobWorker, RequestsRunOnTheWorkerAndTheRestHereWhileTheEventLoopGoesOn) {
    App();
    TCfgJobWorker worker;
    TOidManager manager;
    TRecordedJob recorded;
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(5);
    TCfgPageJob job = recorded.Job();
    // Returns only after Cleanup. Steps, Finish and Cleanup all run on this thread, in that order.
    worker.Run(job, manager);
    EXPECT_FALSE(worker.Busy());
    EXPECT_EQ(recorded.Order, QStringList({"step 0 read 1", "step 1 read 2", "step 2 read 3",
                                           "finish read 3", "cleanup"}));
    EXPECT_NE(recorded.RequestsThread.load(), QThread::currentThread());
    EXPECT_EQ(recorded.StepThread, QThread::currentThread());
    EXPECT_EQ(recorded.FinishThread, QThread::currentThread());
    EXPECT_GT(ticks, 0); // the owner's timers ran while the requests waited
}

// The exception thrown by the requests on the worker comes back out of Run on this thread. Finish
// is skipped, Cleanup still runs, and the worker is not left busy.
TEST(CfgJobWorker, AFailureIsThrownHereWithoutFinishAndWithCleanup) {
    App();
    TCfgJobWorker worker;
    TOidManager manager;
    TRecordedJob recorded;
    TCfgPageJob job = recorded.Job(true);
    try {
        worker.Run(job, manager);
        FAIL() << "no failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "no answer");
    }
    EXPECT_EQ(recorded.Order,
              QStringList({"step 0 read 1", "step 1 read 2", "step 2 read 3", "cleanup"}));
    // The worker takes the next job.
    TRecordedJob next;
    // A fresh job on the same worker runs to completion with all five entries.
    TCfgPageJob again = next.Job();
    worker.Run(again, manager);
    EXPECT_EQ(next.Order.size(), 5);
}

// Start is the asynchronous form: it returns true and later calls back with a null exception_ptr
// on success. While it is busy, a second Start returns false and Run throws logic_error; neither
// touches the second job.
TEST(CfgJobWorker, OneRunAtATime) {
    App();
    TCfgJobWorker worker;
    TOidManager manager;
    TRecordedJob first;
    bool done = false;
    ASSERT_TRUE(worker.Start(first.Job(), manager, [&](std::exception_ptr error) {
        EXPECT_FALSE(error);
        done = true;
    }));
    EXPECT_TRUE(worker.Busy());
    TRecordedJob second;
    EXPECT_FALSE(worker.Start(second.Job(), manager, [](std::exception_ptr) {}));
    TCfgPageJob job = second.Job();
    EXPECT_THROW(worker.Run(job, manager), std::logic_error);
    // Polls for up to 1000 × 2 ms. The callback, like Step and Finish, is only delivered when this
    // thread processes events.
    for (int i = 0; i < 1000 && !done; ++i) {
        QCoreApplication::processEvents();
        QThread::msleep(2);
    }
    EXPECT_TRUE(done);
    EXPECT_EQ(first.Order.size(), 5);
    EXPECT_TRUE(second.Order.isEmpty());
}

// Destroying the worker mid-run blocks until the requests finish, since RequestsThread is set once
// the scope ends. Nothing queued for the owner is delivered afterwards: no step, no finish, no
// callback, even after processEvents.
TEST(CfgJobWorker, GoingAwayDuringARunWaitsForItAndDeliversNothing) {
    App();
    TOidManager manager;
    TRecordedJob recorded;
    bool done = false;
    {
        TCfgJobWorker worker;
        ASSERT_TRUE(
            worker.Start(recorded.Job(), manager, [&](std::exception_ptr) { done = true; }));
    }
    EXPECT_NE(recorded.RequestsThread.load(), nullptr); // it ran to its end
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
    EXPECT_TRUE(recorded.Order.isEmpty());
}

// RunPageJobHere runs all four parts on the current thread in the order requests, step, finish,
// cleanup.
TEST(CfgPageJob, RunHereAndAChainOfTwo) {
    TOidManager manager;
    QStringList order;
    auto job = [&order](const QString& name, bool fail) {
        TCfgPageJob j;
        j.Requests = [&order, name, fail](TOidManager&, const TProgressCallback& step) {
            order << name + " requests";
            step(7);
            if (fail)
                throw std::runtime_error("failed");
        };
        j.Step = [&order, name](int step) { order << name + QStringLiteral(" step %1").arg(step); };
        j.Finish = [&order, name] { order << name + " finish"; };
        j.Cleanup = [&order, name] { order << name + " cleanup"; };
        return j;
    };
    TCfgPageJob single = job("a", false);
    RunPageJobHere(single, manager);
    EXPECT_EQ(order, QStringList({"a requests", "a step 7", "a finish", "a cleanup"}));

    order.clear();
    // A chain runs both request parts first, then both finishes, then both cleanups, each time a
    // before b. The step the chained requests report reaches neither job's Step.
    TCfgPageJob chain = ChainPageJobs(job("a", false), job("b", false));
    RunPageJobHere(chain, manager);
    EXPECT_EQ(order, QStringList({"a requests", "b requests", "a finish", "b finish", "a cleanup",
                                  "b cleanup"}));

    order.clear();
    // When a's requests throw, b's requests and both finishes are skipped. Both cleanups still run
    // before the exception leaves RunPageJobHere.
    TCfgPageJob failing = ChainPageJobs(job("a", true), job("b", false));
    EXPECT_THROW(RunPageJobHere(failing, manager), std::runtime_error);
    EXPECT_EQ(order, QStringList({"a requests", "a cleanup", "b cleanup"}));
}

} // namespace
