// The station as a process: one copy per user and settings, a second start brings the
// first forward and ends without a window; SIGTERM closes it like the operator would.

#include "gui/app/main_settings.h"
#include "gui/app/single_instance.h"
#include "support/free_port.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <gtest/gtest.h>

namespace {

class ManagerProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_settingsDir = m_dir.filePath(QStringLiteral("settings"));
        SetSettingsDir(m_settingsDir);
        auto settings = OpenMainSettings();
        // A free unprivileged trap port, so the start shows no message box.
        settings->setValue(QStringLiteral("Network/Trap Port"),
                           QString::number(TestSupport::FreeUdpPort()));
        settings->sync();
        SetSettingsDir(QString());
    }

    std::unique_ptr<QProcess> Start() {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("VANTOREL_SETTINGS_DIR"));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(m_dir.path());
        process->start(QStringLiteral(VANTOREL_MANAGER_BIN),
                       {QStringLiteral("--settings-dir"), m_settingsDir});
        return process;
    }

    // Waits until a copy listens for later starts.
    bool WaitListening(int timeoutMs = 10000) {
        const QString name =
            TSingleInstance(QStringLiteral("Vantorel Manager System"), m_settingsDir).ServerName();
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(200))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    // Runs the event loop until `process` ends (so an in-process first copy can answer).
    static bool WaitFinished(QProcess& process, int timeoutMs) {
        if (process.state() == QProcess::NotRunning)
            return true;
        QEventLoop loop;
        QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        return process.state() == QProcess::NotRunning;
    }

    QTemporaryDir m_dir;
    QString m_settingsDir;
};

} // namespace

TEST_F(ManagerProcessTest, SecondStartEndsWithoutWindowAndFirstGoesOn) {
    auto first = Start();
    ASSERT_TRUE(first->waitForStarted(5000));
    ASSERT_TRUE(WaitListening()) << first->readAllStandardError().toStdString();
    auto second = Start();
    ASSERT_TRUE(WaitFinished(*second, 10000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_EQ(first->state(), QProcess::Running);

    // SIGTERM closes the frame as a regular close: trap log and settings written, exit 0.
    ::kill(static_cast<pid_t>(first->processId()), SIGTERM);
    ASSERT_TRUE(WaitFinished(*first, 10000));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("traplog.txt"))));
    SetSettingsDir(m_settingsDir);
    auto settings = OpenMainSettings();
    EXPECT_EQ(settings->value(QStringLiteral("Time Out")).toString(), QStringLiteral("3000"));
    SetSettingsDir(QString());
}

TEST_F(ManagerProcessTest, SecondStartRestoresAMinimizedFirstCopy) {
    // The first copy is this test process, with a minimised window.
    TSingleInstance first(QStringLiteral("Vantorel Manager System"), m_settingsDir);
    ASSERT_TRUE(first.ActivatePreviousInstance());
    QWidget window;
    window.showMinimized();
    first.SetWindow(&window);
    ASSERT_TRUE(window.isMinimized());

    auto second = Start();
    ASSERT_TRUE(WaitFinished(*second, 10000));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_EQ(first.LastActivation(), QStringLiteral("restored"));

    // Not minimised: brought to the front.
    auto third = Start();
    ASSERT_TRUE(WaitFinished(*third, 10000));
    EXPECT_EQ(third->exitCode(), 0);
    EXPECT_EQ(first.LastActivation(), QStringLiteral("raised"));
}

TEST_F(ManagerProcessTest, OtherSettingsDirectoryIsAnotherCopy) {
    const QString a =
        TSingleInstance(QStringLiteral("Vantorel Manager System"), m_settingsDir).ServerName();
    const QString b =
        TSingleInstance(QStringLiteral("Vantorel Manager System"), m_settingsDir + "x")
            .ServerName();
    const QString c = TSingleInstance(QStringLiteral("Vantorel Manager System")).ServerName();
    EXPECT_NE(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(c, TSingleInstance(QStringLiteral("Vantorel Manager System")).ServerName());
}
