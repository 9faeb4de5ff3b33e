/*
 * Runs Net-SNMP command-line tools as child processes and talks to the simulator over plain UDP
 * sockets. Spawn forks a child whose stdout and stderr go to close-on-exec pipes and whose stdin
 * is /dev/null. RunTool and TrapReceiver both read those pipes with poll until the child closes
 * them or a deadline passes. Exchange and Broadcast encode a TSnmpMessage with SnmpCodec, send it
 * from a fresh datagram socket and decode what comes back. TrapReceiver needs Start before
 * WaitForTraps, and its destructor terminates snmptrapd and removes the config file Start wrote.
 */
#include "net_snmp_tool.h"

#include "core/snmp/snmp_codec.h"
#include "support/free_port.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace DevsimTest {

namespace {

// Returns the child's pid, or -1 if a pipe cannot be made or fork fails. The argv pointers point
// into the local-8-bit copies in storage, so storage must stay alive until execvp.
pid_t Spawn(const QString& program, const QStringList& arguments, int& out, int& err) {
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& a : arguments)
        storage.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    int o[2], e[2];
    if (pipe2(o, O_CLOEXEC) != 0 || pipe2(e, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        // The child is sent SIGKILL when the parent dies, so a crashed test leaves no tool
        // running.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        const int null = open("/dev/null", O_RDONLY);
        // Copies made by dup2 do not carry close-on-exec, so across exec the child keeps only
        // these three descriptors while the original pipe ends close.
        dup2(null, STDIN_FILENO);
        dup2(o[1], STDOUT_FILENO);
        dup2(e[1], STDERR_FILENO);
        execvp(argv[0], argv.data());
        // _exit skips the parent's atexit handlers and stdio flushing in the child; 127 reports
        // that exec failed.
        _exit(127);
    }
    // The parent drops its write ends, so reads reach end-of-file once the child closes its ends.
    close(o[1]);
    close(e[1]);
    out = o[0];
    err = e[0];
    return pid;
}

// inet_pton's result is not checked, so text that is not a dotted IPv4 address leaves sin_addr as
// value-initialized.
sockaddr_in Address(const QString& address, quint16 port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, address.toLatin1().constData(), &sa.sin_addr);
    return sa;
}

} // namespace

// Drains stdout and stderr together, so neither pipe fills and blocks the child. Polling in 100 ms
// slices rechecks the deadline at least that often. The loop ends when both streams reach
// end-of-file or timeoutMs passes.
ToolResult RunTool(const QString& program, const QStringList& arguments, int timeoutMs) {
    ToolResult result;
    int out = -1, err = -1;
    const pid_t pid = Spawn(program, arguments, out, err);
    if (pid < 0)
        return result;
    QByteArray outText, errText;
    QElapsedTimer timer;
    timer.start();
    bool outOpen = true, errOpen = true;
    while ((outOpen || errOpen) && timer.elapsed() < timeoutMs) {
        // poll ignores an entry with a negative descriptor, so a stream that has ended is no
        // longer watched.
        pollfd p[2] = {{outOpen ? out : -1, POLLIN, 0}, {errOpen ? err : -1, POLLIN, 0}};
        if (poll(p, 2, 100) <= 0)
            continue;
        char chunk[8192];
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a pipe whose writer is gone is read once more; read then
            // returns 0 and marks the stream closed.
            if (!(p[i].revents & (POLLIN | POLLHUP)))
                continue;
            const ssize_t got = read(p[i].fd, chunk, sizeof chunk);
            if (got <= 0)
                (i == 0 ? outOpen : errOpen) = false;
            else
                (i == 0 ? outText : errText).append(chunk, got);
        }
    }
    close(out);
    close(err);
    int status = 0;
    // A stream still open means the deadline ended the loop. The child is killed so that waitpid
    // cannot block.
    if (outOpen || errOpen)
        kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    // The exit code counts only when both streams ended and the child exited normally; a timeout
    // or death by signal gives -1.
    result.ExitCode = (!outOpen && !errOpen && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    result.Out = QString::fromLocal8Bit(outText);
    result.Err = QString::fromLocal8Bit(errText);
    return result;
}

ToolResult Snmp(const QString& tool, const QString& address, quint16 port,
                const QStringList& arguments, const QString& community, int timeoutSeconds) {
    QStringList args{QStringLiteral("-v1"),
                     QStringLiteral("-c"),
                     community,
                     QStringLiteral("-t"),
                     QString::number(timeoutSeconds),
                     QStringLiteral("-r"),
                     QStringLiteral("0"),
                     QStringLiteral("-On"),
                     QStringLiteral("-m"),
                     QString(), // no MIB files: numeric OIDs only
                     QStringLiteral("%1:%2").arg(address).arg(port)};
    return RunTool(tool, args + arguments);
}

// Sends one datagram from an unbound socket, which gets an ephemeral port. It then waits up to
// timeoutMs for the first datagram from any sender. It yields nullopt on silence or when that
// datagram fails to decode. The 64 KiB buffer holds any UDP payload.
std::optional<TSnmpMessage> Exchange(const QString& address, quint16 port,
                                     const TSnmpMessage& request, int timeoutMs) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const sockaddr_in to = Address(address, port);
    const QByteArray datagram = SnmpCodec::Encode(request);
    sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::optional<TSnmpMessage> answer;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, timeoutMs) > 0) {
        char buffer[65536];
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        TSnmpMessage m;
        if (got > 0 && SnmpCodec::Decode(buffer, static_cast<size_t>(got), m))
            answer = m;
    }
    close(fd);
    return answer;
}

// Broadcasting needs SO_BROADCAST. While fewer than expected answers have arrived, each wait runs
// to the 5 s limit. After that, each wait is at most 300 ms, and one quiet wait ends the loop. For
// example, with expected 3 and three answers by 40 ms, it returns at about 340 ms. Datagrams that
// fail to decode are dropped.
std::vector<Answer> Broadcast(quint16 port, const TSnmpMessage& request, int expected) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // A thousand answers must fit while a busy test machine schedules the reader late.
    const int buffer = 4 << 20;
    // 4 << 20 asks for 4 MiB; the kernel may grant a different size.
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
    const sockaddr_in to = Address(QStringLiteral("127.255.255.255"), port);
    const QByteArray datagram = SnmpCodec::Encode(request);
    sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
           reinterpret_cast<const sockaddr*>(&to), sizeof to);
    std::vector<Answer> answers;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const bool complete = static_cast<int>(answers.size()) >= expected;
        const int left = 5000 - static_cast<int>(timer.elapsed());
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, complete ? std::min(300, left) : left) <= 0) {
            if (complete)
                break;
            continue;
        }
        char data[65536];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t got =
            recvfrom(fd, data, sizeof data, 0, reinterpret_cast<sockaddr*>(&from), &length);
        TSnmpMessage m;
        if (got > 0 && SnmpCodec::Decode(data, static_cast<size_t>(got), m)) {
            // From holds the sender's address as dotted text.
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            answers.push_back({QString::fromLatin1(text), m});
        }
    }
    close(fd);
    return answers;
}

TrapReceiver::TrapReceiver() = default;

// SIGTERM followed by waitpid reaps snmptrapd. The config file is removed only if Start got far
// enough to name it.
TrapReceiver::~TrapReceiver() {
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0)
        close(m_out);
    if (!m_configPath.isEmpty())
        QFile::remove(m_configPath);
}

bool TrapReceiver::Start() {
    m_port = TestSupport::FreeUdpPort();
    // The test process id in the file name keeps parallel test processes from sharing one config
    // file.
    m_configPath = QDir::tempPath() + QStringLiteral("/devsim-snmptrapd-%1.conf").arg(getpid());
    QFile config(m_configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write("disableAuthorization yes\n") < 0) {
        m_error = QStringLiteral("cannot write %1").arg(m_configPath);
        return false;
    }
    config.close();
    int err = -1;
    // -f keeps snmptrapd in the foreground and -Lo logs to stdout, which is the pipe read here. -C
    // together with -c limits it to this config file. -F prints one "TRAP|"-prefixed line per
    // trap.
    m_pid = Spawn(QStringLiteral("snmptrapd"),
                  {QStringLiteral("-f"), QStringLiteral("-Lo"), QStringLiteral("-n"),
                   QStringLiteral("-C"), QStringLiteral("-c"), m_configPath, QStringLiteral("-m"),
                   QString(), QStringLiteral("-On"), QStringLiteral("-F"),
                   QStringLiteral("TRAP|%a|%N|%w|%q|%v\n"),
                   QStringLiteral("udp:127.0.0.1:%1").arg(m_port)},
                  m_out, err);
    // Only stdout is read, so the stderr read end is closed at once.
    if (err >= 0)
        close(err);
    if (m_pid < 0) {
        m_error = QStringLiteral("cannot start snmptrapd");
        return false;
    }
    // snmptrapd announces itself once it listens.
    QElapsedTimer timer;
    timer.start();
    // Waits up to 5 s for the banner. A read of 0 means snmptrapd closed stdout, and what it
    // printed goes into the error text.
    while (timer.elapsed() < 5000) {
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char chunk[4096];
        const ssize_t got = read(m_out, chunk, sizeof chunk);
        if (got <= 0)
            break;
        m_buffer.append(chunk, got);
        if (m_buffer.contains("NET-SNMP version")) {
            // Clears the buffer so the banner text is never parsed as trap lines.
            m_buffer.clear();
            return true;
        }
    }
    m_error = QStringLiteral("snmptrapd did not start: %1").arg(QString::fromLocal8Bit(m_buffer));
    return false;
}

QStringList TrapReceiver::WaitForTraps(int count, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (m_traps.size() < count && timer.elapsed() < timeoutMs) {
        pollfd p{m_out, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
            char chunk[4096];
            const ssize_t got = read(m_out, chunk, sizeof chunk);
            if (got <= 0)
                break;
            m_buffer.append(chunk, got);
        }
        qsizetype end;
        while ((end = m_buffer.indexOf('\n')) >= 0) {
            const QString line = QString::fromLocal8Bit(m_buffer.left(end)).trimmed();
            m_buffer.remove(0, end + 1);
            if (line.startsWith(QLatin1String("TRAP|")))
                m_traps << line.mid(5);
        }
    }
    return m_traps;
}

} // namespace DevsimTest
