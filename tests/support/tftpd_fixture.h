#pragma once
// tftpd-hpa as a real peer for tests: `in.tftpd -L -a 127.0.0.1:<free port> -s <temp dir>`
// as a child process in the foreground, stopped again when destroyed. Uploads land in Dir().
//
//   TestSupport::TftpdProcess server;
//   if (!TestSupport::TftpdProcess::Installed()) GTEST_SKIP() << "...";
//   ASSERT_TRUE(server.Start({"-c"})) << server.ErrorText(); // -c: uploads may create files
//   ... send to 127.0.0.1:server.Port() ...
//   EXPECT_EQ(server.FileBytes("image.dwn"), bytes);

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <sys/types.h>

namespace TestSupport {

class TftpdProcess {
public:
    TftpdProcess();
    ~TftpdProcess();
    TftpdProcess(const TftpdProcess&) = delete;
    TftpdProcess& operator=(const TftpdProcess&) = delete;

    // The server program, or an empty text when tftpd-hpa is not installed.
    static QString Program();
    static bool Installed() { return !Program().isEmpty(); }

    // Starts the server with these further options ("-c" to create files, "-r blksize" to
    // refuse the option, "-B 1024" ...) and waits (at most `waitMs`) until it answers.
    bool Start(const QStringList& options, int waitMs = 5000);
    void Stop();

    quint16 Port() const { return m_port; }
    QString Dir() const { return m_dir->path(); }
    // A file the server stored, nothing when there is none.
    std::optional<QByteArray> FileBytes(const QString& name) const;
    // Puts a file into the server's directory (for tests that need one to exist).
    bool PutFile(const QString& name, const QByteArray& bytes) const;
    QString ErrorText() const { return m_error; }

private:
    bool Answers(int timeoutMs) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    quint16 m_port = 0;
    pid_t m_pid = -1;
    QString m_error;
};

} // namespace TestSupport
