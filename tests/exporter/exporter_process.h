#pragma once
// The built vantorel-exporter as a child process for tests: started with the test's
// arguments and "--listen 127.0.0.1:0" (unless they name --listen), it is ready once it has
// said where it listens; the port it chose is Port(). Stopped with SIGTERM when destroyed.

#include <QString>
#include <QStringList>
#include <sys/types.h>

namespace TestSupport {

class ExporterProcess {
public:
    ExporterProcess() = default;
    ~ExporterProcess();
    ExporterProcess(const ExporterProcess&) = delete;
    ExporterProcess& operator=(const ExporterProcess&) = delete;

    static QString Program();

    // False with ErrorText() (what it wrote) when it did not come up within `waitMs`.
    bool Start(const QStringList& arguments, int waitMs = 10000);
    // SIGTERM and the exit status (-1 when it had to be killed).
    int Stop(int waitMs = 10000);
    quint16 Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    // What it wrote to standard error so far.
    QString Output();
    QString ErrorText() const { return m_error; }
    // Its resident memory in kB (VmRSS), 0 when unknown.
    long ResidentKb() const;

private:
    void ReadOutput(int timeoutMs);

    pid_t m_pid = -1;
    int m_stderr = -1;
    quint16 m_port = 0;
    QByteArray m_output;
    QString m_error;
};

} // namespace TestSupport
