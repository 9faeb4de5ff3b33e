// vantorel-cli monitor against the simulator with a known traffic rate: rates from the
// device's up-time, a restart in the middle, 32-bit wraps of a counter and of the up-time,
// and what it refuses.

#include "support/cli_process.h"
#include "support/devsim_process.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include <optional>

namespace {

using TestSupport::DevsimProcess;
using TestSupport::RunCli;

// Traffic rate the simulator is told to generate on the monitored device. Expected rates are
// checked against it within 10 %.
constexpr double kBytesPerSecond = 100000.0;
// OID of counter 0 in every line, the Ethernet transmit byte counter. The wrap test pushes this
// counter near 2^32.
const QString kOutOctets = QStringLiteral("1.3.6.1.2.1.2.2.1.16.2");

// One counter from a JSON line. Value is -1 when absent, and Rate stays empty when the JSON holds
// null (the first line, or the line after a restart).
struct TCounterLine {
    QString Name, Group, Oid;
    qint64 Value = 0;
    std::optional<double> Rate;
};

// One parsed JSON line. UpTime is in hundredths of a second (it is divided by 100 below) and is -1
// when the key is missing.
struct TMonitorLine {
    QDateTime Time;
    qint64 UpTime = -1;
    QList<TCounterLine> Counters;

    // Linear search by group and name. It returns null when nothing matches, so callers check
    // before dereferencing.
    const TCounterLine* Find(const QString& group, const QString& name) const {
        for (const TCounterLine& c : Counters)
            if (c.Group == group && c.Name == name)
                return &c;
        return nullptr;
    }
    // True only when every counter has a rate. An empty list counts as false, so a line with no
    // counters cannot pass.
    bool HasRates() const {
        for (const TCounterLine& c : Counters)
            if (!c.Rate)
                return false;
        return !Counters.isEmpty();
    }
    // True when no counter has a rate. This is also true for an empty list.
    bool HasNoRate() const {
        for (const TCounterLine& c : Counters)
            if (c.Rate)
                return false;
        return true;
    }
};

// Any JSON error or a non-object gives nullopt. The time must be ISO 8601 with milliseconds,
// otherwise Time comes out invalid, which the tests check through isValid.
std::optional<TMonitorLine> ParseLine(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    TMonitorLine line;
    line.Time = QDateTime::fromString(o["time"].toString(), Qt::ISODateWithMs);
    line.UpTime = o["uptime"].toInteger(-1);
    for (const QJsonValue& v : o["counters"].toArray()) {
        const QJsonObject c = v.toObject();
        TCounterLine counter{c["name"].toString(), c["group"].toString(), c["oid"].toString(),
                             c["value"].toInteger(-1), std::nullopt};
        // Only an explicit JSON null leaves Rate empty.
        if (!c["rate"].isNull())
            counter.Rate = c["rate"].toDouble();
        line.Counters << counter;
    }
    return line;
}

// Splits on newlines and skips empty lines. A line that fails to parse is reported as a failure
// and dropped, so the size checks that follow catch it as well.
QList<TMonitorLine> ParseLines(const QString& out) {
    QList<TMonitorLine> lines;
    for (const QString& text : out.split(u'\n', Qt::SkipEmptyParts)) {
        const std::optional<TMonitorLine> line = ParseLine(text);
        EXPECT_TRUE(line.has_value()) << text.toStdString();
        if (line)
            lines << *line;
    }
    return lines;
}

// The rate of the Ethernet byte counter against the traffic set, within 10 %.
void ExpectTrafficRates(const TMonitorLine& line, const std::string& where) {
    // Four counters are checked. Ethernet and wireless transmit bytes both follow the 100000 B/s
    // traffic, wireless receive unicast frames run at 100 per second, and Ethernet receive
    // multicast stays at exactly zero.
    const TCounterLine* bytes = line.Find("Ethernet/Transmission", "Total bytes of Tx Frames");
    const TCounterLine* frames = line.Find("Wireless/Reception", "Number of Rx Unicast Frames");
    const TCounterLine* wirelessBytes =
        line.Find("Wireless/Transmission", "Total bytes of Tx Unicast Frames");
    const TCounterLine* multicast =
        line.Find("Ethernet/Reception", "Number of Rx Multicast Frames");
    // In a void helper, ASSERT only returns from the helper; the calling test carries on.
    ASSERT_TRUE(bytes && frames && wirelessBytes && multicast) << where;
    ASSERT_TRUE(bytes->Rate && frames->Rate && wirelessBytes->Rate && multicast->Rate) << where;
    EXPECT_NEAR(*bytes->Rate, kBytesPerSecond, kBytesPerSecond * 0.1) << where;
    EXPECT_NEAR(*wirelessBytes->Rate, kBytesPerSecond, kBytesPerSecond * 0.1) << where;
    EXPECT_NEAR(*frames->Rate, kBytesPerSecond / 1000, kBytesPerSecond / 1000 * 0.1) << where;
    EXPECT_EQ(*multicast->Rate, 0.0) << where;
}

// Start must run first in each test, since Monitor's port and m_web come from the started
// simulator.
class CliMonitor : public ::testing::Test {
protected:
    void Start(const QStringList& extra = {}) {
        // --reset-silence 0 makes a reset device answer again at once, which the restart test
        // relies on. The first device gets the traffic and is the one monitored.
        ASSERT_TRUE(m_sim.Start(QStringList{"--fleet", "3:1,2:1", "--reset-silence", "0"} + extra))
            << m_sim.ErrorText().toStdString();
        m_web = m_sim.Devices()[0].Address;
        ASSERT_EQ(m_sim.Command(QStringLiteral("traffic %1 %2").arg(m_web).arg(kBytesPerSecond)),
                  QStringLiteral("ok"));
    }
    // --port goes before the monitor subcommand. The interval is one second, and output is JSON
    // unless json is false.
    QStringList Monitor(const QString& host, int count, bool json = true) const {
        QStringList args = {
            "--port",  QString::number(m_sim.Port()), "monitor", host, "--interval", "1",
            "--count", QString::number(count)};
        if (json)
            args << "--json";
        return args;
    }

    DevsimProcess m_sim;
    QString m_web;
};

} // namespace

TEST_F(CliMonitor, JsonLinesGiveTheRatesOfTheTrafficFromTheDeviceUpTime) {
    Start();
    const TestSupport::TCliRun run = RunCli(Monitor(m_web, 3));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    EXPECT_TRUE(run.err.isEmpty());
    const QList<TMonitorLine> lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const TMonitorLine& line = lines[i];
        const std::string where = "line " + std::to_string(i + 1);
        EXPECT_TRUE(line.Time.isValid()) << where;
        EXPECT_EQ(line.Time.timeSpec(), Qt::UTC) << where;
        // Every line has 24 counters in a fixed order. Index 0 is the Ethernet transmit byte
        // counter, and index 10 is the wireless transmit unicast frame counter.
        ASSERT_EQ(line.Counters.size(), 24) << where;
        EXPECT_EQ(line.Counters[0].Oid, kOutOctets);
        EXPECT_EQ(line.Counters[10].Oid, QStringLiteral("1.3.6.1.4.1.6923.3.4.1.6.1.0"));
        EXPECT_EQ(line.Counters[10].Group, QStringLiteral("Wireless/Transmission"));
        EXPECT_EQ(line.Counters[10].Name, QStringLiteral("Number of Tx Unicast Frames"));
        // The first line has nothing before it to compare with, so every rate is null.
        if (i == 0) {
            EXPECT_TRUE(line.HasNoRate()) << "no rate on the first line";
            continue;
        }
        EXPECT_TRUE(line.HasRates()) << where;
        ExpectTrafficRates(line, where);
        // Each rate is the increase over the device's up-time between the two lines.
        const TMonitorLine& previous = lines[i - 1];
        ASSERT_GT(line.UpTime, previous.UpTime) << where;
        // Up-time counts hundredths, so a 100-tick step is 1 s and a counter rise of 100000 gives
        // 100000 per second. Matching within 0.01 requires the tool to divide by the device's
        // up-time, not by the wall-clock Time.
        const double seconds = (line.UpTime - previous.UpTime) / 100.0;
        for (int k = 0; k < 24; ++k)
            EXPECT_NEAR(*line.Counters[k].Rate,
                        (line.Counters[k].Value - previous.Counters[k].Value) / seconds, 0.01)
                << where << " counter " << k;
        EXPECT_GT(line.Time, previous.Time);
    }
}

TEST_F(CliMonitor, TextLinesShowTimeUpTimeAndRatesByName) {
    Start();
    const TestSupport::TCliRun run = RunCli(Monitor(m_web, 2, false));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    for (int i = 0; i < 2; ++i) {
        const QStringList fields = lines[i].split(u'\t');
        // 26 tab-separated fields: the time, the up-time, then the 24 counters as group/name=rate.
        ASSERT_EQ(fields.size(), 26);
        EXPECT_TRUE(QDateTime::fromString(fields[0], Qt::ISODateWithMs).isValid());
        bool ok = false;
        fields[1].toUInt(&ok);
        EXPECT_TRUE(ok) << fields[1].toStdString();
        const QString bytes = fields[2];
        ASSERT_TRUE(bytes.startsWith("Ethernet/Transmission/Total bytes of Tx Frames="));
        const QString rate = bytes.section(u'=', 1);
        if (i == 0) {
            // The first line shows "-" in place of each rate.
            EXPECT_EQ(rate, QStringLiteral("-"));
        } else {
            EXPECT_NEAR(rate.toDouble(), kBytesPerSecond, kBytesPerSecond * 0.1);
        }
        EXPECT_TRUE(fields[25].startsWith("Wireless/Reception/Number of Undecrypable WEP Frames="));
    }
}

TEST_F(CliMonitor, ARestartGivesALineWithoutRatesNotANegativeSpike) {
    Start();
    QProcess monitor;
    monitor.start(QStringLiteral(VANTOREL_BIN_DIR "/vantorel-cli"), Monitor(m_web, 5));
    ASSERT_TRUE(monitor.waitForStarted(5000));
    QStringList texts;
    // Waits up to 100 × 100 ms = 10 s for a complete line. A line that never comes is simply not
    // added, and the size check after two reads catches that.
    auto readLine = [&] {
        for (int i = 0; i < 100 && !monitor.canReadLine(); ++i)
            monitor.waitForReadyRead(100);
        if (monitor.canReadLine())
            texts << QString::fromUtf8(monitor.readLine()).trimmed();
    };
    readLine();
    readLine();
    ASSERT_EQ(texts.size(), 2) << monitor.readAllStandardError().toStdString();
    // "AP Reset" over SNMP: the device starts again at once (--reset-silence 0).
    const TestSupport::TCliRun reset = RunCli(
        {"--port", QString::number(m_sim.Port()), "set", m_web, "1.3.6.1.4.1.6923.3.1.1.0:1=1"});
    ASSERT_EQ(reset.code, 0) << reset.err.toStdString();
    // With --count 5 and a one-second interval, the monitor ends on its own. The reset must
    // neither stop it nor change its exit code.
    ASSERT_TRUE(monitor.waitForFinished(15000));
    EXPECT_EQ(monitor.exitCode(), 0) << monitor.readAllStandardError().toStdString();
    while (monitor.canReadLine())
        texts << QString::fromUtf8(monitor.readLine()).trimmed();
    const QList<TMonitorLine> lines = ParseLines(texts.join(u'\n'));
    ASSERT_EQ(lines.size(), 5);

    ExpectTrafficRates(lines[1], "line 2");
    // The poll after the reset (the 3rd, or the 4th on a slow machine) starts a new segment.
    int restart = -1;
    // The search starts at the third line, because the reset was only sent after the second line
    // was read.
    for (int i = 2; i < 5 && restart < 0; ++i)
        if (lines[i].HasNoRate())
            restart = i;
    ASSERT_GE(restart, 2) << "no line without rates after the reset";
    // On the restart line both the up-time and the byte counter are lower than on the line before.
    // A plain difference would give a large negative rate.
    EXPECT_LT(lines[restart].UpTime, lines[restart - 1].UpTime);
    EXPECT_LT(lines[restart].Counters[0].Value, lines[restart - 1].Counters[0].Value);
    // Every other line from the third on must still carry normal rates, so at most one line goes
    // without rates.
    for (int i = 2; i < 5; ++i)
        if (i != restart)
            ExpectTrafficRates(lines[i], "line " + std::to_string(i + 1));
    // restart below 4 guarantees a line after the restart exists, and that line's rates were
    // checked by the loop above.
    ASSERT_LT(restart, 4) << "the reset came too late for a line after it";
}

TEST_F(CliMonitor, CounterAndUpTimeWrapsKeepTheRates) {
    Start();
    // The byte counter wraps at 2^32 and the up-time wraps after about 1.5 s.
    ASSERT_EQ(m_sim.Command(QStringLiteral("set %1 %2 c %3")
                                .arg(m_web, kOutOctets)
                                .arg(4294967296.0 - 1.5 * kBytesPerSecond, 0, 'f', 0)),
              QStringLiteral("ok"));
    // 4294967146 is 2^32 - 150 hundredths, so the up-time wraps about 1.5 s in. Rates across that
    // wrap must still come out right.
    ASSERT_EQ(m_sim.Command(QStringLiteral("set %1 1.3.6.1.2.1.1.3.0 t 4294967146").arg(m_web)),
              QStringLiteral("ok"));
    const TestSupport::TCliRun run = RunCli(Monitor(m_web, 4));
    ASSERT_EQ(run.code, 0) << run.err.toStdString();
    const QList<TMonitorLine> lines = ParseLines(run.out);
    ASSERT_EQ(lines.size(), 4);
    bool counterWrapped = false, upTimeWrapped = false;
    for (int i = 1; i < 4; ++i) {
        const std::string where = "line " + std::to_string(i + 1);
        EXPECT_TRUE(lines[i].HasRates()) << where;
        ExpectTrafficRates(lines[i], where);
        counterWrapped |= lines[i].Counters[0].Value < lines[i - 1].Counters[0].Value;
        upTimeWrapped |= lines[i].UpTime < lines[i - 1].UpTime;
    }
    EXPECT_TRUE(counterWrapped);
    EXPECT_TRUE(upTimeWrapped);
}

TEST_F(CliMonitor, RefusesWhatItCannotMonitor) {
    Start();
    const QString port = QString::number(m_sim.Port());
    // A router is no device the monitor knows.
    const TestSupport::TCliRun router = RunCli(Monitor(m_sim.Devices()[1].Address, 1));
    EXPECT_EQ(router.code, 1);
    EXPECT_EQ(router.err, QStringLiteral("UnSupport Device!\n"));
    EXPECT_TRUE(router.out.isEmpty());
    // A device that stops answering ends the monitor with the operator's text.
    ASSERT_EQ(m_sim.Command("silent " + m_web), QStringLiteral("ok"));
    const TestSupport::TCliRun silent = RunCli(Monitor(m_web, 2));
    EXPECT_EQ(silent.code, 1);
    EXPECT_EQ(silent.err, QStringLiteral("Time Out! No Response from Agent...\n"));

    // Each list must give exit 2, "usage" on standard error and nothing on standard output. The
    // cases are no host, two hosts, a non-address, an interval of 0, 61 or 1.5, a count of 0,
    // --count with no value, and a --target option.
    const QStringList bad[] = {
        {"monitor"},
        {"monitor", "127.0.0.1", "127.0.0.2"},
        {"monitor", "not-an-address"},
        {"monitor", "127.0.0.1", "--interval", "0"},
        {"monitor", "127.0.0.1", "--interval", "61"},
        {"monitor", "127.0.0.1", "--interval", "1.5"},
        {"monitor", "127.0.0.1", "--count", "0"},
        {"monitor", "127.0.0.1", "--count"},
        {"monitor", "127.0.0.1", "--target", "127.0.0.1"},
    };
    for (const QStringList& args : bad) {
        const TestSupport::TCliRun run = RunCli(QStringList{"--port", port} + args);
        EXPECT_EQ(run.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(run.err.contains("usage")) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty());
    }
    const TestSupport::TCliRun help = RunCli({"--help"});
    EXPECT_TRUE(help.out.contains("monitor HOST [--interval S] [--count N]"));
}
