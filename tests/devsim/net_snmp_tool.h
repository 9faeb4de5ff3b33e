#pragma once
// Net-SNMP's command-line tools (snmpget, snmpwalk, snmpset, snmptrapd) and raw datagrams as
// independent clients of the simulator.

#include "core/snmp/snmp_message.h"
#include "support/event_loop.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>
#include <sys/types.h>
#include <vector>


namespace DevsimTest {

struct ToolResult {
    int ExitCode = -1;
    QString Out;
    QString Err;
};

// Runs `program` with `arguments`, bounded by `timeoutMs` (then killed, exit code -1).
ToolResult RunTool(const QString& program, const QStringList& arguments, int timeoutMs = 15000);

// snmpget/snmpwalk/snmpset with "-v1 -c COMMUNITY -t SECONDS -r 0 -On" against ADDRESS:PORT.
ToolResult Snmp(const QString& tool, const QString& address, quint16 port,
                const QStringList& arguments, const QString& community = QStringLiteral("public"),
                int timeoutSeconds = 1);

// One request over a raw socket; the answer, or nullopt after `timeoutMs`.
std::optional<TSnmpMessage> Exchange(const QString& address, quint16 port,
                                     const TSnmpMessage& request, int timeoutMs = 1000);

struct Answer {
    QString From;
    TSnmpMessage Message;
};
// Sends `request` to 127.255.255.255:port and collects the answers: until `expected` have
// come and 300 ms more passed without another (so that extra answers are seen too), and at
// most 5 s.
std::vector<Answer> Broadcast(quint16 port, const TSnmpMessage& request, int expected);

// snmptrapd in the foreground on 127.0.0.1:<free port>, printing one line per trap:
// "agent-addr|enterprise|generic|specific|variables".
class TrapReceiver {
public:
    TrapReceiver();
    ~TrapReceiver();
    bool Start();
    quint16 Port() const { return m_port; }
    // Waits until `count` trap lines arrived (or `timeoutMs` passed) and returns all so far.
    QStringList WaitForTraps(int count, int timeoutMs);
    QString ErrorText() const { return m_error; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    quint16 m_port = 0;
    QByteArray m_buffer;
    QStringList m_traps;
    QString m_configPath;
    QString m_error;
};

} // namespace DevsimTest
