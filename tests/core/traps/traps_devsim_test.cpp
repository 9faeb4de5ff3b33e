// Discovery and traps against the device simulator: the listener in-process and the
// command-line tool's discover and traps commands as operators run them.

#include "core/snmp/mib.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "support/cli_process.h"
#include "support/devsim_process.h"
#include "support/free_port.h"
#include "traps_test_support.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

using TestSupport::DevsimProcess;
using TrapTests::WaitUntil;

namespace {

// Path of the command-line tool in the build tree, set at compile time by VANTOREL_BIN_DIR; the
// tests run it as a separate process.
const QString kCli = QStringLiteral(VANTOREL_BIN_DIR "/vantorel-cli");

using TestSupport::RunCli;
using TRun = TestSupport::TCliRun;

// "ADDRESS\tTYPE\tNAME" lines the discover command should print for the fleet.
QString ExpectedDiscovery(const DevsimProcess& sim) {
    std::map<quint32, QString> lines;
    for (const auto& device : sim.Devices()) {
        const QStringList parts = device.Address.split('.');
        const quint32 key = (parts[0].toUInt() << 24) | (parts[1].toUInt() << 16) |
                            (parts[2].toUInt() << 8) | parts[3].toUInt();
        lines[key] = QStringLiteral("%1\t%2\t%3\n")
                         .arg(device.Address)
                         .arg(device.ProductType)
                         .arg(ProductTypeName(static_cast<uint8_t>(device.ProductType)));
    }
    QString text;
    for (const auto& [key, line] : lines)
        text += line;
    return text;
}

// Binds `manager` on a free trap port (another one when a parallel test took the first).
bool OpenOnFreePort(TOrvManager& manager) {
    // There are five attempts because FreeUdpPort only finds a port that was free when asked, and
    // a parallel test may bind it first. OpenTrapPort takes no port, so each attempt first writes
    // its port into the shared options, where it stays after a success.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TSnmpOptions options = SnmpOptions();
        options.TrapPort = TestSupport::FreeUdpPort();
        SetSnmpOptions(options);
        if (manager.OpenTrapPort())
            return true;
    }
    return false;
}

// First address of the simulated fleet, 127.0.third.1.
QString Base(int third) {
    return QStringLiteral("127.0.%1.1").arg(third);
}

} // namespace

TEST(DevsimDiscovery, LoopbackBroadcastFindsTheWholeFleet) {
    // Creates the QCoreApplication that the manager's queued deliveries need, before any manager
    // exists.
    TrapTests::App();
    DevsimProcess sim;
    const int third = TrapTests::RandomThirdOctet();
    ASSERT_TRUE(sim.Start({"--base", Base(third), "--fleet", "1:3,5:2,3:1,6:1"}))
        << sim.ErrorText().toStdString();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = sim.Port();
    // The loopback broadcast address reaches every simulated device with one request.
    options.DiscoveryTarget = QStringLiteral("127.255.255.255");
    SetSnmpOptions(options);

    TOrvManager manager;
    std::map<QString, int> found;
    QStringList messages;
    manager.OnMessage = [&](const QString& text, const QString&) { messages << text; };
    // A zero product type is stored only for an agent not seen yet, and a nonzero one always
    // replaces what is there, so a zero answer that comes after a real one cannot erase the type.
    manager.OnDiscoveryResponse = [&](const TORVResponse& r) {
        if (r.ProductType != 0 || !found.count(r.Agent))
            found[r.Agent] = r.ProductType;
    };
    ASSERT_TRUE(OpenOnFreePort(manager));
    messages.clear(); // a port taken by a parallel test on the way
    manager.Discover();
    const size_t fleet = sim.Devices().size();
    // Waits up to 5 s for one entry per device, then spins 200 ms more so that late or extra
    // answers can still show up in the size check below.
    ASSERT_TRUE(WaitUntil([&] { return found.size() >= fleet; }, 5000))
        << found.size() << " of " << fleet;
    TrapTests::Spin(200);
    for (const auto& device : sim.Devices())
        EXPECT_EQ(found[device.Address], device.ProductType) << device.Address.toStdString();
    EXPECT_EQ(found.size(), fleet);
    EXPECT_TRUE(messages.isEmpty()) << messages.join(';').toStdString();
}

// Both targets must print exactly the expected text, each agent on one line: the loopback
// broadcast, and the range 127.0.third.0/28, which covers the 16 addresses .0 to .15.
TEST(DevsimDiscovery, CliDiscoverPrintsEachAgentOnceForBroadcastAndRange) {
    DevsimProcess sim;
    const int third = TrapTests::RandomThirdOctet();
    ASSERT_TRUE(sim.Start({"--base", Base(third), "--fleet", "1:2,5:1,3:1,6:1,2:1"}))
        << sim.ErrorText().toStdString();
    const QString expected = ExpectedDiscovery(sim);
    for (const QString& target :
         {QStringLiteral("127.255.255.255"), QStringLiteral("127.0.%1.0/28").arg(third)}) {
        const TRun run = RunCli({"discover", "--target", target, "--wait", "1500", "--port",
                                 QString::number(sim.Port()), "--trap-port",
                                 QString::number(TestSupport::FreeUdpPort())});
        EXPECT_EQ(run.code, 0) << run.err.toStdString();
        EXPECT_EQ(run.out, expected) << target.toStdString();
    }
    // A range that names no device prints nothing; a bad target is a usage error.
    const TRun empty = RunCli({"discover", "--target", "127.0.3.0/30", "--wait", "300", "--port",
                               QString::number(sim.Port()), "--trap-port",
                               QString::number(TestSupport::FreeUdpPort())});
    EXPECT_EQ(empty.code, 0) << empty.err.toStdString();
    EXPECT_EQ(empty.out, "");
    const TRun bad = RunCli({"discover", "--target", "10.0.0.0/8", "--trap-port",
                             QString::number(TestSupport::FreeUdpPort())});
    EXPECT_EQ(bad.code, 2);
    EXPECT_TRUE(bad.err.contains("too large")) << bad.err.toStdString();
}

TEST(DevsimTraps, CliTrapsPrintsTheSimulatorsTrapsAsTrapLines) {
    // The trap port is chosen first because the simulator is told at start where to send its
    // traps.
    const quint16 trapPort = TestSupport::FreeUdpPort();
    DevsimProcess sim;
    const int third = TrapTests::RandomThirdOctet();
    ASSERT_TRUE(sim.Start({"--base", Base(third), "--fleet", "1:1,5:1", "--trap-to",
                           QStringLiteral("127.0.0.1:%1").arg(trapPort)}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString bridge = sim.Devices()[1].Address;

    QProcess listener;
    // With --count 5 the listener exits on its own after five traps: the cold start and the four
    // cases.
    listener.start(kCli, {"traps", "--count", "5", "--trap-port", QString::number(trapPort)});
    ASSERT_TRUE(listener.waitForStarted());
    // Wait until the listener holds its port (a probe can no longer bind it).
    const auto bound = [&] {
        TManager probe;
        try {
            probe.Open(trapPort);
            return false;
        } catch (const ESnmpError&) {
            return true;
        }
    };
    ASSERT_TRUE(WaitUntil(bound, 5000)) << listener.readAllStandardError().toStdString();
    // The cold-start trap goes first; its line is checked below without its time field.
    ASSERT_EQ(sim.Command("trap " + ap + " cold"), "ok");
    struct Case {
        QString command;
        QString source;
        QString event;
    };
    const std::vector<Case> cases = {
        {"trap " + ap + " warm", ap, "Host is reinitializing (warm start)."},
        {"trap " + bridge + " linkdown 3", bridge,
         "An interface 3 has changed from the up to down state."},
        {"trap " + bridge + " linkup 2", bridge,
         "An interface 2 has changed from the down to up state."},
        {"trap " + ap + " specific 12", ap, "Trap 12"},
    };
    for (const Case& c : cases)
        ASSERT_EQ(sim.Command(c.command), "ok") << c.command.toStdString();
    ASSERT_TRUE(listener.waitForFinished(10000)) << "the listener ends after --count traps";
    EXPECT_EQ(listener.exitCode(), 0);
    const QByteArray out = listener.readAllStandardOutput();
    const QStringList lines = QString::fromUtf8(out).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 5) << QString::fromUtf8(out).toStdString();
    // section('\t', 1) drops the time field and keeps the source and the event.
    EXPECT_EQ(lines[0].section('\t', 1), ap + "\tHost is initializing (cold start).");
    for (size_t i = 0; i < cases.size(); ++i) {
        // Lines after the first hold the cases in the order they were sent.
        const QStringList fields = lines[static_cast<qsizetype>(i + 1)].split('\t');
        ASSERT_EQ(fields.size(), 3) << lines[static_cast<qsizetype>(i + 1)].toStdString();
        EXPECT_FALSE(fields[0].isEmpty());
        EXPECT_EQ(fields[1], cases[i].source);
        EXPECT_EQ(fields[2], cases[i].event);
    }
}

TEST(DevsimTraps, CliTrapsReportsATakenPort) {
    // holder keeps the trap port bound. Given the same port, the tool must exit with code 1 and
    // the in-use message.
    TOrvManager holder;
    ASSERT_TRUE(OpenOnFreePort(holder));
    // OpenOnFreePort left its chosen port in the shared options, so the taken port is read from
    // there.
    const TSnmpOptions options = SnmpOptions();
    const TRun run =
        RunCli({"traps", "--count", "1", "--trap-port", QString::number(options.TrapPort)});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err.trimmed(),
              QStringLiteral("Port %1 is in use. Check to to see if another manager is "
                             "running, then restart this one.")
                  .arg(options.TrapPort));
}

TEST(DevsimTraps, CliTrapsTellsHowToGetALowPortWhenTheBindIsRefused) {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    // Dropping to an unprivileged user needs root to start with, and setpriv to do it.
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run the tool as an unprivileged user";
    // As user "nobody" without capabilities, port 162 is refused before it is looked at.
    QProcess process;
    // Runs with uid and gid 65534, no groups and no inheritable capabilities. Port 162 is below
    // 1024, so the bind is refused, and the message must name both remedies: setcap on the tool's
    // own binary, or another trap port.
    process.start(setpriv, {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all",
                            kCli, "traps", "--count", "1", "--trap-port", "162"});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 1) << err.toStdString();
    EXPECT_TRUE(err.startsWith("Port 162 cannot be opened")) << err.toStdString();
    EXPECT_TRUE(err.contains("setcap 'cap_net_bind_service=+ep' " + kCli)) << err.toStdString();
    EXPECT_TRUE(err.contains("choose another trap port in Preferences")) << err.toStdString();
}

// A listener that may not pass the system's limit on receive buffers (not root, no
// CAP_NET_ADMIN) gets less than it asks for at the trap port, and says so once, naming the
// limit to raise. Its listening goes on.
TEST(DevsimTraps, AListenerKeptBelowItsReceiveBufferSaysSoOnce) {
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    if (::geteuid() != 0 || setpriv.isEmpty())
        GTEST_SKIP() << "needs root and setpriv to run the tool as an unprivileged user";
    const int limit = TUdpSocket::SystemReceiveBufferLimit();
    // The warning can only appear when the system limit is known (positive) and lies below
    // kReceiveBufferBytes; otherwise the trap port gets its whole buffer.
    if (limit <= 0 || limit >= TOrvManager::kReceiveBufferBytes)
        GTEST_SKIP() << "net.core.rmem_max lets the trap port have its whole buffer";
    const QString port = QString::number(TestSupport::FreeUdpPort());
    QProcess process;
    // discover serves here only to make the tool open its trap port, with one target address and a
    // 200 ms wait.
    process.start(setpriv,
                  {"--reuid=65534", "--regid=65534", "--clear-groups", "--inh-caps=-all", kCli,
                   "discover", "--target", "127.0.9.9", "--wait", "200", "--trap-port", port});
    ASSERT_TRUE(process.waitForFinished(10000));
    const QString err = QString::fromUtf8(process.readAllStandardError());
    EXPECT_EQ(process.exitCode(), 0) << err.toStdString();
    // Counting the phrase checks that the warning appears exactly once in the run.
    EXPECT_EQ(err.count(QStringLiteral("The trap port receives into")), 1) << err.toStdString();
    EXPECT_TRUE(err.contains(
        QStringLiteral("sysctl -w net.core.rmem_max=%1").arg(TOrvManager::kReceiveBufferBytes)))
        << err.toStdString();
    // The message also quotes the current limit as "(now N)".
    EXPECT_TRUE(err.contains(QStringLiteral("(now %1)").arg(limit))) << err.toStdString();

    // As root the buffer is forced past the limit: nothing to say.
    const TRun root = RunCli({"discover", "--target", "127.0.9.9", "--wait", "200", "--trap-port",
                              QString::number(TestSupport::FreeUdpPort())});
    EXPECT_EQ(root.code, 0) << root.err.toStdString();
    EXPECT_FALSE(root.err.contains(QStringLiteral("rmem_max"))) << root.err.toStdString();
}
