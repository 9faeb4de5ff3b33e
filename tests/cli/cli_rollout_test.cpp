// vantorel-cli firmware rollout: a host table rolled out on simulated devices, its lines
// (text and JSON), its report, and its exit status.

#include "support/cli_process.h"
#include "support/devsim_process.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

namespace {

// Each test gets a running simulator and a packed 3.0.0 image of 20000 + 222 = 20222 bytes, in a
// fresh temporary directory.
class CliRollout : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_sim.Start({"--fleet", "1:4", "--tftp-port", "0", "--reset-silence", "200"}))
            << m_sim.ErrorText().toStdString();
        m_image = Path(QStringLiteral("AP_V300.DWN"));
        const QString payload = Path(QStringLiteral("payload.bin"));
        QFile file(payload);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(20000, 'p'));
        file.close();
        ASSERT_EQ(
            RunCli({"firmware", "pack", "--model", "0x11", "--version", "3.0.0", payload, m_image})
                .code,
            0);
    }

    QString Path(const QString& name) const { return m_dir.filePath(name); }
    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }
    // Connection arguments appended to each run. --timeout 400 bounds each wait on a device that
    // does not answer.
    QStringList Ports() const {
        return {"--port",      QString::number(m_sim.Port()),
                "--tftp-port", QString::number(m_sim.TftpPort()),
                "--timeout",   "400"};
    }

    // A host table of the devices, as the station writes one.
    QString HostTable(const QList<int>& devices) {
        // The table is always written to site.hst, so a second call in one test overwrites the
        // first. Each CRLF-ended line holds the address, the name AP-1, AP-2, ..., and the same
        // fixed further columns.
        const QString path = Path(QStringLiteral("site.hst"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        for (int i : devices)
            file.write(QStringLiteral("%1\tAP-%2\t1\t\t0\t1000\t5000\r\n")
                           .arg(Host(i))
                           .arg(i + 1)
                           .toLatin1());
        return path;
    }

    TestSupport::DevsimProcess m_sim;
    QTemporaryDir m_dir;
    QString m_image;
};

} // namespace

TEST_F(CliRollout, AHostTableRolledOutPrintsEachStateAndExitsZeroWhenAllAreVerified) {
    const QString report = Path(QStringLiteral("report.csv"));
    // The 60000 passed after the arguments is RunCli's time limit for the whole rollout.
    const TRun run =
        RunCli(QStringList{"firmware", "rollout", m_image, "--hosts", HostTable({0, 1, 2}),
                           "--wave", "2", "--verify-timeout", "5000", "--report", report} +
                   Ports(),
               60000);
    ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(run.out.contains("\t" + Host(i) + "\tsending")) << run.out.toStdString();
        EXPECT_TRUE(run.out.contains("\t" + Host(i) + "\tverified")) << run.out.toStdString();
        EXPECT_EQ(m_sim.Get(Host(i), "1.3.6.1.4.1.6923.1.2.2.0"), "3.0.0");
    }
    // Only the first host is reported in the canary state here.
    EXPECT_TRUE(run.out.contains("\t" + Host(0) + "\tcanary\n")) << run.out.toStdString();
    EXPECT_TRUE(
        run.out.contains("Rollout complete: all 3 devices verified.\nReport: " + report + "\n"))
        << run.out.toStdString();
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The report has four CRLF line ends for the three devices.
    EXPECT_EQ(file.readAll().count("\r\n"), 4);
    // Host(3) is not in the table, so nothing is loaded on it and this OID stays empty.
    EXPECT_EQ(m_sim.Get(Host(3), "1.3.6.1.4.1.6923.1.1.5.0"), ""); // not in the table
}

TEST_F(CliRollout, JsonLinesAndExitOneWhenADeviceStaysOffline) {
    // Host(1) stops answering, so it goes through retry and ends offline while Host(0) is
    // verified. The run therefore exits 1.
    ASSERT_EQ(m_sim.Command("silent " + Host(1)), "ok");
    const TRun run =
        RunCli(QStringList{"firmware", "rollout", m_image, Host(0), Host(1), "--retries", "1",
                           "--retry-interval", "1", "--json", "--verify-timeout", "5000"} +
                   Ports(),
               60000);
    EXPECT_EQ(run.code, 1) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 3);
    QStringList states1;
    // Every output line must be JSON. Only Host(1)'s states are collected, in the order they are
    // printed.
    for (const QString& line : lines) {
        QJsonParseError error;
        const QJsonObject o = QJsonDocument::fromJson(line.toUtf8(), &error).object();
        ASSERT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        if (o.value("host").toString() == Host(1))
            states1 << o.value("state").toString();
    }
    EXPECT_TRUE(states1.contains("retry")) << states1.join(' ').toStdString();
    EXPECT_EQ(states1.last(), "offline");
    // The last line is the summary: outcome, device count, verified count and report path.
    const QJsonObject last = QJsonDocument::fromJson(lines.last().toUtf8()).object();
    EXPECT_EQ(last.value("outcome").toString(), "incomplete");
    EXPECT_EQ(last.value("devices").toInt(), 2);
    EXPECT_EQ(last.value("verified").toInt(), 1);
    // Without --report the report lies beside the image.
    EXPECT_TRUE(last.value("report").toString().startsWith(Path("AP_V300-rollout-")))
        << last.value("report").toString().toStdString();
    EXPECT_TRUE(QFile::exists(last.value("report").toString()));
}

TEST_F(CliRollout, BadArgumentsExitTwoAndSendNothing) {
    // Each list is a usage error with exit 2. The cases are no hosts, both --hosts and a host,
    // --wave 0, a non-numeric --canary, --retry-interval 0, and a name that is not a host.
    for (const QStringList& args :
         {QStringList{"firmware", "rollout", m_image},
          QStringList{"firmware", "rollout", m_image, "--hosts", HostTable({0}), Host(1)},
          QStringList{"firmware", "rollout", m_image, Host(0), "--wave", "0"},
          QStringList{"firmware", "rollout", m_image, Host(0), "--canary", "x"},
          QStringList{"firmware", "rollout", m_image, Host(0), "--retry-interval", "0"},
          QStringList{"firmware", "rollout", m_image, "not-a-host"}}) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const TRun run = RunCli(args + Ports());
        EXPECT_EQ(run.code, 2) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("usage")) << run.err.toStdString();
    }
    // A host table that cannot be read is a failure (as an image that cannot be read).
    const TRun missing =
        RunCli(QStringList{"firmware", "rollout", m_image, "--hosts", Path("none.hst")} + Ports());
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains("none.hst")) << missing.err.toStdString();
    EXPECT_EQ(m_sim.Get(Host(0), "1.3.6.1.4.1.6923.1.1.5.0"), "");
}
