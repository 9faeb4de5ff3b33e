// The event sources against real peers: the hosts table's row polls against the device
// simulator (silent, normal, a set up-time), its traps and Net-SNMP's snmptrap through the trap
// listener, the background read of a watched WEB's link quality, and a trap storm.

#include "events_test_support.h"

#include "core/hosts/host_list.h"
#include "core/snmp/mib.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_options.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace EventsTest;
using TestSupport::DevsimProcess;
using VantorelTest::WaitFor;

namespace {

// The third octet is drawn from 100 to 249, since bounded's upper end is exclusive. The
// simulator's devices therefore sit on a loopback range that separate runs are unlikely to share.
QString Base() {
    return QStringLiteral("127.0.%1.1").arg(QRandomGenerator::global()->bounded(100, 250));
}

// A station with a hosts table polling the simulator's devices, every answer recorded.
struct TStationFixture : ::testing::Test {
    DevsimProcess sim;
    std::unique_ptr<TEventStation> station;
    std::unique_ptr<THostList> hosts;
    TRecorder recorder;

    // Order matters here. The application object and the pseudo types exist before any SNMP work,
    // and the agent port goes into the shared options before the hosts table starts polling. The
    // recorder is attached to the engine before the hosts are, so no event from the first polls is
    // missed. `more` is appended to the simulator's arguments, as the trap test does with
    // --trap-to.
    void Start(const QString& fleet, const QStringList& more = {}) {
        App();
        TOidManager::InitPseudoTypes();
        ASSERT_TRUE(sim.Start(QStringList{"--base", Base(), "--fleet", fleet} + more))
            << sim.ErrorText().toStdString();
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = sim.Port();
        SetSnmpOptions(options);
        TEventRules rules;
        // Two unanswered polls in a row make a host offline, which is the count the silent-device
        // test finds in the Offline text.
        rules.OfflinePolls = 2;
        rules.LinkHoldSeconds = 0;
        station = std::make_unique<TEventStation>(rules, TEventStation::TOptions{});
        recorder.Attach(station->Engine());
        hosts = std::make_unique<THostList>(1000, 200);
        station->AttachHosts(hosts.get());
    }
    // Adds every simulated device, then waits up to 10 s until each row is online and shows an
    // up-time, so a test starts from a fully polled table.
    void AddAll() {
        for (const auto& device : sim.Devices())
            hosts->AddHost(device.Address);
        ASSERT_TRUE(WaitFor(
            [&] {
                for (int i = 0; i < hosts->Model().Count(); ++i)
                    if (hosts->Model().Row(i)->Device.Status != hsOnline ||
                        hosts->Model().Row(i)->SubItems[siUptime].isEmpty())
                        return false;
                return true;
            },
            10000));
    }
    // The hosts are detached first, then destroyed before the station, so the station never keeps
    // a pointer to a destroyed host list. The null check covers a Start that failed before the
    // station was made.
    void TearDown() override {
        if (station)
            station->AttachHosts(nullptr);
        hosts.reset();
        station.reset();
    }
};

// Binds `manager` on a free trap port (another one when a parallel test took the first).
bool OpenOnFreePort(TOrvManager& manager) {
    // FreeUdpPort only finds a port that was free when asked. When OpenTrapPort fails, a fresh
    // port is tried, up to five times. The port that opened stays in the shared options, where
    // callers read it back.
    for (int attempt = 0; attempt < 5; ++attempt) {
        TSnmpOptions options = SnmpOptions();
        options.TrapPort = TestSupport::FreeUdpPort();
        SetSnmpOptions(options);
        if (manager.OpenTrapPort())
            return true;
    }
    return false;
}

} // namespace

TEST_F(TStationFixture, SilentDeviceGoesOfflineAndComesBackOnline) {
    // "1:1,5:1" yields one device of product type 1, then one of type 5. The access point at
    // Devices()[0] and the bridge in the trap test show this order.
    Start("1:1,5:1");
    AddAll();
    const QString ap = sim.Devices()[0].Address;
    // Only the access point is silenced. With OfflinePolls at 2, Offline needs two missed polls in
    // a row, hence the 15 s wait.
    ASSERT_EQ(sim.Command("silent " + ap), "ok");
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(TEventKind::Offline) == 1; }, 15000));
    const TEventRecord offline = *recorder.Last(TEventKind::Offline);
    EXPECT_EQ(offline.Host, ap);
    EXPECT_EQ(offline.Name, sim.Devices()[0].Name);
    EXPECT_EQ(offline.ProductType, 1);
    EXPECT_EQ(offline.Text, "No answer to 2 polls in a row");
    // "normal" makes the device answer again, which raises BackOnline with the time it was gone.
    ASSERT_EQ(sim.Command("normal " + ap), "ok");
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(TEventKind::BackOnline) == 1; }, 15000));
    EXPECT_TRUE(recorder.Last(TEventKind::BackOnline)->Text.startsWith("Answering again after "));
    // The bridge answered all along.
    for (const TEventRecord& record : recorder.Opened)
        EXPECT_EQ(record.Host, ap) << EventKindKey(record.Kind).toStdString();
}

TEST_F(TStationFixture, AnUpTimeSetBackIsARestart) {
    Start("3:1");
    AddAll();
    const QString web = sim.Devices()[0].Address;
    // Up for an hour and a half, then up for 50 ms: it restarted.
    ASSERT_EQ(sim.Command("set " + web + " 1.3.6.1.2.1.1.3.0 t 540000"), "ok");
    // sysUpTime counts hundredths of a second, so 540000 is 5400 s. The spin lets polls read this
    // value, and a rising up-time raises no Restarted.
    VantorelTest::Spin(600);
    EXPECT_EQ(recorder.Count(TEventKind::Restarted), 0);
    // 5 ticks is 50 ms, below the up-time read before, and that drop is what raises Restarted.
    ASSERT_EQ(sim.Command("set " + web + " 1.3.6.1.2.1.1.3.0 t 5"), "ok");
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(TEventKind::Restarted) == 1; }, 10000));
    EXPECT_EQ(recorder.Last(TEventKind::Restarted)->Host, web);
    EXPECT_EQ(recorder.Last(TEventKind::Restarted)->Severity, TEventSeverity::Warning);
    EXPECT_TRUE(recorder.Last(TEventKind::Restarted)->Notify);
    // Later polls see the up-time growing again from 5, so no second Restarted may appear.
    VantorelTest::Spin(500);
    EXPECT_EQ(recorder.Count(TEventKind::Restarted), 1);
}

TEST_F(TStationFixture, AWatchedWebsLinkDegradesAndRecovers) {
    Start("3:1,1:1");
    AddAll();
    const QString web = sim.Devices()[0].Address;
    const QString ap = sim.Devices()[1].Address;
    // Link 2 of 15 (13 %), signal 15.
    ASSERT_EQ(sim.Command("quality " + web + " 2"), "ok");
    // Both hosts are offered, but only the WEB gets a link poll, as the next two checks show.
    station->LinkPoller().SetHosts({web, ap}, 200, 1000);
    EXPECT_TRUE(station->LinkPoller().Polling(web));
    EXPECT_FALSE(station->LinkPoller().Polling(ap)); // an access point has no watched link
    // Quality 2 of 15 is 2/15 = 13.3 %, which appears in the text as "13%".
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(TEventKind::LinkDegraded) == 1; }, 10000));
    EXPECT_TRUE(recorder.Last(TEventKind::LinkDegraded)->Text.startsWith("Link quality 13%"));
    // 12 of 15 is 80 %, which ends the degraded state and raises LinkRecovered.
    ASSERT_EQ(sim.Command("quality " + web + " 12 15"), "ok");
    ASSERT_TRUE(WaitFor([&] { return recorder.Count(TEventKind::LinkRecovered) == 1; }, 10000));
    EXPECT_TRUE(recorder.Last(TEventKind::LinkRecovered)->Text.startsWith("Link quality 80%"));
    // The simulator's own moving link quality (sweeping 4..15) is read as it moves.
    ASSERT_EQ(sim.Command(QString("quality %1 sweep").arg(web)), "ok");
    // An empty host list stops every link poll, leaving PollCount at 0.
    station->LinkPoller().SetHosts({}, 200, 1000);
    EXPECT_EQ(station->LinkPoller().PollCount(), 0);
}

TEST_F(TStationFixture, TrapsFromTheFleetAndFromStrangers) {
    // The trap port is chosen before the simulator starts. It is both passed as --trap-to and set
    // as the listener's port.
    const quint16 trapPort = TestSupport::FreeUdpPort();
    Start("1:1,5:1,3:1", {"--trap-to", QString("127.0.0.1:%1").arg(trapPort)});
    TSnmpOptions options = SnmpOptions();
    options.TrapPort = trapPort;
    SetSnmpOptions(options);
    TOrvManager manager;
    QStringList lines;
    // OnTrapLine feeds the trap log and OnTrapClassified feeds the events. They are counted apart
    // below because one trap reaches neither.
    manager.OnTrapLine = [&](const QString& line) { lines << line; };
    manager.OnTrapClassified = [&](const QString& agent, const TTrapClass& trap,
                                   const QString& text) {
        station->TrapReceived(agent, trap, text);
    };
    ASSERT_TRUE(manager.OpenTrapPort());
    const QString ap = sim.Devices()[0].Address;
    const QString bridge = sim.Devices()[1].Address;
    const QString web = sim.Devices()[2].Address;
    // Only the access point and the bridge are added. The WEB stays out of the table so its traps
    // carry the unknown-sender text.
    hosts->AddHost(ap);
    hosts->AddHost(bridge);
    // The checks below expect each trap's kind and severity to follow the sender's product type,
    // so the test waits until both rows have read theirs.
    ASSERT_TRUE(WaitFor([&] {
        return hosts->Model().FindRow(bridge)->Device.ProductType == 5 &&
               hosts->Model().FindRow(ap)->Device.ProductType == 1;
    }));

    ASSERT_EQ(sim.Command("trap " + ap + " linkdown 2"), "ok");
    ASSERT_EQ(sim.Command("trap " + bridge + " linkdown 1"), "ok");
    ASSERT_EQ(sim.Command("trap " + web + " cold"), "ok"); // not in the table
    ASSERT_TRUE(WaitFor([&] { return recorder.Opened.size() >= 3; }));
    const TEventRecord* apDown = recorder.Last(TEventKind::TrapLinkDown);
    ASSERT_NE(apDown, nullptr);
    EXPECT_EQ(apDown->Host, ap);
    EXPECT_EQ(apDown->Severity, TEventSeverity::Information);
    EXPECT_EQ(apDown->Text, "An interface 2 has changed from the up to down state.");
    const TEventRecord* bridgeDown = recorder.Last(TEventKind::TrapLinkDownBridge);
    ASSERT_NE(bridgeDown, nullptr);
    EXPECT_EQ(bridgeDown->Host, bridge);
    EXPECT_EQ(bridgeDown->Severity, TEventSeverity::Warning);
    const TEventRecord* cold = recorder.Last(TEventKind::TrapColdStart);
    ASSERT_NE(cold, nullptr);
    EXPECT_EQ(cold->Host, web);
    EXPECT_TRUE(cold->Text.endsWith("(unknown sender: not in the hosts table)"));

    // Net-SNMP's snmptrap: an authentication failure from an address the table lacks, and a
    // foreign enterprise's trap that neither the trap log nor the events take.
    const QString snmptrap = QStandardPaths::findExecutable("snmptrap");
    ASSERT_FALSE(snmptrap.isEmpty()) << "Net-SNMP's snmptrap is needed";
    // -v 1 sends SNMPv1 traps. -m "" and -M /dev/null give snmptrap no MIB modules or MIB
    // directory, so the numeric OIDs go out as written.
    const QStringList common{"-v",     "1",         "-c",
                             "public", "-m",        "",
                             "-M",     "/dev/null", QString("127.0.0.1:%1").arg(trapPort)};
    // Each list is the enterprise, agent address, generic trap, specific trap and an empty
    // up-time, which snmptrap fills in itself. Generic 0 is coldStart and 4 is
    // authenticationFailure.
    for (const QStringList& trap : {QStringList{"1.3.6.1.4.1.9", "127.0.0.1", "0", "0", ""},
                                    QStringList{"1.3.6.1.4.1.6923.1", "127.0.0.1", "4", "0", ""}}) {
        QProcess process;
        process.start(snmptrap, common + trap);
        ASSERT_TRUE(process.waitForFinished(5000));
        ASSERT_EQ(process.exitCode(), 0);
    }
    ASSERT_TRUE(
        WaitFor([&] { return recorder.Count(TEventKind::TrapAuthenticationFailure) == 1; }));
    const TEventRecord* auth = recorder.Last(TEventKind::TrapAuthenticationFailure);
    EXPECT_EQ(auth->Text, "Invalid community (reported by 127.0.0.1) (unknown sender: not in "
                          "the hosts table)");
    EXPECT_TRUE(auth->Notify);
    // The spin gives the dropped coldStart time to show up before the counts are taken.
    VantorelTest::Spin(100);
    // Three simulator traps plus the authentication failure give four log lines and four events.
    // The coldStart under the other enterprise reaches neither.
    EXPECT_EQ(lines.size(), 4); // the trap log: all but the foreign one
    EXPECT_EQ(recorder.Opened.size(), 4u);

    // The hosts view closed: its rows still name the devices; nobody is called unknown.
    station->AttachHosts(nullptr);
    // With the hosts view detached, the bridge's trap still carries its name and bridge kind, and
    // the WEB's warm start has no unknown-sender suffix.
    ASSERT_EQ(sim.Command("trap " + bridge + " linkdown 2"), "ok");
    ASSERT_EQ(sim.Command("trap " + web + " warm"), "ok");
    ASSERT_TRUE(WaitFor([&] { return recorder.Opened.size() >= 6; }));
    // Indices 4 and 5 rely on the bridge's trap arriving before the WEB's, the order in which they
    // were sent.
    const TEventRecord& again = recorder.Opened[4];
    EXPECT_EQ(again.Kind, TEventKind::TrapLinkDownBridge);
    EXPECT_EQ(again.Name, sim.Devices()[1].Name);
    EXPECT_EQ(again.Text, "An interface 2 has changed from the up to down state.");
    const TEventRecord& warm = recorder.Opened[5];
    EXPECT_EQ(warm.Kind, TEventKind::TrapWarmStart);
    // The WEB was never a row, so its name stays empty.
    EXPECT_EQ(warm.Name, "");
    EXPECT_EQ(warm.Text, "Host is reinitializing (warm start).");
    manager.Close();
}

TEST(EventStorm, AStormBecomesAFewCountedRowsAndTheTrapLogKeepsEveryTrap) {
    App();
    TEventRules rules;
    // A rate limit of 50 lets a burst of 50 rows open before later traps are folded into a
    // suppressed count.
    rules.RateLimit = 50;
    TEventStation station(rules, TEventStation::TOptions{});
    TRecorder recorder;
    recorder.Attach(station.Engine());
    TOrvManager manager;
    int lines = 0;
    manager.OnTrapLine = [&](const QString&) { ++lines; };
    manager.OnTrapClassified = [&](const QString& agent, const TTrapClass& trap,
                                   const QString& text) {
        station.TrapReceived(agent, trap, text);
    };
    // The port is read back from the shared options, since OpenOnFreePort may have tried several.
    ASSERT_TRUE(OpenOnFreePort(manager));
    const quint16 port = SnmpOptions().TrapPort;

    // 5000 link-down traps from 200 senders on loopback, 25 each.
    constexpr int kSenders = 200;
    constexpr int kEach = 25;
    // A random third octet keeps this run's sender addresses apart from other runs'.
    const int third = QRandomGenerator::global()->bounded(100, 250);
    // Encoded once as an SNMPv1 linkDown (generic 2) with a single variable, ifIndex.1 = 1, then
    // sent unchanged by every sender.
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = "public";
    trap.Enterprise = "1.3.6.1.4.1.6923.5";
    trap.AgentAddress = "127.0.0.1";
    trap.GenericTrap = 2;
    trap.Variables.push_back(TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.1.1", snmpInteger, "1"));
    const QByteArray datagram = SnmpCodec::Encode(trap);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    // Each sender is its own socket bound to a distinct loopback source, so the traps come from
    // 200 agents. With s below 200 the address is 127.<third>.1.<s+1>, from .1 to .200. Linux
    // loopback accepts a bind to any 127/8 address.
    for (int s = 0; s < kSenders; ++s) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        const QByteArray address =
            QString("127.%1.%2.%3").arg(third).arg(s / 200 + 1).arg(s % 200 + 1).toLatin1();
        inet_pton(AF_INET, address.constData(), &from.sin_addr);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
        for (int i = 0; i < kEach; ++i)
            ::sendto(fd, datagram.constData(), size_t(datagram.size()), 0,
                     reinterpret_cast<sockaddr*>(&to), sizeof to);
        ::close(fd);
    }
    const int total = kSenders * kEach;
    // Waits up to 20 s for every datagram to reach the trap log; on failure the message prints how
    // many did.
    ASSERT_TRUE(WaitFor([&] { return lines >= total; }, 20000)) << lines;
    EXPECT_EQ(lines, total);
    // Every trap is raised to the engine, including those the rate limit then folds away.
    EXPECT_EQ(station.Engine().RaisedCount(), quint64(total));
    // Applies pending model changes so rowCount includes every row.
    station.Model().FlushChanges();
    // The burst of 50 rows, what the bucket refilled meanwhile, and one counted row.
    const int rows = station.Model().rowCount();
    // The 50 burst rows plus the Suppressed row give at least 51. Fewer than 200 rows shows that
    // not every sender got its own row.
    EXPECT_GE(rows, 51);
    EXPECT_LT(rows, kSenders);
    const TEventRecord* suppressed = recorder.Last(TEventKind::Suppressed);
    ASSERT_NE(suppressed, nullptr);
    // Each trap lands either in a non-suppressed row's Count or in the engine's suppressed count,
    // so the two must add up to 5000.
    int counted = 0;
    for (int i = 0; i < station.Model().Count(); ++i)
        counted +=
            station.Model().At(i).Kind == TEventKind::Suppressed ? 0 : station.Model().At(i).Count;
    EXPECT_EQ(counted + int(station.Engine().SuppressedCount()), total);
    // The suppressed row's text is rebuilt from the final suppressed count.
    EXPECT_EQ(station.Model().Find(suppressed->Id)->Text,
              TEventEngine::SuppressedText(int(station.Engine().SuppressedCount())));
    manager.Close();
}
