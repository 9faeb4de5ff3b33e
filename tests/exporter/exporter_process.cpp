/*
 * Runs the built exporter as a child of the test, with standard input and output on /dev/null and
 * standard error on a non-blocking pipe. Start forks and execs it, then polls that pipe until the
 * exporter prints its "listening on" line, and takes the chosen port from that line. If the child
 * exits first, or the wait runs out, Start fails and keeps what the child wrote. ReadOutput
 * collects the pipe into m_output, capped near one megabyte, and Start, Output and Stop all call
 * it. Stop sends SIGTERM, falls back to SIGKILL and closes the pipe, so the same object can be
 * started again.
 */
#include "exporter_process.h"

#include "support/child_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

ExporterProcess::~ExporterProcess() {
    // Waits at most five seconds for a clean exit before SIGKILL, which keeps teardown short.
    Stop(5000);
}

QString ExporterProcess::Program() {
    return QStringLiteral(VANTOREL_BIN_DIR) + QStringLiteral("/vantorel-exporter");
}

bool ExporterProcess::Start(const QStringList& arguments, int waitMs) {
    // Stops any earlier child and clears its output, so nothing from a previous run reaches this
    // one.
    Stop();
    m_output.clear();
    m_error.clear();
    m_port = 0;
    QStringList args = arguments;
    bool listens = false;
    // Any argument that begins with --listen counts, both "--listen X" and "--listen=X".
    for (const QString& a : args)
        listens = listens || a.startsWith(QLatin1String("--listen"));
    if (!listens)
        args << QStringLiteral("--listen") << QStringLiteral("127.0.0.1:0");
    const QByteArray program = Program().toLocal8Bit();
    // storage owns the bytes and argv points into them. Both are built before the fork, so the
    // child only has to call execv.
    std::vector<QByteArray> storage{program};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int err[2];
    // O_CLOEXEC is not copied by dup2, so the exporter keeps its standard error while the original
    // pipe ends close on exec.
    if (pipe2(err, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot create a pipe");
        return false;
    }
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = QStringLiteral("cannot fork");
        return false;
    }
    if (pid == 0) {
        // An exporter must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        // If the test died before prctl took effect, no signal would ever come, so the child stops
        // at once.
        if (getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    m_pid = pid;
    m_stderr = err[0];
    // The pipe is non-blocking, so ReadOutput can drain it until read returns nothing without
    // hanging.
    fcntl(m_stderr, F_SETFL, O_NONBLOCK);

    static const QRegularExpression listening(
        QStringLiteral("listening on https?://[0-9.]+:(\\d+)"));
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < waitMs) {
        ReadOutput(100);
        // The whole collected output is matched on every round, because the line can arrive in
        // pieces.
        const QRegularExpressionMatch match = listening.match(QString::fromLocal8Bit(m_output));
        if (match.hasMatch()) {
            m_port = static_cast<quint16>(match.captured(1).toUInt());
            return true;
        }
        int status = 0;
        // WNOHANG reaps the child without blocking. A child that ended by a signal reports -1.
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            ReadOutput(0);
            m_pid = -1;
            m_error = QStringLiteral("the exporter ended (status %1): %2")
                          .arg(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                          .arg(QString::fromLocal8Bit(m_output));
            return false;
        }
    }
    m_error = QStringLiteral("the exporter did not say where it listens: ") +
              QString::fromLocal8Bit(m_output);
    Stop();
    return false;
}

void ExporterProcess::ReadOutput(int timeoutMs) {
    if (m_stderr < 0)
        return;
    pollfd p{m_stderr, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0)
        return;
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(m_stderr, buffer, sizeof buffer);
        if (got <= 0)
            break;
        m_output.append(buffer, static_cast<qsizetype>(got));
        // Past 1 MiB only the last 512 KiB is kept, so the most recent lines survive.
        if (m_output.size() > (1 << 20))
            m_output = m_output.right(1 << 19); // a chatty exporter must not fill the test
    }
}

QString ExporterProcess::Output() {
    ReadOutput(0);
    return QString::fromLocal8Bit(m_output);
}

long ExporterProcess::ResidentKb() const {
    // The /proc status line "VmRSS:   12345 kB" gives 12345.
    if (m_pid <= 0)
        return 0;
    QFile status(QStringLiteral("/proc/%1/status").arg(m_pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').front().toLong();
    return 0;
}

int ExporterProcess::Stop(int waitMs) {
    // With no child running, only the pipe is closed.
    if (m_pid <= 0) {
        if (m_stderr >= 0) {
            close(m_stderr);
            m_stderr = -1;
        }
        return -1;
    }
    kill(m_pid, SIGTERM);
    int status = 0;
    int result = -1;
    if (WaitForExit(m_pid, waitMs, &status)) {
        result = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    } else {
        // The process is killed outright and the result stays -1.
        kill(m_pid, SIGKILL);
        WaitForExit(m_pid, 2000, &status);
    }
    m_pid = -1;
    // Reads what the child wrote before it ended, so Output() still shows it after Stop.
    ReadOutput(0);
    close(m_stderr);
    m_stderr = -1;
    return result;
}

} // namespace TestSupport
