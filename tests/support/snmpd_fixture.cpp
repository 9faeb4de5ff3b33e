/*
 * Runs a real snmpd as a child process on a free loopback UDP port for tests. Overrides and extra
 * lines collect in m_lines. Start writes them after fixed address, community and identity lines
 * into a config file in the object's temporary folder, spawns snmpd with an adjusted environment
 * and its output in a log, and waits until the agent answers a GET for a token only this object
 * knows. Stop ends the child, and the destructor calls it.
 */
#include "support/snmpd_fixture.h"
#include "support/child_process.h"

#include "support/free_port.h"

#include "core/snmp/snmp_codec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// This process's environment, copied into the child's with a few SNMP variables replaced.
extern char** environ;

namespace TestSupport {

namespace {

// A variable outside the device sub-tree that tells this fixture's agent from any other.
constexpr const char* kIdentityOid = "1.3.6.1.4.1.99999.4711.0";

} // namespace

// The token is a random 64-bit number in hex, served at kIdentityOid so AnswersGet can recognise
// this object's agent.
SnmpdProcess::SnmpdProcess()
    : m_dir(std::make_unique<QTemporaryDir>()),
      m_token(QByteArray::number(QRandomGenerator::global()->generate64(), 16)) {}

SnmpdProcess::~SnmpdProcess() {
    Stop();
}

void SnmpdProcess::AddOverride(const QString& oid, const QString& type, const QString& value,
                               bool writable) {
    // Writable overrides get -rw before the OID: AddOverride(".1.3.6.1.2.1.1.7.0", "integer",
    // "72", true) adds override -rw .1.3.6.1.2.1.1.7.0 integer 72.
    m_lines << QStringLiteral("override %1%2 %3 %4")
                   .arg(writable ? QStringLiteral("-rw ") : QString(), oid, type, value);
}

void SnmpdProcess::AddConfigLine(const QString& line) {
    m_lines << line;
}

QString SnmpdProcess::ConfigPath() const {
    return m_dir->filePath(QStringLiteral("snmpd.conf"));
}

QString SnmpdProcess::LogPath() const {
    return m_dir->filePath(QStringLiteral("snmpd.log"));
}

QString SnmpdProcess::ConfigText() const {
    QStringList text;
    text << QStringLiteral("agentaddress udp:127.0.0.1:%1").arg(m_port)
         << QStringLiteral("rocommunity %1 127.0.0.1").arg(QString::fromLatin1(m_readCommunity))
         << QStringLiteral("rwcommunity %1 127.0.0.1").arg(QString::fromLatin1(m_writeCommunity))
         << QStringLiteral("dontLogTCPWrappersConnects yes");
    // The token is served as an octet string at the identity OID, which AnswersGet reads back.
    text << QStringLiteral("override .%1 octet_str \"%2\"")
                .arg(QString::fromLatin1(kIdentityOid), QString::fromLatin1(m_token));
    if (!m_sysObjectId.isEmpty())
        text << QStringLiteral("sysobjectid .%1").arg(m_sysObjectId);
    text << m_lines;
    return text.join(u'\n') + u'\n';
}

bool SnmpdProcess::Start(int waitMs) {
    Stop();
    m_error.clear();
    if (!m_dir->isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    // A port can be taken between the probe and snmpd's bind; try a few.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // A new port on each attempt, so the config file is rewritten each time.
        m_port = FreeUdpPort();
        QFile conf(ConfigPath());
        if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            m_error = QStringLiteral("cannot write %1").arg(ConfigPath());
            return false;
        }
        conf.write(ConfigText().toUtf8());
        conf.close();

        const QByteArray confPath = ConfigPath().toLocal8Bit();
        const QByteArray logPath = LogPath().toLocal8Bit();
        // Its own persistent directory: snmpd writes an snmpd.conf there when it stops.
        const QByteArray persistent =
            "SNMP_PERSISTENT_DIR=" + m_dir->filePath(QStringLiteral("persist")).toLocal8Bit();
        // Inherited SNMP_PERSISTENT_DIR, MIBS and SNMPCONFPATH are dropped so the child sees only
        // the values set here; envp points into envStore's bytes, so envStore must outlive the
        // spawn.
        std::vector<QByteArray> envStore;
        for (char** e = environ; *e; ++e) {
            const QByteArray entry(*e);
            if (!entry.startsWith("SNMP_PERSISTENT_DIR=") && !entry.startsWith("MIBS=") &&
                !entry.startsWith("SNMPCONFPATH="))
                envStore.push_back(entry);
        }
        envStore.push_back(persistent);
        envStore.push_back("MIBS=");
        std::vector<char*> envp;
        for (QByteArray& e : envStore)
            envp.push_back(e.data());
        envp.push_back(nullptr);

        // No MIB files: the agent serves numeric OIDs and starts faster.
        const char* argv[] = {"snmpd", "-f",           "-Lo", "-C", "-c",   confPath.constData(),
                              "-M",    "/nonexistent", "-m",  "",   nullptr};
        // The child's stdout goes to the log, stderr is duplicated onto it, and stdin reads
        // /dev/null.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.constData(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        pid_t pid = -1;
        // snmpd lives in /usr/sbin, which a normal user's PATH often lacks.
        const char* program =
            QFile::exists(QStringLiteral("/usr/sbin/snmpd")) ? "/usr/sbin/snmpd" : "snmpd";
        // posix_spawnp returns an error number instead of setting errno, hence strerror(rc).
        const int rc = posix_spawnp(&pid, program, &actions, nullptr,
                                    const_cast<char* const*>(argv), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_error =
                QStringLiteral("cannot start snmpd: %1").arg(QString::fromLocal8Bit(strerror(rc)));
            return false;
        }
        m_pid = pid;

        QElapsedTimer clock;
        clock.start();
        bool exited = false;
        // Each round waits up to about 100 ms for an answer; a child that has already exited is
        // reaped here and ends the wait.
        while (clock.elapsed() < waitMs) {
            int status = 0;
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                exited = true;
                m_pid = -1;
                break;
            }
            if (AnswersGet(100))
                return true;
        }
        QFile log(LogPath());
        QString logText;
        if (log.open(QIODevice::ReadOnly))
            logText = QString::fromLocal8Bit(log.readAll().right(2000));
        m_error = QStringLiteral("snmpd on port %1 %2; log:\n%3")
                      .arg(m_port)
                      .arg(exited ? QStringLiteral("exited") : QStringLiteral("did not answer"))
                      .arg(logText);
        // The child is stopped either way; only a child that exited leads to another attempt on a
        // new port, while one that stayed silent ends Start with false.
        Stop();
        if (!exited)
            return false;
    }
    return false;
}

void SnmpdProcess::Stop() {
    // m_pid is reset below, so a second call does nothing.
    if (m_pid <= 0)
        return;
    TerminateChild(m_pid);
    m_pid = -1;
}

bool SnmpdProcess::AnswersGet(int timeoutMs) const {
    TSnmpMessage request;
    request.PduType = pduGetRequest;
    // A fixed request id, checked in the reply along with error status 0 and the token.
    request.RequestId = 4711;
    request.Community = m_readCommunity;
    request.Variables.push_back(TSnmpVariable::Null(QString::fromLatin1(kIdentityOid)));
    const QByteArray datagram = SnmpCodec::Encode(request);

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(m_port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = false;
    if (::sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
                 reinterpret_cast<sockaddr*>(&to), sizeof to) >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            TSnmpMessage reply;
            // Only our own agent knows our token: another test's snmpd that won a race for
            // the port must not pass for ours.
            answered = n > 0 && SnmpCodec::Decode(buffer, static_cast<size_t>(n), reply) &&
                       reply.RequestId == 4711 && reply.ErrorStatus == 0 &&
                       reply.Variables.size() == 1 && reply.Variables[0].ValueBytes == m_token;
        } else {
            // Nothing listening yet gives ICMP unreachable at once; don't spin.
            QThread::msleep(10);
        }
    }
    ::close(fd);
    return answered;
}

} // namespace TestSupport
