#pragma once
// Net-SNMP's snmpd as a real peer for tests. Each instance writes its own configuration
// into a temporary directory, starts `snmpd -f -Lo -C -c <conf>` as a child process
// listening on 127.0.0.1:<free port>, waits until the agent answers a GetRequest and kills
// it again when destroyed.
//
// Typical use:
//   TestSupport::SnmpdProcess agent;
//   agent.SetSysObjectId("1.3.6.1.4.1.6923.5");
//   agent.AddOverride("1.3.6.1.4.1.6923.5.1.7.0", "integer", "5");
//   agent.AddOverride("1.3.6.1.4.1.6923.5.1.6.0", "octet_str", "0x000AFF010203", true);
//   ASSERT_TRUE(agent.Start()) << agent.ErrorText();
//   ... talk to agent.Address():agent.Port() with community "public" (read) or
//   agent.WriteCommunity() (write, "private" unless changed) ...
//
// `override` serves integer, uinteger, octet_str (hex as 0x..), object_id, counter and null;
// a writable override (-rw) accepts SetRequests of the same type and keeps the new value.
// snmpd does not serve IpAddress through `override`.
// The agent also serves 1.3.6.1.4.1.99999.4711.0, a token by which the fixture knows it is
// talking to its own snmpd.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <sys/types.h>

namespace TestSupport {

class SnmpdProcess {
public:
    SnmpdProcess();
    ~SnmpdProcess();
    SnmpdProcess(const SnmpdProcess&) = delete;
    SnmpdProcess& operator=(const SnmpdProcess&) = delete;

    // Configuration; call before Start().
    void SetReadCommunity(const QByteArray& community) { m_readCommunity = community; }
    void SetWriteCommunity(const QByteArray& community) { m_writeCommunity = community; }
    void SetSysObjectId(const QString& oid) { m_sysObjectId = oid; }
    // `override [-rw] OID TYPE VALUE`: a scalar or table cell with a fixed value.
    void AddOverride(const QString& oid, const QString& type, const QString& value,
                     bool writable = false);
    // Any other snmpd.conf line, written as given.
    void AddConfigLine(const QString& line);

    // Writes the configuration, starts the agent and waits (at most `waitMs`) until it answers.
    // False with ErrorText() (and the agent's log) when it did not come up.
    bool Start(int waitMs = 5000);
    // Stops the agent (SIGTERM, then SIGKILL); also done by the destructor.
    void Stop();
    bool IsRunning() const { return m_pid > 0; }

    QString Address() const { return QStringLiteral("127.0.0.1"); }
    quint16 Port() const { return m_port; }
    QByteArray ReadCommunity() const { return m_readCommunity; }
    QByteArray WriteCommunity() const { return m_writeCommunity; }
    QString ConfigPath() const;
    QString LogPath() const;
    // What went wrong in Start(), with the tail of the agent's log.
    QString ErrorText() const { return m_error; }
    // The generated configuration text (for diagnostics).
    QString ConfigText() const;

private:
    bool AnswersGet(int timeoutMs) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    QByteArray m_readCommunity = "public";
    QByteArray m_writeCommunity = "private";
    QString m_sysObjectId;
    QStringList m_lines;
    quint16 m_port = 0;
    pid_t m_pid = -1;
    QString m_error;
    QByteArray m_token;
};

} // namespace TestSupport
