// vantorel-exporter as an operator runs it, against the device simulator over loopback: the
// metrics of each kind of device, OpenMetrics, variables a device lacks, a silent device
// within the scrape's time-out, counters across their wrap, bad input, the service discovery
// from a host table file and a discovery, traps by device and kind, its own metrics, its
// command line, TLS and basic authentication from a web configuration file.

#include "exporter_process.h"
#include "http_client.h"

#include "core/hosts/host_file.h"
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
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

using TestSupport::DevsimProcess;
using TestSupport::ExporterProcess;
using TestSupport::HttpGet;
using TestSupport::HttpReply;
using TestSupport::SampleValue;

// The transmit-bytes series of interface index 2, whose IF-MIB ifOutOctets variable the tests
// below drop or set.
const QByteArray kOutOctetsSeries =
    "vantorel_statistics_bytes_total{group=\"Ethernet/Transmission\",name=\"Total bytes of Tx "
    "Frames\"}";

std::string Str(const QString& text) {
    return text.toStdString();
}

// Waits (at most `ms`) until `done` holds, asking again every 100 ms.
bool Eventually(const std::function<bool()>& done, int ms = 15000) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        if (done())
            return true;
        QThread::msleep(100);
    }
    // One last check after the deadline, so a condition met during the final sleep still counts.
    return done();
}

// Members are destroyed in reverse order of declaration, so the exporter is stopped before the
// simulator.
class Exporter : public ::testing::Test {
protected:
    // The simulator with `fleet`, then the exporter at its port with `arguments`.
    void Start(const QString& fleet, const QStringList& arguments = {},
               const QStringList& simArguments = {}) {
        // The simulator starts first because the exporter needs its port through --port.
        ASSERT_TRUE(sim.Start(QStringList{QStringLiteral("--fleet"), fleet} + simArguments))
            << Str(sim.ErrorText());
        ASSERT_TRUE(exporter.Start(
            QStringList{QStringLiteral("--port"), QString::number(sim.Port())} + arguments))
            << Str(exporter.ErrorText());
    }
    HttpReply Probe(const QString& target, const TestSupport::HttpHeaders& headers = {}) {
        // The target is appended without encoding, so a caller can add "&module=..." inside it.
        return HttpGet(exporter.Port(), "/probe?target=" + target.toLatin1(), headers);
    }

    DevsimProcess sim;
    ExporterProcess exporter;
};

TEST_F(Exporter, ProbeGivesEachKindOfDeviceItsMetrics) {
    Start(QStringLiteral("1:1,3:1,5:1,6:1"));
    const struct {
        int device;
        const char* product;
        bool quality;
        int stations;
    } cases[] = {
        {0, "LX310/320", false, 3},
        {1, "WEB", true, 1},
        {2, "Bridge", true, 1},
        {3, "LX4810", false, 3},
    };
    for (const auto& c : cases) {
        const TestSupport::DevsimDevice& device = sim.Devices()[static_cast<size_t>(c.device)];
        SCOPED_TRACE(Str(device.Address));
        const HttpReply reply = Probe(device.Address);
        ASSERT_EQ(reply.Status, 200) << Str(reply.Error);
        EXPECT_EQ(reply.Headers.value("content-type"), "text/plain; version=0.0.4; charset=utf-8");
        const QByteArray& m = reply.Body;
        EXPECT_EQ(SampleValue(m, "vantorel_probe_success"), 1.0) << m.toStdString();
        EXPECT_EQ(SampleValue(m, "vantorel_probe_missing_variables"), 0.0);
        // Dereferenced directly, so a missing sample makes the test crash rather than fail softly.
        EXPECT_LE(*SampleValue(m, "vantorel_probe_snmp_requests"), 3.0);
        EXPECT_TRUE(m.contains("vantorel_device_info{product=\"" + QByteArray(c.product) +
                               "\",name=\"" + device.Name.toUtf8() + "\""));
        EXPECT_TRUE(m.contains(",mac_address=\"" + device.Mac.toUtf8() + "\"} 1\n"));
        EXPECT_GT(*SampleValue(m, "vantorel_device_uptime_seconds"), 0.0);
        EXPECT_TRUE(SampleValue(m, kOutOctetsSeries).has_value());
        // Every kind has the same six byte counters and eighteen frame counters.
        EXPECT_EQ(m.count("vantorel_statistics_bytes_total{"), 6);
        EXPECT_EQ(m.count("vantorel_statistics_frames_total{"), 18);
        // Only the kinds marked with quality carry these gauges at all.
        EXPECT_EQ(m.contains("vantorel_wireless_link_quality "), c.quality);
        EXPECT_EQ(m.contains("vantorel_wireless_signal_strength "), c.quality);
        EXPECT_EQ(SampleValue(m, "vantorel_associated_stations"), c.stations);
        EXPECT_TRUE(SampleValue(m, "vantorel_wireless_channel").has_value());
    }
}

TEST_F(Exporter, AnswersInOpenMetricsWhenTheScraperAsks) {
    Start(QStringLiteral("3:1"));
    const HttpReply reply =
        Probe(sim.Devices()[0].Address,
              {{"Accept", "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;"
                          "q=0.5,*/*;q=0.1"}});
    ASSERT_EQ(reply.Status, 200);
    EXPECT_EQ(reply.Headers.value("content-type"),
              "application/openmetrics-text; version=1.0.0; charset=utf-8");
    EXPECT_TRUE(reply.Body.endsWith("# EOF\n"));
    // OpenMetrics names the counter family without _total and the info family without _info.
    EXPECT_TRUE(reply.Body.contains("# TYPE vantorel_statistics_bytes counter\n"));
    EXPECT_TRUE(reply.Body.contains("# TYPE vantorel_device info\n"));
}

TEST_F(Exporter, AVariableTheDeviceLacksIsLeftOutAndCounted) {
    Start(QStringLiteral("1:1"));
    const QString ap = sim.Devices()[0].Address;
    // Removes the transmit-bytes variable from the simulated agent.
    ASSERT_EQ(Str(sim.Command(QStringLiteral("drop %1 1.3.6.1.2.1.2.2.1.16.2").arg(ap))), "ok");
    for (int round = 0; round < 2; ++round) {
        const HttpReply reply = Probe(ap);
        ASSERT_EQ(reply.Status, 200);
        EXPECT_EQ(SampleValue(reply.Body, "vantorel_probe_success"), 1.0);
        EXPECT_EQ(SampleValue(reply.Body, "vantorel_probe_missing_variables"), 1.0);
        EXPECT_FALSE(SampleValue(reply.Body, kOutOctetsSeries).has_value());
        // One of the six byte series is gone, and the rest of the probe still succeeds.
        EXPECT_EQ(reply.Body.count("vantorel_statistics_bytes_total{"), 5);
        // The second probe knows what the device lacks: one round trip.
        if (round == 1) {
            EXPECT_EQ(SampleValue(reply.Body, "vantorel_probe_snmp_requests"), 2.0);
        }
    }
}

TEST_F(Exporter, ASilentDeviceAnswersFailureWithinTheScrapeTimeout) {
    // Two devices, so one can be silenced while the other keeps answering.
    Start(QStringLiteral("1:2"));
    const QString silent = sim.Devices()[1].Address;
    ASSERT_EQ(Str(sim.Command(QStringLiteral("silent %1").arg(silent))), "ok");
    const HttpReply reply = Probe(silent, {{"X-Prometheus-Scrape-Timeout-Seconds", "1"}});
    ASSERT_EQ(reply.Status, 200) << Str(reply.Error);
    EXPECT_EQ(SampleValue(reply.Body, "vantorel_probe_success"), 0.0);
    // Within the half second the scrape's time-out leaves it, by the exporter's own clock.
    const std::optional<double> took = SampleValue(reply.Body, "vantorel_probe_duration_seconds");
    ASSERT_TRUE(took.has_value());
    EXPECT_LT(*took, 1.0);
    // The lower bound shows the exporter waited out its budget rather than failing at once.
    EXPECT_GE(*took, 0.49);
    EXPECT_FALSE(reply.Body.contains("vantorel_device_info"));
    // The other device answers meanwhile and after.
    EXPECT_EQ(SampleValue(Probe(sim.Devices()[0].Address).Body, "vantorel_probe_success"), 1.0);
    ASSERT_EQ(Str(sim.Command(QStringLiteral("normal %1").arg(silent))), "ok");
    // Once the device answers again, so does its probe, so no failure state persists.
    EXPECT_EQ(SampleValue(Probe(silent).Body, "vantorel_probe_success"), 1.0);
}

TEST_F(Exporter, CountersGoOnAcrossTheirWrap) {
    Start(QStringLiteral("3:1"));
    const QString web = sim.Devices()[0].Address;
    // Two seconds before the wrap at a megabyte per second.
    ASSERT_EQ(Str(sim.Command(QStringLiteral("traffic %1 1000000").arg(web))), "ok");
    // 4294967296 − 4292967296 = 2,000,000 bytes, which is two seconds of traffic.
    ASSERT_EQ(
        Str(sim.Command(QStringLiteral("set %1 1.3.6.1.2.1.2.2.1.16.2 c 4292967296").arg(web))),
        "ok");
    const std::optional<double> before = SampleValue(Probe(web).Body, kOutOctetsSeries);
    ASSERT_TRUE(before.has_value());
    // If setup took longer than two seconds, the counter wrapped before the first probe.
    ASSERT_LT(*before, 4294967296.0) << "the first probe came after the wrap";
    QThread::msleep(3000);
    const std::optional<double> after = SampleValue(Probe(web).Body, kOutOctetsSeries);
    ASSERT_TRUE(after.has_value());
    // After three seconds the 32-bit counter has wrapped, but the exporter reports it continuing
    // above 2^32. The difference must stay near 3 MB.
    EXPECT_GT(*after, 4294967296.0);
    EXPECT_NEAR(*after - *before, 3e6, 0.5e6);
}

TEST_F(Exporter, BadInputGetsA4xxWithOneLineAndMemoryStaysBounded) {
    Start(QStringLiteral("1:1"));
    const struct {
        QByteArray target;
        int status;
        const char* line;
    } cases[] = {
        {"/probe", 400, "target is missing: /probe?target=ADDRESS[&module=NAME]\n"},
        {"/probe?target=ap.example", 400,
         "target \"ap.example\" is not an IPv4 address (ADDRESS or ADDRESS:PORT)\n"},
        {"/probe?target=127.0.1.1&module=everything", 400,
         "unknown module \"everything\" (known: default, system, statistics, wireless)\n"},
        {"/probe?target=127.0.1.1&target=127.0.1.2", 400, "target is given more than once\n"},
        {"/probe?target=%00%0a", 400, nullptr},
        {"/nothing", 404, "not found: the exporter serves /probe, /sd and /metrics\n"},
    };
    const long before = exporter.ResidentKb();
    for (int round = 0; round < 20; ++round) {
        for (const auto& c : cases) {
            const HttpReply reply = HttpGet(exporter.Port(), c.target);
            ASSERT_EQ(reply.Status, c.status) << c.target.toStdString();
            // Exactly one newline means the body is a single line.
            EXPECT_EQ(reply.Body.count('\n'), 1) << c.target.toStdString();
            if (c.line) {
                EXPECT_EQ(reply.Body, c.line);
            }
        }
        const HttpReply header = HttpGet(exporter.Port(), "/probe?target=127.0.1.1",
                                         {{"X-Prometheus-Scrape-Timeout-Seconds", "soon"}});
        EXPECT_EQ(header.Status, 400);
        EXPECT_EQ(header.Body,
                  "X-Prometheus-Scrape-Timeout-Seconds \"soon\" is not a number of seconds\n");
        // A 200,000-character target; any 4xx status is accepted.
        const HttpReply huge = HttpGet(exporter.Port(), "/probe?target=" + QByteArray(200000, '1'));
        EXPECT_GE(huge.Status, 400);
        EXPECT_LT(huge.Status, 500);
    }
    const long after = exporter.ResidentKb();
    // Growth is limited to 8 MiB (8 × 1024 kB) over all the rounds, and the exporter must still
    // probe normally afterwards.
    EXPECT_LT(after - before, 8 * 1024) << before << " kB before, " << after << " kB after";
    EXPECT_EQ(SampleValue(Probe(sim.Devices()[0].Address).Body, "vantorel_probe_success"), 1.0);
}

TEST_F(Exporter, ServiceDiscoveryListsTheHostTableAndWhatDiscoveryFinds) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString hosts = dir.filePath(QStringLiteral("site.hst"));
    TDeviceInfo roof;
    roof.Address = QStringLiteral("127.0.1.2");
    roof.DeviceName = QStringLiteral("roof");
    roof.ProductType = 5;
    TDeviceInfo spare; // in the file, not in the fleet
    spare.Address = QStringLiteral("127.0.1.200");
    spare.DeviceName = QStringLiteral("spare");
    spare.ProductType = 1;
    WriteHostFile(hosts, {FormatHostLine(roof, u'\t'), FormatHostLine(spare, u'\t')});
    Start(QStringLiteral("1:1,5:1,3:1"),
          {QStringLiteral("--hosts"), hosts, QStringLiteral("--target"),
           QStringLiteral("127.0.1.0/29")});
    QJsonArray groups;
    const bool found = Eventually([&] {
        const HttpReply reply = HttpGet(exporter.Port(), "/sd");
        groups = QJsonDocument::fromJson(reply.Body).array();
        return reply.Status == 200 && groups.size() == 4;
    });
    ASSERT_TRUE(found) << QJsonDocument(groups).toJson().toStdString();
    QStringList seen;
    for (const QJsonValue& g : groups) {
        const QJsonObject labels = g[QStringLiteral("labels")].toObject();
        seen << QStringLiteral("%1 %2 %3")
                    .arg(g[QStringLiteral("targets")].toArray().at(0).toString(),
                         labels[QStringLiteral("product_type")].toString(),
                         labels[QStringLiteral("device_name")].toString());
    }
    // File entries come first in file order, then discovered devices in address order. roof keeps
    // its name from the file, not the simulator's.
    EXPECT_EQ(Str(seen.join(u'|')),
              Str(QStringLiteral("127.0.1.2 Bridge roof|127.0.1.200 LX310/320 spare|"
                                 "127.0.1.1 LX310/320 %1|127.0.1.3 WEB %2")
                      .arg(sim.Devices()[0].Name, sim.Devices()[2].Name)));
    const HttpReply metrics = HttpGet(exporter.Port(), "/metrics");
    EXPECT_EQ(SampleValue(metrics.Body, "vantorel_exporter_devices{source=\"hosts_file\"}"), 2.0);
    // Discovery found three devices, but only the two absent from the file are counted under
    // source discovery.
    EXPECT_EQ(SampleValue(metrics.Body, "vantorel_exporter_devices{source=\"discovery\"}"), 2.0);
    EXPECT_EQ(SampleValue(metrics.Body, "vantorel_exporter_discovery_last_found"), 3.0);

    // A changed host table file is read again (at once on SIGHUP).
    WriteHostFile(hosts, {FormatHostLine(roof, u'\t')});
    ::kill(exporter.Pid(), SIGHUP);
    EXPECT_TRUE(Eventually([&] {
        return QJsonDocument::fromJson(HttpGet(exporter.Port(), "/sd").Body).array().size() == 3;
    }));
}

TEST_F(Exporter, CountsTrapsByDeviceAndKind) {
    const quint16 trapPort = TestSupport::FreeUdpPort();
    // The simulator sends its traps to the port the exporter counts at.
    Start(QStringLiteral("1:1,3:1"), {QStringLiteral("--trap-port"), QString::number(trapPort)},
          {QStringLiteral("--trap-to"), QStringLiteral("127.0.0.1:%1").arg(trapPort)});
    EXPECT_TRUE(
        exporter.Output().contains(QStringLiteral("counting traps at UDP port %1").arg(trapPort)));
    const QString ap = sim.Devices()[0].Address;
    const QString web = sim.Devices()[1].Address;
    for (const QString& command :
         {QStringLiteral("trap %1 cold").arg(ap), QStringLiteral("trap %1 cold").arg(ap),
          QStringLiteral("trap %1 linkdown 2").arg(ap),
          QStringLiteral("trap %1 specific 12").arg(web)})
        ASSERT_EQ(Str(sim.Command(command)), "ok");
    QByteArray metrics;
    // Waits for the last trap sent, then checks the earlier ones from the same body.
    EXPECT_TRUE(Eventually([&] {
        metrics = HttpGet(exporter.Port(), "/metrics").Body;
        return SampleValue(metrics, "vantorel_traps_received_total{device=\"" + web.toLatin1() +
                                        "\",kind=\"enterprise_specific\"}") == 1.0;
    })) << metrics.toStdString();
    EXPECT_EQ(SampleValue(metrics, "vantorel_traps_received_total{device=\"" + ap.toLatin1() +
                                       "\",kind=\"cold_start\"}"),
              2.0);
    EXPECT_EQ(SampleValue(metrics, "vantorel_traps_received_total{device=\"" + ap.toLatin1() +
                                       "\",kind=\"link_down\"}"),
              1.0);
    // The suppression counter is declared even though nothing was suppressed.
    EXPECT_TRUE(metrics.contains("# TYPE vantorel_trap_storm_suppressed_total counter\n"));
}

TEST_F(Exporter, ItsOwnMetricsCountProbesAndDescribeTheProcess) {
    Start(QStringLiteral("1:1"));
    Probe(sim.Devices()[0].Address);
    // Three probes: one success, one failure because no device answers at .99, and one with the
    // system module added through the target.
    Probe(QStringLiteral("127.0.1.99")); // nobody there
    Probe(QStringLiteral("127.0.1.1&module=system"));
    const HttpReply reply = HttpGet(exporter.Port(), "/metrics");
    ASSERT_EQ(reply.Status, 200);
    const QByteArray& m = reply.Body;
    EXPECT_EQ(
        SampleValue(m, "vantorel_exporter_probes_total{module=\"default\",result=\"success\"}"),
        1.0);
    EXPECT_EQ(
        SampleValue(m, "vantorel_exporter_probes_total{module=\"default\",result=\"failure\"}"),
        1.0);
    EXPECT_EQ(
        SampleValue(m, "vantorel_exporter_probes_total{module=\"system\",result=\"success\"}"),
        1.0);
    // Count and +Inf bucket both equal 3, so every probe was observed once, failures included.
    EXPECT_EQ(SampleValue(m, "vantorel_exporter_probe_duration_seconds_count"), 3.0);
    EXPECT_EQ(SampleValue(m, "vantorel_exporter_probe_duration_seconds_bucket{le=\"+Inf\"}"), 3.0);
    // The failed probe still answered HTTP 200.
    EXPECT_EQ(SampleValue(m, "vantorel_exporter_http_requests_total{path=\"/probe\",code=\"200\"}"),
              3.0);
    EXPECT_GT(*SampleValue(m, "process_resident_memory_bytes"), 1e6);
    // The kernel counts CPU time in clock ticks: a quiet exporter may not have used one yet.
    const std::optional<double> cpu = SampleValue(m, "process_cpu_seconds_total");
    ASSERT_TRUE(cpu.has_value());
    EXPECT_GE(*cpu, 0.0);
    EXPECT_TRUE(m.contains("vantorel_exporter_build_info{version=\"" VANTOREL_VERSION "\"} 1\n"));
    EXPECT_FALSE(m.contains("vantorel_traps_received")) << "no trap port, no trap counts";
}

// Exit status 0 for help and version, 2 for a bad argument, and 1 for a failure at run time, such
// as a missing file or a port already taken.
TEST_F(Exporter, CommandLineHelpVersionAndRefusals) {
    const TestSupport::TCliRun help =
        TestSupport::RunProgram(ExporterProcess::Program(), {QStringLiteral("--help")});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: vantorel-exporter")));
    const TestSupport::TCliRun version =
        TestSupport::RunProgram(ExporterProcess::Program(), {QStringLiteral("--version")});
    EXPECT_EQ(version.code, 0);
    EXPECT_EQ(Str(version.out),
              "vantorel-exporter (Vantorel Manager System) " VANTOREL_VERSION "\n");
    const TestSupport::TCliRun bad = TestSupport::RunProgram(
        ExporterProcess::Program(), {QStringLiteral("--port"), QStringLiteral("x")});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains(QStringLiteral("--port wants a number"))) << Str(bad.err);
    const TestSupport::TCliRun missing = TestSupport::RunProgram(
        ExporterProcess::Program(),
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"), QStringLiteral("--hosts"),
         QStringLiteral("/nonexistent/site.hst")});
    EXPECT_EQ(missing.code, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("/nonexistent/site.hst"))) << Str(missing.err);

    // A port already taken: exit 1, saying so.
    ASSERT_TRUE(exporter.Start({}));
    const TestSupport::TCliRun taken = TestSupport::RunProgram(
        ExporterProcess::Program(),
        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(exporter.Port())});
    EXPECT_EQ(taken.code, 1);
    EXPECT_TRUE(
        taken.err.contains(QStringLiteral("cannot listen on TCP port %1").arg(exporter.Port())))
        << Str(taken.err);
    // Whatever it started with (root here, or the service's grant for port 162), it holds
    // no capability once its ports are bound.
    QFile status(QStringLiteral("/proc/%1/status").arg(exporter.Pid()));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    int checked = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("CapEff:") || line.startsWith("CapPrm:") ||
            line.startsWith("CapAmb:")) {
            // mid(7) skips the seven-character field name. Each value is a hexadecimal bitmask
            // that must be zero.
            EXPECT_EQ(line.mid(7).trimmed().toULongLong(nullptr, 16), 0u) << line.toStdString();
            ++checked;
        }
    }
    // All three capability lines must have been found.
    EXPECT_EQ(checked, 3);
    EXPECT_EQ(exporter.Stop(), 0) << "SIGTERM ends it normally";
}

TEST_F(Exporter, WebConfigGivesTlsAndBasicAuthentication) {
    // curl makes the HTTPS requests, trusting the test certificate as its authority.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty())
        GTEST_SKIP() << "curl is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = QStringLiteral(VANTOREL_SOURCE_DIR "/tests/exporter/data/");
    // Copied beside web.yml so the relative file names in it resolve.
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("exporter-test.crt"),
                            dir.filePath(QStringLiteral("tls.crt"))));
    ASSERT_TRUE(QFile::copy(data + QStringLiteral("exporter-test.key"),
                            dir.filePath(QStringLiteral("tls.key"))));
    QFile config(dir.filePath(QStringLiteral("web.yml")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // "secret" at cost 4; relative paths count from the file's folder.
    config.write("tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\n"
                 "basic_auth_users:\n"
                 "  prometheus: $2b$04$h8qFHdI8bYGcMWG4QgtDd.17Edq40B7Q4fC1rbRE05sMz8B/NWThK\n");
    config.close();
    Start(QStringLiteral("1:1"), {QStringLiteral("--web-config"), config.fileName()});
    // The https scheme in the listening line shows that TLS is on. Start's pattern accepts both
    // schemes.
    EXPECT_TRUE(exporter.Output().contains(QStringLiteral("listening on https://127.0.0.1:")));
    // Returns only the HTTP status as text; the body goes to /dev/null.
    auto get = [&](const QStringList& extra) {
        QProcess run;
        run.start(curl, QStringList{QStringLiteral("-s"), QStringLiteral("-o"),
                                    QStringLiteral("/dev/null"), QStringLiteral("-w"),
                                    QStringLiteral("%{http_code}"), QStringLiteral("--max-time"),
                                    QStringLiteral("10"), QStringLiteral("--cacert"),
                                    data + QStringLiteral("exporter-test.crt")} +
                            extra +
                            QStringList{QStringLiteral("https://127.0.0.1:%1/probe?target=%2")
                                            .arg(exporter.Port())
                                            .arg(sim.Devices()[0].Address)});
        run.waitForFinished(20000);
        return QString::fromLatin1(run.readAllStandardOutput());
    };
    // No credentials, then a wrong password: both get 401. Only the right password gets 200.
    EXPECT_EQ(Str(get({})), "401");
    EXPECT_EQ(Str(get({QStringLiteral("-u"), QStringLiteral("prometheus:wrong")})), "401");
    EXPECT_EQ(Str(get({QStringLiteral("-u"), QStringLiteral("prometheus:secret")})), "200");

    // A setting it does not support is refused at start, naming it.
    QFile unsupported(dir.filePath(QStringLiteral("tls13.yml")));
    ASSERT_TRUE(unsupported.open(QIODevice::WriteOnly));
    unsupported.write(
        "tls_server_config:\n  cert_file: tls.crt\n  key_file: tls.key\n  min_version: TLS13\n");
    unsupported.close();
    const TestSupport::TCliRun refused = TestSupport::RunProgram(
        ExporterProcess::Program(), {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                                     QStringLiteral("--web-config"), unsupported.fileName()});
    // The unsupported setting stops it before it serves, with exit status 1.
    EXPECT_EQ(refused.code, 1);
    EXPECT_TRUE(
        refused.err.contains(QStringLiteral("tls_server_config.min_version is not supported")))
        << Str(refused.err);
}

} // namespace
