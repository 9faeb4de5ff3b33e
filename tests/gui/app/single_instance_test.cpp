// The station as a process: one copy per user and settings, a second start brings the
// first forward and ends without a window; SIGTERM closes it like the operator would.

#include "core/net/udp_socket.h"
#include "core/traps/trap_log.h"
#include "gui/app/main_settings.h"
#include "gui/app/single_instance.h"
#include "support/devsim_process.h"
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
        m_trapPort = TestSupport::FreeUdpPort();
        settings->setValue(QStringLiteral("Network/Trap Port"), QString::number(m_trapPort));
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

    // The station answers on its single-instance socket before its frame has bound the trap
    // port: wait until the port is taken, so that no trap is sent before anyone listens.
    bool WaitTrapPortBound(int timeoutMs = 10000) const {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            try {
                TUdpSocket probe;
                probe.Open(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_trapPort));
            } catch (const ESocketError&) {
                return true; // in use: the station has it
            }
            QThread::msleep(20);
        }
        return false;
    }

    // Sends `signal` to the process while it runs. Once it has ended its process id is 0,
    // and kill(0, ...) would signal the whole process group: ctest and its shell too.
    static void Signal(QProcess& process, int signal) {
        const auto pid = static_cast<pid_t>(process.processId());
        ASSERT_GT(pid, 0) << "the process ended early: "
                          << process.readAllStandardError().toStdString();
        ::kill(pid, signal);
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
    quint16 m_trapPort = 0;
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
    Signal(*first, SIGTERM);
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

TEST_F(ManagerProcessTest, SimulatorTrapsAreInTheLogFileWhileTheStationRuns) {
    if (!QFile::exists(TestSupport::DevsimProcess::Program()))
        GTEST_SKIP() << "device simulator not built";
    auto station = Start();
    ASSERT_TRUE(station->waitForStarted(5000));
    ASSERT_TRUE(WaitListening()) << station->readAllStandardError().toStdString();
    ASSERT_TRUE(WaitTrapPortBound()) << station->readAllStandardError().toStdString();
    TestSupport::DevsimProcess sim;
    ASSERT_TRUE(sim.Start(
        {"--fleet", "1:1,5:1", "--trap-to", QStringLiteral("127.0.0.1:%1").arg(m_trapPort)}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString bridge = sim.Devices()[1].Address;
    ASSERT_EQ(sim.Command("trap " + ap + " cold"), QStringLiteral("ok"));
    ASSERT_EQ(sim.Command("trap " + bridge + " specific 12"), QStringLiteral("ok"));
    const QString logPath = m_dir.filePath(QStringLiteral("traplog.txt"));
    QStringList lines;
    QElapsedTimer timer;
    timer.start();
    while (lines.size() < 2 && timer.elapsed() < 10000) {
        QThread::msleep(50);
        if (QFile::exists(logPath))
            lines = TTrapLog::ReadLines(logPath);
    }
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // The station is still running: each line reached the file as it arrived.
    EXPECT_EQ(station->state(), QProcess::Running);
    QStringList agents;
    QStringList texts;
    for (const QString& line : lines) {
        const QStringList fields = line.split('\t');
        ASSERT_EQ(fields.size(), 3) << line.toStdString();
        agents << fields[1];
        texts << fields[2];
    }
    EXPECT_TRUE(agents.contains(ap));
    EXPECT_TRUE(agents.contains(bridge));
    EXPECT_TRUE(texts.contains(QStringLiteral("Host is initializing (cold start).")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Trap 12")));
    Signal(*station, SIGINT);
    ASSERT_TRUE(WaitFinished(*station, 10000));
    EXPECT_EQ(station->exitCode(), 0);
    EXPECT_EQ(TTrapLog::ReadLines(logPath).size(), 2); // written again at the end, same lines
}
