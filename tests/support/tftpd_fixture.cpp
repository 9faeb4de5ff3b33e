/*
 * Runs tftpd-hpa as a child process that serves a temporary directory on a free loopback UDP port.
 * Start spawns in.tftpd with its output going to a log file. It then polls: waitpid notices an
 * early exit, and Answers sends a TFTP read request for a missing file and accepts an error reply
 * as proof that the server is up. A server that exits early is retried on a fresh port, up to
 * three times. Stop ends the child; the destructor and each Start also call it. FileBytes and
 * PutFile read and write files in the served directory.
 */
#include "support/tftpd_fixture.h"
#include "support/child_process.h"

#include "support/free_port.h"

#include "core/firmware/tftp_packet.h"
#include "core/net/udp_socket.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace TestSupport {

TftpdProcess::TftpdProcess() : m_dir(std::make_unique<QTemporaryDir>()) {}

TftpdProcess::~TftpdProcess() {
    Stop();
}

// Checks two fixed locations, and the first that exists wins; when neither exists the result is
// empty, so Installed() is false.
QString TftpdProcess::Program() {
    for (const char* path : {"/usr/sbin/in.tftpd", "/usr/bin/in.tftpd"})
        if (QFile::exists(QString::fromLatin1(path)))
            return QString::fromLatin1(path);
    return {};
}

std::optional<QByteArray> TftpdProcess::FileBytes(const QString& name) const {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool TftpdProcess::PutFile(const QString& name, const QByteArray& bytes) const {
    QFile file(m_dir->filePath(name));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    file.write(bytes);
    file.close();
    // The server writes as its own user (nobody when started by root).
    return ::chmod(m_dir->filePath(name).toLocal8Bit().constData(), 0666) == 0;
}

bool TftpdProcess::Start(const QStringList& options, int waitMs) {
    // Stopping first keeps a repeated Start from leaving an earlier child running.
    Stop();
    m_error.clear();
    if (!Installed()) {
        m_error = QStringLiteral("tftpd-hpa (in.tftpd) is not installed");
        return false;
    }
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // Run by root the server drops to "nobody", which must be able to create files here.
    ::chmod(m_dir->path().toLocal8Bit().constData(), 0777);
    // The log sits beside the served directory, not inside it, so it never shows up among the
    // served files.
    const QByteArray logPath = (m_dir->path() + QStringLiteral(".log")).toLocal8Bit();
    QString user;
    // Only a non-root caller passes -u, naming its own user; run as root, the server picks its
    // user itself.
    if (::geteuid() != 0)
        if (const passwd* pw = ::getpwuid(::geteuid()))
            user = QString::fromLocal8Bit(pw->pw_name);

    // Each attempt takes a new port, and only an early exit leads to another attempt.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_port = FreeUdpPort();
        QStringList args = {Program(), QStringLiteral("-L"), QStringLiteral("-a"),
                            QStringLiteral("127.0.0.1:%1").arg(m_port)};
        if (!user.isEmpty())
            args << QStringLiteral("-u") << user;
        args << options << QStringLiteral("-s") << m_dir->path();
        // store keeps the 8-bit strings alive while argv points into them; argv ends with nullptr
        // as posix_spawn requires.
        std::vector<QByteArray> store;
        for (const QString& a : args)
            store.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : store)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Each attempt truncates the log; stderr shares it with stdout, and stdin reads /dev/null.
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        // posix_spawn does no PATH search, so argv[0] must be the full path from Program().
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_error = QStringLiteral("cannot start in.tftpd: %1")
                          .arg(QString::fromLocal8Bit(std::strerror(rc)));
            return false;
        }
        m_pid = pid;
        QElapsedTimer clock;
        clock.start();
        bool exited = false;
        // Each round either reaps an exited child or waits up to 100 ms for a probe reply.
        while (clock.elapsed() < waitMs) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                exited = true;
                m_pid = -1;
                break;
            }
            if (Answers(100))
                return true;
        }
        QFile log(QString::fromLocal8Bit(logPath));
        QString logText;
        if (log.open(QIODevice::ReadOnly))
            logText = QString::fromLocal8Bit(log.readAll().right(2000));
        m_error =
            QStringLiteral("in.tftpd on port %1 %2: %3")
                .arg(m_port)
                .arg(exited ? QStringLiteral("exited") : QStringLiteral("did not answer"), logText);
        // After an early exit m_pid is already -1, so this only kills a server that stayed up but
        // silent.
        Stop();
        if (!exited)
            return false;
    }
    // Reached after three early exits; m_error describes the last one.
    return false;
}

void TftpdProcess::Stop() {
    if (m_pid <= 0)
        return;
    TerminateChild(m_pid);
    m_pid = -1;
}

bool TftpdProcess::Answers(int timeoutMs) const {
    // A read request for a file that is not there: a running server says "File not found".
    TUdpSocket probe;
    probe.Open(QStringLiteral("127.0.0.1"), 0);
    probe.SendTo(Tftp::Request(tftpRrq, "no-such-file.probe", "octet"),
                 TUdpPeer{0x7F000001, m_port});
    QByteArray reply;
    TUdpPeer from;
    if (!probe.Receive(reply, from, timeoutMs))
        return false;
    const auto packet = Tftp::Parse(reply);
    // Any TFTP error packet counts; an unparsable reply or another opcode does not.
    return packet && packet->Opcode == tftpError;
}

} // namespace TestSupport
