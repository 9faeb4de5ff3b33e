/*
 * Drives the simulator as a forked child over three pipes: commands go to its stdin, startup
 * reports and answers come back as lines on its stdout, and stderr only feeds error text. Start
 * reads device and tftp lines until "ready"; Command writes one line and reads one answer line,
 * which Get parses. Stop is called by Start and by the destructor. It ends and reaps the child and
 * closes every pipe.
 */
#include "support/devsim_process.h"
#include "support/child_process.h"

#include <QElapsedTimer>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TestSupport {

namespace {

void CloseFd(int& fd) {
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

DevsimProcess::~DevsimProcess() {
    Stop();
}

QString DevsimProcess::Program() {
    return QStringLiteral(VANTOREL_BIN_DIR) + QStringLiteral("/vantorel-devsim");
}

bool DevsimProcess::Start(const QStringList& arguments, int waitMs) {
    Stop();
    // A simulator that died must not take the test with it when a command is written.
    signal(SIGPIPE, SIG_IGN);
    m_error.clear();
    m_devices.clear();
    m_buffer.clear();
    m_port = 0;
    m_tftpPort = 0;

    QStringList args = arguments;
    if (!args.contains(QStringLiteral("--port")))
        args << QStringLiteral("--port") << QStringLiteral("0");
    const QByteArray program = Program().toLocal8Bit();
    // The QByteArrays stay alive in storage so the char pointers in argv remain valid until execv.
    std::vector<QByteArray> storage{program};
    for (const QString& a : args)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    int in[2], out[2], err[2];
    // O_CLOEXEC keeps these ends out of any other program; the copies dup2 makes on 0, 1 and 2
    // lose that flag and survive execv.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        m_error = QStringLiteral("cannot create pipes");
        return false;
    }
    // The pid is taken before fork so the child can tell whether its parent already died before
    // the death signal was armed, and then exits instead of running orphaned.
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        m_error = QStringLiteral("cannot fork");
        return false;
    }
    if (pid == 0) {
        // A simulator must not outlive a test that crashed.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            _exit(127);
        dup2(in[0], STDIN_FILENO);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        execv(argv[0], argv.data());
        // Reached only when execv fails.
        _exit(127);
    }
    m_pid = pid;
    // The parent closes the child's ends so that the child's exit closes stdout and ReadLine sees
    // end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_stdin = in[1];
    m_stdout = out[0];
    m_stderr = err[0];
    // Non-blocking, so StderrText drains only what is already there.
    fcntl(m_stderr, F_SETFL, O_NONBLOCK);

    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // All lines before "ready" share one waitMs: 10000 ms with 300 ms already spent leaves
        // 9700 for the next line.
        const int left = waitMs - static_cast<int>(timer.elapsed());
        const std::optional<QString> line = ReadLine(std::max(left, 0));
        if (!line) {
            m_error = QStringLiteral("the simulator did not become ready: %1").arg(StderrText());
            Stop();
            return false;
        }
        if (*line == QLatin1String("ready"))
            break;
        const QStringList f = line->split(u'\t');
        // Six tab-separated fields: tag, address, port, product type, name and MAC; other lines
        // are skipped.
        if (f.size() == 6 && f[0] == QLatin1String("device")) {
            DevsimDevice d{f[1], static_cast<quint16>(f[2].toUInt()), f[3].toInt(), f[4], f[5]};
            // The last device line read decides Port().
            m_port = d.Port;
            m_devices.push_back(d);
        } else if (f.size() == 2 && f[0] == QLatin1String("tftp")) {
            m_tftpPort = static_cast<quint16>(f[1].toUInt());
        }
    }
    return true;
}

std::optional<QString> DevsimProcess::ReadLine(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Lines already buffered are returned before any read, so output that arrived together
        // with an earlier line is not lost.
        const qsizetype end = m_buffer.indexOf('\n');
        if (end >= 0) {
            const QString line = QString::fromUtf8(m_buffer.left(end));
            m_buffer.remove(0, end + 1);
            return line;
        }
        if (m_stdout < 0)
            return std::nullopt;
        const int left = timeoutMs - static_cast<int>(timer.elapsed());
        if (left <= 0)
            return std::nullopt;
        pollfd p{m_stdout, POLLIN, 0};
        const int r = poll(&p, 1, left);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return std::nullopt;
        char chunk[4096];
        const ssize_t got = read(m_stdout, chunk, sizeof chunk);
        // End of file or a read error closes stdout; the loop then hands out remaining full lines
        // and afterwards returns nullopt.
        if (got <= 0) {
            CloseFd(m_stdout);
            continue;
        }
        m_buffer.append(chunk, got);
    }
}

QString DevsimProcess::StderrText() {
    QByteArray text;
    char chunk[4096];
    ssize_t got;
    while (m_stderr >= 0 && (got = read(m_stderr, chunk, sizeof chunk)) > 0)
        text.append(chunk, got);
    return QString::fromLocal8Bit(text).trimmed();
}

QString DevsimProcess::Command(const QString& line, int timeoutMs) {
    if (m_pid <= 0 || m_stdin < 0)
        return {};
    const QByteArray data = line.toUtf8() + '\n';
    if (write(m_stdin, data.constData(), static_cast<size_t>(data.size())) != data.size())
        return {};
    return ReadLine(timeoutMs).value_or(QString());
}

std::optional<QString> DevsimProcess::Get(const QString& address, const QString& oid) {
    const QString reply = Command(QStringLiteral("get %1 %2").arg(address, oid));
    // A bare "ok" means the stored value is empty; any other reply, including the empty text of a
    // time-out, gives nullopt.
    if (reply == QLatin1String("ok"))
        return QString();
    if (!reply.startsWith(QLatin1String("ok ")))
        return std::nullopt;
    return reply.mid(3);
}

void DevsimProcess::Stop() {
    if (m_pid > 0) {
        int status = 0;
        m_exitStatus = -1;
        if (m_stdin >= 0) {
            const char quit[] = "quit\n";
            [[maybe_unused]] const ssize_t n = write(m_stdin, quit, sizeof quit - 1);
        }
        // Each step gets 3000 ms, so a stuck child can take about nine seconds to stop.
        bool ended = WaitForExit(m_pid, 3000, &status);
        if (!ended) {
            kill(m_pid, SIGTERM);
            ended = WaitForExit(m_pid, 3000, &status);
        }
        // After a kill or an end by signal, ExitStatus stays -1; only a normal exit records its
        // code.
        if (!ended) {
            kill(m_pid, SIGKILL);
            WaitForExit(m_pid, 3000, &status);
        } else if (WIFEXITED(status)) {
            m_exitStatus = WEXITSTATUS(status);
        }
        m_pid = -1;
    }
    CloseFd(m_stdin);
    CloseFd(m_stdout);
    CloseFd(m_stderr);
}

} // namespace TestSupport
