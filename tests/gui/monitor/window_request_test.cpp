// The window's reads beside the window thread: every result reaches the window thread once,
// in order, with what the worker wrote visible there (also to ThreadSanitizer: the suite runs
// under it in CI, and a result carried in Qt's queued call itself was reported as a race).

#include "core/common/error.h"
#include "core/snmp/oid_manager.h"
#include "gui/monitor/window_request.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

TEST(WindowRequest, ResultsReachTheWindowThreadOnceAndWhatTheWorkerWroteWithThem) {
    TOidManager manager; // not opened: the work here does not send
    TWindowRequest request;
    constexpr int kReads = 2000;
    int done = 0;
    int errors = 0;
    bool offThread = false;
    bool busyRefused = true;
    for (int i = 0; i < kReads; ++i) {
        auto values = std::make_shared<std::vector<int>>();
        const bool fail = i % 7 == 3;
        ASSERT_TRUE(request.Run(
            manager,
            [values, i, fail](TOidManager&) {
                values->assign(64, i); // written by the worker
                if (fail)
                    throw EError(QStringLiteral("failed %1").arg(i));
            },
            [&, values, i, fail](const std::optional<QString>& error) {
                offThread |= QThread::currentThread() != QCoreApplication::instance()->thread();
                EXPECT_EQ(done, i);
                ++done;
                EXPECT_EQ(error.has_value(), fail) << i;
                if (error) {
                    ++errors;
                    EXPECT_EQ(*error, QStringLiteral("failed %1").arg(i));
                }
                // Read by the window thread.
                ASSERT_EQ(values->size(), 64u);
                EXPECT_EQ(values->front() + values->back(), 2 * i);
            }));
        busyRefused &= !request.Run(
            manager, [](TOidManager&) {}, [](const auto&) {});
        EXPECT_TRUE(request.Busy());
        // The window thread keeps turning its loop without waiting, as a busy one does.
        QElapsedTimer clock;
        clock.start();
        while (request.Busy() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
        ASSERT_FALSE(request.Busy()) << i;
        EXPECT_EQ(done, i + 1);
    }
    EXPECT_TRUE(busyRefused) << "a second read while one runs";
    EXPECT_FALSE(offThread);
    EXPECT_EQ(errors, (kReads + 3) / 7);

    // A read still running when the object goes: it is waited for, its result dropped.
    bool late = false;
    {
        TWindowRequest going;
        going.Run(
            manager, [](TOidManager&) { QThread::msleep(50); }, [&](const auto&) { late = true; });
    }
    VantorelTest::Spin(100);
    EXPECT_FALSE(late);
}
