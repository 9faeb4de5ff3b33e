#pragma once
// Our device simulator as a real peer for tests. Starts `vantorel-devsim` (from the build's
// bin directory) as a child process, waits for its "ready" line, knows its devices, sends
// control commands and stops it again when destroyed.
//
// Typical use:
//   TestSupport::DevsimProcess sim;
//   ASSERT_TRUE(sim.Start({"--fleet", "1:2,5:1"})) << sim.ErrorText();
//   const TestSupport::DevsimDevice& ap = sim.Devices()[0]; // 127.0.1.1, type 1
//   ... talk SNMP v1 to ap.Address:sim.Port() with community "public" ...
//   EXPECT_EQ(sim.Command("silent " + ap.Address), "ok");
//   EXPECT_EQ(sim.Get(ap.Address, "1.3.6.1.4.1.6923.1.1.6.0"), "AP-0001");
//
// Unless the arguments name a port, "--port 0" is added: the simulator picks one port that is
// free on all its addresses, so fleets of parallel tests never meet.

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace TestSupport {

struct DevsimDevice {
    QString Address;
    quint16 Port = 0;
    int ProductType = 0;
    QString Name;
    QString Mac; // aa:bb:cc:dd:ee:ff
};

class DevsimProcess {
public:
    DevsimProcess() = default;
    ~DevsimProcess();
    DevsimProcess(const DevsimProcess&) = delete;
    DevsimProcess& operator=(const DevsimProcess&) = delete;

    // The simulator binary of this build.
    static QString Program();

    // Starts the simulator with `arguments` and waits (at most `waitMs`) for "ready".
    // False with ErrorText() (including what the simulator wrote to stderr) otherwise.
    bool Start(const QStringList& arguments, int waitMs = 10000);
    // "quit", then SIGTERM, then SIGKILL; also done by the destructor.
    void Stop();
    bool IsRunning() const { return m_pid > 0; }
    pid_t Pid() const { return m_pid; }
    // The simulator's exit status after Stop() (-1 when it had to be killed).
    int ExitStatus() const { return m_exitStatus; }

    const std::vector<DevsimDevice>& Devices() const { return m_devices; }
    quint16 Port() const { return m_port; }
    // The devices' TFTP port (started with --tftp-port), 0 without.
    quint16 TftpPort() const { return m_tftpPort; }

    // Sends one control command and returns its answer line ("ok ..." or "error ..."), or
    // an empty text when no answer came within `timeoutMs`.
    QString Command(const QString& line, int timeoutMs = 5000);
    // The value the device stores for `oid` (the text after "ok "); nullopt on "error".
    std::optional<QString> Get(const QString& address, const QString& oid);

    QString ErrorText() const { return m_error; }

private:
    // Next line from the simulator's standard output; nullopt at time-out or end.
    std::optional<QString> ReadLine(int timeoutMs);
    QString StderrText();

    pid_t m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    QByteArray m_buffer;
    std::vector<DevsimDevice> m_devices;
    quint16 m_port = 0;
    quint16 m_tftpPort = 0;
    QString m_error;
    int m_exitStatus = -1;
};

} // namespace TestSupport
