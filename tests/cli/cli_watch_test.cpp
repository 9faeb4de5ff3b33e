// vantorel-cli watch against the device simulator and its traps: the JSON lines of the events
// (a collapsed trap printed again with its count, offline and back online, a restart), the text
// form, SIGTERM ending it with what is open printed, and what it refuses.

#include "core/hosts/host_file.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <signal.h>

namespace {

using TestSupport::DevsimProcess;
using TestSupport::RunCli;

const QString kCli = QStringLiteral(VANTOREL_BIN_DIR "/vantorel-cli");

// The tool running in the background; its lines as they come.
class TWatch {
public:
    // Starts the tool without waiting for it. Started() then waits up to five seconds.
    explicit TWatch(const QStringList& arguments) {
        m_process.setProgram(kCli);
        m_process.setArguments(arguments);
        m_process.start();
    }
    // Kills a tool that is still running, so a test that leaves early through an ASSERT does not
    // leave it behind.
    ~TWatch() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }
    bool Started() { return m_process.waitForStarted(5000); }
    // Waits until a line satisfies `match`; the lines so far stay in Lines().
    bool WaitForLine(const std::function<bool(const QJsonObject&)>& match, int timeoutMs = 15000) {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                m_lines << line;
                if (match(QJsonDocument::fromJson(line).object()))
                    return true;
            }
            if (timer.elapsed() > timeoutMs || m_process.state() == QProcess::NotRunning)
                return false;
            m_process.waitForReadyRead(100);
        }
    }
    // SIGTERM, then what it still printed and its exit code.
    int Stop() {
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        // -1 means the tool did not end within ten seconds; -2 means it did not exit normally. A
        // test expecting 0 fails on both.
        if (!m_process.waitForFinished(10000))
            return -1;
        // Picks up what stdout still holds after the last WaitForLine, including the rows printed
        // when the tool ends.
        for (const QByteArray& line : m_process.readAllStandardOutput().split('\n'))
            if (!line.trimmed().isEmpty())
                m_lines << line.trimmed();
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    const QList<QByteArray>& Lines() const { return m_lines; }
    // Returns the stderr gathered so far; a second call returns only what came after the first.
    QString Errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

private:
    QProcess m_process;
    QList<QByteArray> m_lines;
};

std::function<bool(const QJsonObject&)> Kind(const QString& kind, const QString& host) {
    return [kind, host](const QJsonObject& o) {
        return o.value("kind").toString() == kind && o.value("host").toString() == host;
    };
}

QString WriteText(const QTemporaryDir& dir, const QString& name, const QByteArray& text) {
    QFile file(dir.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write(text);
    return file.fileName();
}

} // namespace

TEST(CliWatch, PrintsTheEventsOfPollsAndTrapsAsJsonLines) {
    // The UDP port the tool listens on for traps and the simulator sends them to.
    const quint16 trapPort = TestSupport::FreeUdpPort();
    DevsimProcess sim;
    // The third octet is drawn from 100 to 249, so runs at the same time use different loopback
    // addresses.
    const QString base =
        QStringLiteral("127.0.%1.1").arg(QRandomGenerator::global()->bounded(100, 250));
    ASSERT_TRUE(sim.Start({"--base", base, "--fleet", "1:1,5:1,3:1", "--trap-to",
                           QString("127.0.0.1:%1").arg(trapPort)}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString bridge = sim.Devices()[1].Address;
    const QString web = sim.Devices()[2].Address;
    QTemporaryDir dir;
    QStringList hostLines;
    for (const auto& device : sim.Devices()) {
        TDeviceInfo info;
        info.Address = device.Address;
        info.SnmpTimeout = 1000;
        info.RefreshInterval = 1000;
        hostLines << FormatHostLine(info, '\t');
    }
    WriteHostFile(dir.filePath("site.hst"), hostLines);
    const QString rules =
        WriteText(dir, "rules.ini", "[Alerts]\nOffline%20Polls=2\nCollapse%20Window=3\n");

    TWatch watch({"--port", QString::number(sim.Port()), "--timeout", "1000", "--json", "watch",
                  "--hosts", dir.filePath("site.hst"), "--interval", "1", "--trap-port",
                  QString::number(trapPort), "--rules", rules});
    ASSERT_TRUE(watch.Started());
    // Gives the tool time to listen and poll once before any trap is sent.
    QThread::msleep(1500); // listening and polling

    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(sim.Command("trap " + ap + " linkdown 2"), "ok");
    ASSERT_TRUE(watch.WaitForLine(Kind("trap_link_down", ap))) << watch.Errors().toStdString();
    // The first occurrence opens the row (count 1); its window closes three seconds later
    // with the count of all three.
    ASSERT_TRUE(watch.WaitForLine([&](const QJsonObject& o) {
        return o.value("kind").toString() == "trap_link_down" && o.value("count").toInt() == 3;
    }));

    // A silent bridge misses two one-second polls and goes offline; answering again brings
    // back_online.
    ASSERT_EQ(sim.Command("silent " + bridge), "ok");
    ASSERT_TRUE(watch.WaitForLine(Kind("offline", bridge)));
    ASSERT_EQ(sim.Command("normal " + bridge), "ok");
    ASSERT_TRUE(watch.WaitForLine(Kind("back_online", bridge)));
    // Setting the uptime to 7 ticks is what the tool is expected to report as restarted.
    ASSERT_EQ(sim.Command("set " + web + " 1.3.6.1.2.1.1.3.0 t 7"), "ok");
    ASSERT_TRUE(watch.WaitForLine(Kind("restarted", web)));
    // Two warm-start traps arrive inside the collapse window, so the row is still open when Stop
    // runs.
    ASSERT_EQ(sim.Command("trap " + web + " warm"), "ok");
    ASSERT_EQ(sim.Command("trap " + web + " warm"), "ok");
    ASSERT_TRUE(watch.WaitForLine(Kind("trap_warm_start", web)));
    QThread::msleep(300);
    EXPECT_EQ(watch.Stop(), 0);

    // Every line: one object with exactly these members, in this order.
    int warm = 0;
    // QJsonObject sorts its keys, so member order is checked by positions in the raw line text.
    for (const QByteArray& line : watch.Lines()) {
        ASSERT_TRUE(line.startsWith("{\"time\":\"")) << line.toStdString();
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        EXPECT_EQ(o.keys().size(), 7) << line.toStdString();
        const int time = line.indexOf("\"time\""), severity = line.indexOf("\"severity\""),
                  host = line.indexOf("\"host\""), name = line.indexOf("\"name\""),
                  kind = line.indexOf("\"kind\""), text = line.indexOf("\"text\""),
                  count = line.indexOf("\"count\"");
        EXPECT_TRUE(time < severity && severity < host && host < name && name < kind &&
                    kind < text && text < count)
            << line.toStdString();
        if (o.value("kind").toString() == "trap_warm_start")
            warm = std::max(warm, o.value("count").toInt());
    }
    // The warm-start row was still open at the end: printed again with its count.
    EXPECT_EQ(warm, 2);
    // Finds the first offline line; if there is none, the empty object fails the checks below.
    const QJsonObject offline = [&] {
        for (const QByteArray& line : watch.Lines())
            if (QJsonDocument::fromJson(line).object().value("kind") == "offline")
                return QJsonDocument::fromJson(line).object();
        return QJsonObject();
    }();
    EXPECT_EQ(offline.value("severity").toString(), "critical");
    EXPECT_EQ(offline.value("name").toString(), sim.Devices()[1].Name);
    // The 2 comes from Offline Polls in the rules file.
    EXPECT_EQ(offline.value("text").toString(), "No answer to 2 polls in a row");
}

TEST(CliWatch, TextLinesFromADiscoveredFleet) {
    DevsimProcess sim;
    // The /28 target covers addresses .0 to .15 of this octet, which hold the two devices started
    // at .1.
    const int third = QRandomGenerator::global()->bounded(100, 250);
    ASSERT_TRUE(sim.Start({"--base", QString("127.0.%1.1").arg(third), "--fleet", "1:2"}))
        << sim.ErrorText().toStdString();
    QTemporaryDir dir;
    // With Offline Polls at 1, one missed poll is enough, and the text becomes "No answer to a
    // poll".
    const QString rules = WriteText(dir, "rules.ini", "[Alerts]\nOffline%20Polls=1\n");
    TWatch watch({"--port", QString::number(sim.Port()), "--timeout", "1000", "watch", "--target",
                  QString("127.0.%1.0/28").arg(third), "--wait", "1000", "--interval", "1",
                  "--trap-port", QString::number(TestSupport::FreeUdpPort()), "--rules", rules});
    ASSERT_TRUE(watch.Started());
    QThread::msleep(2500); // the discovery and the first polls
    ASSERT_EQ(sim.Command("silent " + sim.Devices()[1].Address), "ok");
    QThread::msleep(3000);
    EXPECT_EQ(watch.Stop(), 0) << watch.Errors().toStdString();
    // The first discovery takes stock: no "new device"; then one offline line.
    ASSERT_EQ(watch.Lines().size(), 1) << watch.Lines().join('\n').toStdString();
    // Text form has seven TAB-separated fields: 1 is severity, 2 host, 4 kind, 5 count and 6 text.
    const QList<QByteArray> fields = watch.Lines()[0].split('\t');
    ASSERT_EQ(fields.size(), 7);
    EXPECT_EQ(fields[1], "critical");
    EXPECT_EQ(fields[2], sim.Devices()[1].Address.toUtf8());
    EXPECT_EQ(fields[4], "offline");
    EXPECT_EQ(fields[5], "1");
    EXPECT_EQ(fields[6], "No answer to a poll");
}

TEST(CliWatch, RefusesWhatItCannotUse) {
    QTemporaryDir dir;
    const QString bad = WriteText(dir, "bad.ini", "[Alerts]\nRate%20Limit=0\n");
    struct Case {
        QStringList args;
        int code;
        const char* err;
    };
    // Argument errors exit 2. A rules file with a refused value, or one that does not exist, exits
    // 1, and the message names the value or the file.
    const Case cases[] = {
        {{"watch"}, 2, "give either --hosts FILE or --target ADDRESS"},
        {{"watch", "--hosts", "a.hst", "--target", "127.0.0.1"}, 2, "give either"},
        {{"watch", "--target", "127.0.0.1", "--interval", "0"}, 2, "--interval wants"},
        {{"watch", "--target", "10.0.0.0/8"}, 2, "/8"},
        {{"watch", "--target", "127.0.0.1", "--rules", bad}, 1, "Rate Limit=0"},
        {{"watch", "--target", "127.0.0.1", "--rules", dir.filePath("none.ini")}, 1, "none.ini"},
    };
    for (const Case& c : cases) {
        const TestSupport::TCliRun run = RunCli(c.args);
        EXPECT_EQ(run.code, c.code) << c.args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains(QString::fromLatin1(c.err)))
            << c.args.join(' ').toStdString() << ": " << run.err.toStdString();
    }
}
