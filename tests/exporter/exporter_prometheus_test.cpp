// The exporter with Prometheus's own tools (Debian's prometheus package; each test is skipped,
// saying why, when they are missing): `promtool check metrics` on what the exporter answers,
// the shipped alert rules through `promtool check rules` and `promtool test rules`, the shipped
// scrape configuration through `promtool check config`, the Grafana dashboard against the
// metrics that exist, and a Prometheus server on loopback that finds the simulated fleet
// through /sd, scrapes it through /probe and answers queries about it.

#include "exporter_process.h"
#include "http_client.h"

#include "support/child_process.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

using TestSupport::DevsimProcess;
using TestSupport::ExporterProcess;
using TestSupport::HttpGet;
using TestSupport::HttpReply;

// The packaging folder in the source tree. The trailing slash lets a file name be appended
// directly.
const QString kPackaging = QStringLiteral(VANTOREL_SOURCE_DIR "/packaging/prometheus/");

std::string Str(const QString& text) {
    return text.toStdString();
}

// Searches PATH and returns an empty string when the tool is missing, which the fixtures use to
// skip.
QString Tool(const char* name) {
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a tool with `input` on its standard input.
TestSupport::TCliRun RunWithInput(const QString& program, const QStringList& arguments,
                                  const QByteArray& input) {
    // The result stays default-built when the program cannot start or runs past 60 seconds. In the
    // second case the program is killed first.
    QProcess run;
    run.start(program, arguments);
    TestSupport::TCliRun result;
    if (!run.waitForStarted(10000))
        return result;
    run.write(input);
    // Closing the write channel gives the tool end-of-file after the input.
    run.closeWriteChannel();
    if (!run.waitForFinished(60000)) {
        run.kill();
        run.waitForFinished();
        return result;
    }
    // -2 marks a crash, so it cannot be mistaken for a real exit code.
    result.code = run.exitStatus() == QProcess::NormalExit ? run.exitCode() : -2;
    result.out = QString::fromUtf8(run.readAllStandardOutput());
    result.err = QString::fromUtf8(run.readAllStandardError());
    return result;
}

// Checks every 250 ms, then once more after the deadline, so a condition that became true during
// the last sleep still counts.
bool Eventually(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done())
            return true;
        QThread::msleep(250);
    }
    return done();
}

// A fleet of every kind, the exporter at its port counting traps, one trap received.
class WithFleet : public ::testing::Test {
protected:
    void StartFleet() {
        // The free UDP port is chosen first, so the simulator sends its traps to the same port the
        // exporter counts at.
        const quint16 trapPort = TestSupport::FreeUdpPort();
        ASSERT_TRUE(
            sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,3:1,5:1,6:1,2:1"),
                       QStringLiteral("--trap-to"), QStringLiteral("127.0.0.1:%1").arg(trapPort)}))
            << Str(sim.ErrorText());
        ASSERT_TRUE(exporter.Start({QStringLiteral("--port"), QString::number(sim.Port()),
                                    QStringLiteral("--trap-port"), QString::number(trapPort),
                                    QStringLiteral("--target"), QStringLiteral("127.0.1.0/29"),
                                    QStringLiteral("--discovery-interval"), QStringLiteral("5")}))
            << Str(exporter.ErrorText());
    }

    DevsimProcess sim;
    ExporterProcess exporter;
};

class Promtool : public WithFleet {
protected:
    // GTEST_SKIP in SetUp skips the test body as well.
    void SetUp() override {
        promtool = Tool("promtool");
        if (promtool.isEmpty())
            GTEST_SKIP() << "promtool is not installed (Debian's prometheus package; "
                            "scripts/install-deps.sh installs it)";
    }
    QString promtool;
};

// Each kind of answer must pass promtool check metrics with no output at all: every device's
// probe, two single-module probes, and /metrics with a trap counted.
TEST_F(Promtool, FindsNothingToSayAboutWhatTheExporterAnswers) {
    StartFleet();
    // The first device sends a cold-start trap so /metrics carries trap series. The second is
    // silenced so its probe answers a failure, which must be well formed too.
    ASSERT_EQ(Str(sim.Command(QStringLiteral("trap %1 cold").arg(sim.Devices()[0].Address))), "ok");
    ASSERT_EQ(Str(sim.Command(QStringLiteral("silent %1").arg(sim.Devices()[1].Address))), "ok");
    QList<QByteArray> targets;
    for (const TestSupport::DevsimDevice& device : sim.Devices())
        targets << "/probe?target=" + device.Address.toLatin1();
    targets << "/probe?target=127.0.1.3&module=system"
            << "/probe?target=127.0.1.3&module=wireless";
    // Waits until the trap has been counted before /metrics is added to the targets.
    ASSERT_TRUE(Eventually(
        [&] { return HttpGet(exporter.Port(), "/metrics").Body.contains("cold_start"); }, 10000));
    targets << "/metrics";
    for (const QByteArray& target : targets) {
        SCOPED_TRACE(target.toStdString());
        const HttpReply reply =
            HttpGet(exporter.Port(), target, {{"X-Prometheus-Scrape-Timeout-Seconds", "2"}});
        ASSERT_EQ(reply.Status, 200);
        const TestSupport::TCliRun check = RunWithInput(
            promtool, {QStringLiteral("check"), QStringLiteral("metrics")}, reply.Body);
        EXPECT_EQ(check.code, 0) << Str(check.out + check.err);
        // promtool can print lint warnings and still exit 0, so the output must also be empty.
        EXPECT_EQ(Str(check.out + check.err), "") << reply.Body.toStdString();
    }
}

TEST_F(Promtool, ChecksAndTestsTheShippedAlertRulesAndConfiguration) {
    const TestSupport::TCliRun check =
        TestSupport::RunProgram(promtool, {QStringLiteral("check"), QStringLiteral("rules"),
                                           kPackaging + QStringLiteral("vantorel-alerts.yml")});
    EXPECT_EQ(check.code, 0) << Str(check.out + check.err);
    // The shipped rule file must hold exactly seven rules. Adding or removing an alert means
    // changing this count.
    EXPECT_TRUE(check.out.contains(QStringLiteral("SUCCESS: 7 rules found"))) << Str(check.out);
    const TestSupport::TCliRun test = TestSupport::RunProgram(
        promtool, {QStringLiteral("test"), QStringLiteral("rules"),
                   kPackaging + QStringLiteral("vantorel-alerts.test.yml")});
    EXPECT_EQ(test.code, 0) << Str(test.out + test.err);
    EXPECT_TRUE(test.out.contains(QStringLiteral("SUCCESS"))) << Str(test.out + test.err);

    // The scrape configuration, with the rules where this tree has them.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile shipped(kPackaging + QStringLiteral("prometheus.yml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray config = shipped.readAll();
    // The shipped configuration names installed paths. Pointing them at the source packaging
    // folder lets promtool find the rule files it references.
    config.replace("/usr/share/vantorel-manager/prometheus/", kPackaging.toUtf8());
    QFile local(dir.filePath(QStringLiteral("prometheus.yml")));
    ASSERT_TRUE(local.open(QIODevice::WriteOnly));
    local.write(config);
    local.close();
    const TestSupport::TCliRun checkConfig = TestSupport::RunProgram(
        promtool, {QStringLiteral("check"), QStringLiteral("config"), local.fileName()});
    EXPECT_EQ(checkConfig.code, 0) << Str(checkConfig.out + checkConfig.err);
}

// Every metric the dashboard asks for is one the exporter answers, and every panel has a query.
TEST_F(WithFleet, GrafanaDashboardAsksForMetricsThatExist) {
    QFile file(kPackaging + QStringLiteral("vantorel-fleet.grafana.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QJsonParseError error{};
    const QJsonDocument dashboard = QJsonDocument::fromJson(file.readAll(), &error);
    // A dashboard that is not valid JSON fails here, before any process is started.
    ASSERT_EQ(error.error, QJsonParseError::NoError) << Str(error.errorString());
    StartFleet();
    QByteArray known;
    for (const TestSupport::DevsimDevice& device : sim.Devices())
        known += HttpGet(exporter.Port(), "/probe?target=" + device.Address.toLatin1()).Body;
    known += HttpGet(exporter.Port(), "/metrics").Body;
    QSet<QString> names;
    // MultilineOption makes ^ match at every line, and the capture is the family name after "#
    // TYPE".
    static const QRegularExpression typeLine(QStringLiteral("^# TYPE (\\S+) "),
                                             QRegularExpression::MultilineOption);
    for (auto it = typeLine.globalMatch(QString::fromUtf8(known)); it.hasNext();) {
        const QString name = it.next().captured(1);
        names << name;
        // Queries may name histogram or summary series by these suffixes. Only membership is
        // checked, so extra names do no harm.
        for (const char* suffix : {"_bucket", "_sum", "_count"})
            names << name + QLatin1String(suffix);
    }
    int queries = 0;
    // Visits every nested array and object, so expr fields are found however deep panels and
    // targets are nested.
    std::function<void(const QJsonValue&)> walk = [&](const QJsonValue& value) {
        if (value.isArray()) {
            for (const QJsonValue& v : value.toArray())
                walk(v);
            return;
        }
        if (!value.isObject())
            return;
        const QJsonObject o = value.toObject();
        if (o.contains(QStringLiteral("expr"))) {
            ++queries;
            // Only names beginning vantorel_ or process_ are checked, so PromQL functions and
            // labels are not taken as metrics. For example,
            // "rate(vantorel_statistics_bytes_total[5m])" yields vantorel_statistics_bytes_total.
            static const QRegularExpression metric(
                QStringLiteral("\\b((?:vantorel|process)_[a-z_]+)"));
            const QString expr = o[QStringLiteral("expr")].toString();
            for (auto m = metric.globalMatch(expr); m.hasNext();) {
                const QString name = m.next().captured(1);
                EXPECT_TRUE(names.contains(name)) << Str(name) << " in " << Str(expr);
            }
        }
        for (const QJsonValue& v : o)
            walk(v);
    };
    walk(dashboard.object());
    // Stops the check from passing when no expr was found at all.
    EXPECT_GE(queries, 8);
    EXPECT_EQ(Str(dashboard.object()[QStringLiteral("title")].toString()), "Vantorel fleet");
}

// Prometheus itself on loopback.
class PrometheusServer : public WithFleet {
protected:
    void SetUp() override {
        program = Tool("prometheus");
        if (program.isEmpty())
            GTEST_SKIP() << "prometheus is not installed (Debian's prometheus package; "
                            "scripts/install-deps.sh installs it)";
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // pid is only positive once the fork in StartPrometheus succeeded.
        if (pid > 0)
            TestSupport::TerminateChild(pid, 10000);
    }

    // Starts Prometheus with the shipped scrape configuration, pointed at this exporter,
    // with one-second intervals.
    void StartPrometheus() {
        QFile shipped(kPackaging + QStringLiteral("prometheus.yml"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        QByteArray config = shipped.readAll();
        // Everything from rule_files on is dropped, so the server loads no alert rules.
        config = config.left(config.indexOf("\nrule_files:")) + '\n';
        const QByteArray exporterAddress = "127.0.0.1:" + QByteArray::number(exporter.Port());
        // The shipped file targets the default listen address. It is replaced with the port this
        // exporter actually chose.
        config.replace("127.0.0.1:9797", exporterAddress);
        for (const auto& [from, to] :
             {std::pair{"scrape_interval: 15s", "scrape_interval: 1s"},
              std::pair{"scrape_timeout: 10s", "scrape_timeout: 1s"},
              std::pair{"refresh_interval: 60s", "refresh_interval: 1s"}}) {
            // Each default must be present, so a changed shipped file fails here rather than
            // keeping intervals longer than the test's waits.
            ASSERT_TRUE(config.contains(from)) << from;
            config.replace(from, to);
        }
        // A global block with one-second scrape and evaluation intervals goes first.
        config.prepend("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n");
        QFile file(dir.filePath(QStringLiteral("prometheus.yml")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(config);
        file.close();

        webPort = TestSupport::FreeTcpPort();
        const QStringList args = {QStringLiteral("--config.file=") + file.fileName(),
                                  QStringLiteral("--storage.tsdb.path=") +
                                      dir.filePath(QStringLiteral("data")),
                                  QStringLiteral("--web.listen-address=127.0.0.1:%1").arg(webPort),
                                  QStringLiteral("--log.level=warn")};
        // argv is built before the fork, the same way as in ExporterProcess::Start.
        const QByteArray binary = program.toLocal8Bit();
        std::vector<QByteArray> storage{binary};
        for (const QString& a : args)
            storage.push_back(a.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& s : storage)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        const QByteArray log = dir.filePath(QStringLiteral("prometheus.log")).toLocal8Bit();
        const pid_t parent = getpid();
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The same parent-death guard as the exporter child.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent)
                _exit(127);
            // Prometheus writes both streams to a log in the temporary folder, which Log() shows
            // on failure.
            const int out = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            execv(argv[0], argv.data());
            _exit(127);
        }
        ASSERT_TRUE(
            Eventually([&] { return HttpGet(webPort, "/-/ready", {}, 2000).Status == 200; }, 30000))
            << Log();
    }

    // The result vector of an instant query: (instance, value) pairs.
    QList<QPair<QString, double>> Query(const QString& promql) {
        const HttpReply reply =
            HttpGet(webPort, "/api/v1/query?query=" + QUrl::toPercentEncoding(promql), {}, 5000);
        QList<QPair<QString, double>> out;
        const QJsonObject root = QJsonDocument::fromJson(reply.Body).object();
        for (const QJsonValue& v :
             root[QStringLiteral("data")].toObject()[QStringLiteral("result")].toArray()) {
            const QJsonObject sample = v.toObject();
            out << QPair<QString, double>{
                sample[QStringLiteral("metric")].toObject()[QStringLiteral("instance")].toString(),
                sample[QStringLiteral("value")].toArray().at(1).toString().toDouble()};
        }
        return out;
    }

    std::string Log() const {
        QFile file(dir.filePath(QStringLiteral("prometheus.log")));
        // Only the last 4000 bytes are shown, so failure messages stay readable.
        return file.open(QIODevice::ReadOnly) ? file.readAll().right(4000).toStdString() : "";
    }

    QString program;
    QTemporaryDir dir;
    pid_t pid = -1;
    quint16 webPort = 0;
};

TEST_F(PrometheusServer, FindsTheFleetThroughSdAndScrapesItThroughTheExporter) {
    StartFleet();
    StartPrometheus();
    const int devices = static_cast<int>(sim.Devices().size());

    // Discovered through /sd, each scraped: up == 1 for every device.
    QList<QPair<QString, double>> up;
    ASSERT_TRUE(Eventually(
        [&] {
            // "== 1" keeps only series whose value is 1, so the count is the number of devices
            // currently up.
            up = Query(QStringLiteral("up{job=\"vantorel\"} == 1"));
            // The count reaches the fleet size only once /sd lists every device and each one has
            // been scraped.
            return up.size() == devices;
        },
        40000))
        << up.size() << " of " << devices << "\n"
        << Log();
    QStringList instances;
    for (const auto& [instance, value] : up)
        instances << instance;
    // Only the instances are sorted. The simulator's list is compared as given, so it must already
    // be in ascending order.
    instances.sort();
    QStringList addresses;
    for (const TestSupport::DevsimDevice& device : sim.Devices())
        addresses << device.Address;
    EXPECT_EQ(Str(instances.join(u' ')), Str(addresses.join(u' ')));
    EXPECT_EQ(Query(QStringLiteral("vantorel_probe_success == 1")).size(), devices);
    // The exporter's own /metrics job shows up as exactly one target.
    EXPECT_EQ(Query(QStringLiteral("up{job=\"vantorel-exporter\"} == 1")).size(), 1);

    // A rate of a counter the simulator's traffic drives, in bytes per second.
    const QString web = sim.Devices()[1].Address;
    ASSERT_EQ(Str(sim.Command(QStringLiteral("traffic %1 1000000").arg(web))), "ok");
    // With one-second scrapes, a 4-second window holds several samples. At a megabyte per second,
    // the rate must land within 20 % of 1e6.
    const QString rate =
        QStringLiteral("rate(vantorel_statistics_bytes_total{instance=\"%1\",name=\"Total bytes "
                       "of Tx Frames\"}[4s])")
            .arg(web);
    QList<QPair<QString, double>> rates;
    EXPECT_TRUE(Eventually(
        [&] {
            rates = Query(rate);
            return rates.size() == 1 && rates[0].second > 0.8e6 && rates[0].second < 1.2e6;
        },
        30000))
        << (rates.isEmpty() ? -1.0 : rates[0].second);

    // A device silenced in the simulator: the exporter says so, and Prometheus keeps it.
    const QString ap = sim.Devices()[0].Address;
    ASSERT_EQ(Str(sim.Command(QStringLiteral("silent %1").arg(ap))), "ok");
    // Probe success drops to 0, while up stays 1 because the exporter itself still answers the
    // scrape.
    EXPECT_TRUE(Eventually(
        [&] {
            return Query(QStringLiteral("vantorel_probe_success{instance=\"%1\"} == 0").arg(ap))
                       .size() == 1;
        },
        20000))
        << Log();
    EXPECT_EQ(Query(QStringLiteral("up{instance=\"%1\"} == 1").arg(ap)).size(), 1)
        << "the exporter still answers for it";
}

} // namespace
