// The fleet as a whole: discovery over the loopback broadcast, traps to snmptrapd, faults on
// demand, the control channel, the command line and a fleet of a thousand devices.

#include "core/snmp/snmp_codec.h"
#include "net_snmp_tool.h"
#include "support/devsim_process.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <arpa/inet.h>
#include <csignal>
#include <map>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <set>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace DevsimTest;
using TestSupport::DevsimProcess;

namespace {

// Builds a one-variable GetRequest under community "public" with the given request id and a Null
// value; tests that need a set, getnext, response or trap change PduType or the variable
// afterwards.
TSnmpMessage Request(int id, const QString& oid) {
    TSnmpMessage m;
    m.Community = "public";
    m.RequestId = id;
    m.Variables.push_back(TSnmpVariable::Null(oid));
    return m;
}

} // namespace

TEST(DevsimFleet, DiscoveryBroadcastIsAnsweredByEveryDeviceFromItsOwnAddress) {
    DevsimProcess sim;
    // Each fleet item reads TYPE:COUNT with an optional ":old". This fleet has six devices: two of
    // type 1, one each of types 5, 3 and 6, and a last type-1 device of the old model.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2,5:1,3:1,6:1,1:1:old")}))
        << sim.ErrorText().toStdString();
    // Maps each device address to its product type. The map is both the set of addresses allowed
    // to answer and the value each answer must carry.
    std::map<QString, int> typeOf;
    for (const auto& d : sim.Devices())
        typeOf[d.Address] = d.ProductType;
    // Devices are listed in the order the fleet spec gives them, so the old-model item, written
    // last, is the last device.
    const QString oldAp = sim.Devices().back().Address;

    // Request 8881: the product-type variable.
    const auto types =
        Broadcast(sim.Port(), Request(8881, QStringLiteral("1.3.6.1.4.1.6923.100.2.0")),
                  static_cast<int>(typeOf.size()));
    // Each address may answer only once. A second answer from the same address makes insert return
    // false and fails the check below.
    std::set<QString> from;
    for (const Answer& a : types) {
        EXPECT_TRUE(typeOf.count(a.From)) << a.From.toStdString();
        EXPECT_TRUE(from.insert(a.From).second) << "two answers from " << a.From.toStdString();
        EXPECT_EQ(a.Message.RequestId, 8881);
        // The old model lacks the product-type variable, so it answers with error status 2 instead
        // of a value.
        if (a.From == oldAp) {
            EXPECT_EQ(a.Message.ErrorStatus, 2) << "the old model has no product-type variable";
        } else {
            EXPECT_EQ(a.Message.ErrorStatus, 0);
            ASSERT_EQ(a.Message.Variables.size(), 1u);
            EXPECT_EQ(a.Message.Variables[0].ValueText.toInt(), typeOf[a.From]);
        }
    }
    // Together with the duplicate check, this means each of the six devices answered exactly once.
    EXPECT_EQ(from.size(), typeOf.size());

    // Request 8882: the type-1 "Feature" variable; only type-1 devices answer without error.
    const auto features =
        Broadcast(sim.Port(), Request(8882, QStringLiteral("1.3.6.1.4.1.6923.1.1.17.0")),
                  static_cast<int>(typeOf.size()));
    // Every device answers, including those without the variable. Only the error status tells
    // type-1 devices apart from the rest.
    EXPECT_EQ(features.size(), typeOf.size());
    for (const Answer& a : features)
        EXPECT_EQ(a.Message.ErrorStatus, typeOf[a.From] == 1 ? 0 : 2) << a.From.toStdString();
}

// The trap receiver starts first, because its port is needed for --trap-to.
TEST(DevsimFleet, TrapsOnDemandReachSnmptrapd) {
    TrapReceiver traps;
    ASSERT_TRUE(traps.Start()) << traps.ErrorText().toStdString();
    DevsimProcess sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,3:1"),
                   QStringLiteral("--trap-to"), QStringLiteral("127.0.0.1:%1").arg(traps.Port())}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    const QString web = sim.Devices()[1].Address;
    // The generic numbers follow SNMPv1: 0 cold start, 1 warm start, 2 link down, 3 link up and 6
    // enterprise-specific. A link trap carries the interface index as its one INTEGER variable.
    // The enterprise ends in the device's product type, .1 for the access point and .3 for the
    // other device.
    struct Case {
        QString Command;
        QString Expected; // agent|enterprise|generic|specific|variables
    };
    const std::vector<Case> cases = {
        {"trap " + ap + " cold", ap + "|.1.3.6.1.4.1.6923.1|0|0|"},
        {"trap " + web + " warm", web + "|.1.3.6.1.4.1.6923.3|1|0|"},
        {"trap " + ap + " linkdown 3",
         ap + "|.1.3.6.1.4.1.6923.1|2|0|.1.3.6.1.2.1.2.2.1.1.3 = INTEGER: 3"},
        {"trap " + web + " linkup 2",
         web + "|.1.3.6.1.4.1.6923.3|3|0|.1.3.6.1.2.1.2.2.1.1.2 = INTEGER: 2"},
        {"trap " + ap + " specific 12", ap + "|.1.3.6.1.4.1.6923.1|6|.12|"},
    };
    // Each command must be acknowledged with "ok" before the next one is sent, so the traps are
    // queued in case order.
    for (const Case& c : cases)
        ASSERT_EQ(sim.Command(c.Command), QStringLiteral("ok")) << c.Command.toStdString();
    // Waits up to 5 s for all five traps. Comparing them by index requires them to arrive in the
    // order the commands were sent.
    const QStringList received = traps.WaitForTraps(static_cast<int>(cases.size()), 5000);
    ASSERT_EQ(received.size(), static_cast<qsizetype>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(received[static_cast<qsizetype>(i)], cases[i].Expected);
}

TEST(DevsimFleet, PeriodicTrapsAreSentByEveryDevice) {
    TrapReceiver traps;
    ASSERT_TRUE(traps.Start()) << traps.ErrorText().toStdString();
    DevsimProcess sim;
    ASSERT_TRUE(
        sim.Start({QStringLiteral("--fleet"), QStringLiteral("5:2"), QStringLiteral("--trap-every"),
                   QStringLiteral("1"), QStringLiteral("--trap-to"),
                   QStringLiteral("127.0.0.1:%1").arg(traps.Port())}))
        << sim.ErrorText().toStdString();
    // With --trap-every 1, both devices should send within 4 s. Only the first two traps received
    // are examined; later periods may add more.
    const QStringList received = traps.WaitForTraps(2, 4000);
    ASSERT_GE(received.size(), 2);
    std::set<QString> agents;
    // The agent address is field 0 of the received line and the generic trap number is field 2.
    for (const QString& t : received.mid(0, 2)) {
        agents.insert(t.section(u'|', 0, 0));
        EXPECT_EQ(t.section(u'|', 2, 2), QStringLiteral("2")) << "first period: link down";
    }
    // Two distinct agents means both devices sent a trap, rather than one device sending twice.
    EXPECT_EQ(agents.size(), 2u);
}

TEST(DevsimFleet, FaultsOnDemandAndBack) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("6:2")}))
        << sim.ErrorText().toStdString();
    const QString a = sim.Devices()[0].Address;
    const QString b = sim.Devices()[1].Address;
    const QString sysName = QStringLiteral("1.3.6.1.2.1.1.5.0");
    // Returns true when the device at address answers a sysName GetRequest within timeoutMs.
    auto answers = [&](const QString& address, int timeoutMs) {
        return Exchange(address, sim.Port(), Request(1, sysName), timeoutMs).has_value();
    };
    // Quiet: no answer within QuietMs (0: not checked). Answers: an answer within 3 s (a
    // device expected to stay quiet is given 700 ms), generous for a busy test machine.
    struct Case {
        QString Command;
        int QuietMs;
        bool Answers;
    };
    // Cases run in order, each on the state the previous one left; "normal" and "lossy 0" bring
    // answering back. For "slow a 600", no answer may arrive within 400 ms, but one must arrive
    // within 3000 ms. For "lossy a 100", no answer may arrive within 700 ms.
    const std::vector<Case> cases = {
        {"silent " + a, 0, false},         {"normal " + a, 0, true},
        {"slow " + a + " 600", 400, true}, {"lossy " + a + " 100", 0, false},
        {"lossy " + a + " 0", 0, true},    {"silent all", 0, false},
        {"normal all", 0, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(sim.Command(c.Command), QStringLiteral("ok")) << c.Command.toStdString();
        if (c.QuietMs > 0) {
            EXPECT_FALSE(answers(a, c.QuietMs)) << c.Command.toStdString();
        }
        EXPECT_EQ(answers(a, c.Answers ? 3000 : 700), c.Answers) << c.Command.toStdString();
        // Commands on "all" also reach b, so b's independence is checked only after single-device
        // commands.
        if (!c.Command.endsWith(QLatin1String(" all"))) {
            EXPECT_TRUE(answers(b, 3000))
                << "the other device is not affected: " << c.Command.toStdString();
        }
    }
}

TEST(DevsimFleet, ControlChannelRefusesWhatItCannotDo) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    // Each command must get a reply beginning with "error ". The note beside each one is the
    // refusal reason the case is meant to hit.
    const QStringList refused = {
        "silent 127.0.9.9",         // no such device
        "slow " + ap + " soon",     // not a number
        "lossy " + ap + " 101",     // not a percentage
        "trap " + ap + " cold",     // no trap receiver configured
        "trap " + ap + " linkdown", // interface missing
        "get " + ap + " 1.3.6.1.9.9.9",
        "get all 1.3.6.1.2.1.1.5.0",
        "reboot " + ap,
        "bogus",
    };
    for (const QString& command : refused)
        EXPECT_TRUE(sim.Command(command).startsWith(QLatin1String("error ")))
            << command.toStdString();
    // The device still answers control-channel gets after the refusals. The value is its MAC with
    // the colons removed and "0x" prepended; for example, aa:bb:cc:dd:ee:ff becomes
    // 0xaabbccddeeff.
    EXPECT_EQ(sim.Get(ap, QStringLiteral("1.3.6.1.2.1.17.1.1.0")),
              QStringLiteral("0x") + QString(sim.Devices()[0].Mac).remove(u':'));
    // Still serving after all that; "quit" ends it cleanly.
    EXPECT_EQ(sim.Command(QStringLiteral("normal ") + ap), QStringLiteral("ok"));
    // "quit" is acknowledged before the process ends. Stop then collects it, and exit status 0
    // shows a normal end.
    EXPECT_EQ(sim.Command(QStringLiteral("quit")), QStringLiteral("ok"));
    sim.Stop();
    EXPECT_EQ(sim.ExitStatus(), 0);
}

// Each bad command line must exit with code 2 and write an error on standard error that starts
// with the program name.
TEST(DevsimFleet, CommandLineErrorsAreReported) {
    const std::vector<QStringList> bad = {
        {"--base", "10.0.0.1"},           // not loopback
        {"--fleet", "7:1"},               // no such product type
        {"--fleet", "5:1:old"},           // only access points come as the old model
        {"--trap-to", "192.168.1.1:162"}, // traps stay on loopback
        {"--features", "1"},              // TYPE:BITS
        {"--port"},                       // value missing
        {"--frobnicate", "1"},
    };
    for (const QStringList& args : bad) {
        const ToolResult r = RunTool(DevsimProcess::Program(), args, 5000);
        EXPECT_EQ(r.ExitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.Err.startsWith(QLatin1String("vantorel-devsim: "))) << r.Err.toStdString();
    }
    // --help exits with 0, and its standard output must name every control command and the two
    // options listed.
    const ToolResult help = RunTool(DevsimProcess::Program(), {"--help"}, 5000);
    EXPECT_EQ(help.ExitCode, 0);
    for (const char* word : {"silent ADDR", "slow ADDR MS", "lossy ADDR PERCENT", "normal ADDR",
                             "trap ADDR", "get ADDR OID", "quit", "--trap-to", "--features"})
        EXPECT_TRUE(help.Out.contains(QLatin1String(word))) << word;
}

TEST(DevsimFleet, FleetFileGivesTheOptions) {
    // The process id in the name keeps concurrent test runs from writing the same file.
    const QString path = QDir::tempPath() + QStringLiteral("/devsim-fleet-%1.txt").arg(getpid());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // File lines carry option names without their dashes, and a line starting with # is skipped.
    file.write("# two bridges and a client bridge\nfleet 5:2,3:1\nbase 127.0.2.1\n");
    file.close();
    DevsimProcess sim;
    const bool started = sim.Start({QStringLiteral("--fleet-file"), path});
    // The file is removed before the assertion, so a failed start does not leave it behind.
    QFile::remove(path);
    ASSERT_TRUE(started) << sim.ErrorText().toStdString();
    ASSERT_EQ(sim.Devices().size(), 3u);
    EXPECT_EQ(sim.Devices()[0].Address, QStringLiteral("127.0.2.1"));
    // Devices follow the spec order: indices 0 and 1 are type 5, and index 2 is the type-3 device.
    EXPECT_EQ(sim.Devices()[2].ProductType, 3);
}

TEST(DevsimFleet, OneProcessServesAThousandDevices) {
    DevsimProcess sim;
    // The 1000 devices get a 30 s allowance to start.
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:400,5:300,3:200,6:100"),
                           QStringLiteral("--base"), QStringLiteral("127.0.8.1")},
                          30000))
        << sim.ErrorText().toStdString();
    ASSERT_EQ(sim.Devices().size(), 1000u);
    // A sample across the fleet, the last device included.
    for (size_t i : {size_t{0}, size_t{399}, size_t{400}, size_t{777}, size_t{999}}) {
        const auto& d = sim.Devices()[i];
        // Groups are 0–399 type 1, 400–699 type 5, 700–899 type 3 and 900–999 type 6. So 399 and
        // 400 straddle the first boundary, 777 is type 3 and 999 is the last device. The snmpget
        // output must contain 1.3.6.1.4.1.6923.<type>.
        const ToolResult r =
            Snmp(QStringLiteral("snmpget"), d.Address, sim.Port(), {"1.3.6.1.2.1.1.2.0"});
        EXPECT_TRUE(r.Out.contains(QStringLiteral("1.3.6.1.4.1.6923.%1").arg(d.ProductType)))
            << d.Address.toStdString() << r.Err.toStdString();
    }
    // Waits for up to 1000 answers to one broadcast. The set counts distinct senders, so every
    // device must answer from its own address.
    const auto answers =
        Broadcast(sim.Port(), Request(8881, QStringLiteral("1.3.6.1.4.1.6923.100.2.0")), 1000);
    std::set<QString> from;
    for (const Answer& a : answers)
        from.insert(a.From);
    EXPECT_EQ(from.size(), 1000u);
}

// Ten thousand devices take no ten thousand sockets: the whole fleet answers from one, each
// device from its own address.
TEST(DevsimFleet, OneProcessServesTenThousandDevicesFromOneSocket) {
#if defined(__SANITIZE_THREAD__)
    // A test of scale, not of threads: under ThreadSanitizer the simulator takes ten times as
    // long to start its 10 000 devices (about a minute, the start's whole allowance). The
    // plain and AddressSanitizer builds run it.
    GTEST_SKIP() << "scale test, not run under ThreadSanitizer";
#endif
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2500,3:2500,5:2500,6:2500"),
                           QStringLiteral("--base"), QStringLiteral("127.0.40.1")},
                          60000))
        << sim.ErrorText().toStdString();
    ASSERT_EQ(sim.Devices().size(), 10000u);
    EXPECT_EQ(sim.Devices().back().Address, QStringLiteral("127.0.79.16"));
    // Counts the simulator's open file descriptors under /proc. Fewer than 32 for 10000 devices
    // shows they share sockets rather than holding one each.
    const int descriptors = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(sim.Pid()))
                                                 .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                                                 .size());
    EXPECT_LT(descriptors, 32);
    // Groups are 0–2499 type 1, 2500–4999 type 3, 5000–7499 type 5 and 7500–9999 type 6. The
    // samples are the first device, the last of type 1, the first of type 5, one of type 6 and the
    // last device.
    for (size_t i : {size_t{0}, size_t{2499}, size_t{5000}, size_t{7777}, size_t{9999}}) {
        const auto& d = sim.Devices()[i];
        const ToolResult r =
            Snmp(QStringLiteral("snmpget"), d.Address, sim.Port(), {"1.3.6.1.2.1.1.2.0"});
        EXPECT_TRUE(r.Out.contains(QStringLiteral("1.3.6.1.4.1.6923.%1").arg(d.ProductType)))
            << d.Address.toStdString() << r.Err.toStdString();
    }
    // Requests to an address of no device on the fleet's port are not answered.
    const ToolResult none = Snmp(QStringLiteral("snmpget"), QStringLiteral("127.0.80.1"),
                                 sim.Port(), {"1.3.6.1.2.1.1.2.0"}, QStringLiteral("public"), 1);
    EXPECT_FALSE(none.Out.contains(QStringLiteral("6923"))) << none.Out.toStdString();
    const auto answers =
        Broadcast(sim.Port(), Request(8881, QStringLiteral("1.3.6.1.4.1.6923.100.2.0")), 10000);
    std::set<QString> from;
    for (const Answer& a : answers)
        from.insert(a.From);
    EXPECT_EQ(from.size(), 10000u);
}

TEST(DevsimFleet, BadDatagramsAreDroppedAndTheDeviceKeepsServing) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << sim.ErrorText().toStdString();
    const QString ap = sim.Devices()[0].Address;
    // A well-formed request, used both to make a truncated datagram and later as a seed for
    // corruption.
    const QByteArray valid = SnmpCodec::Encode(Request(9, QStringLiteral("1.3.6.1.2.1.1.5.0")));
    TSnmpMessage response = Request(10, QStringLiteral("1.3.6.1.2.1.1.5.0"));
    response.PduType = pduGetResponse;
    // Neither a response nor a trap is a request, so the device must answer neither.
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = "public";
    trap.Enterprise = QStringLiteral("1.3.6.1.4.1.6923.1");
    trap.AgentAddress = QStringLiteral("127.0.0.1");
    // (Bytes after a complete message are ignored, as libsnmp's parser does: not listed here.)
    const std::vector<QByteArray> bad = {
        QByteArray(),
        QByteArray("\x30", 1),
        valid.left(valid.size() / 2),
        QByteArray(1400, '\x30'),
        SnmpCodec::Encode(response), // not a request
        SnmpCodec::Encode(trap),
    };
    // A raw UDP socket delivers these bytes to the device's address and port unchanged, with no
    // codec in the way.
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(sim.Port());
    inet_pton(AF_INET, ap.toLatin1().constData(), &to.sin_addr);
    for (const QByteArray& datagram : bad)
        sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    // poll returns 0 only when 300 ms pass with nothing to read, that is, when none of the bad
    // datagrams drew a reply.
    pollfd p{fd, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 300), 0) << "a bad datagram was answered";
    // Then a bounded batch of corrupted requests (gets, walks and sets with bytes changed):
    // whatever the device makes of them, it must keep running.
    TSnmpMessage set = Request(12, QStringLiteral("1.3.6.1.4.1.6923.1.1.6.0"));
    // The set request writes the string "x" to a device variable; the getnext below walks from a
    // table column.
    set.PduType = pduSetRequest;
    set.Variables[0] = TSnmpVariable::Text(set.Variables[0].Oid, snmpOctetString, "x");
    TSnmpMessage next = Request(13, QStringLiteral("1.3.6.1.4.1.6923.1.1.15.1.2"));
    next.PduType = pduGetNextRequest;
    const QByteArray seeds[3] = {valid, SnmpCodec::Encode(set), SnmpCodec::Encode(next)};
    // The fixed seed makes the 600 corrupted datagrams the same on every run.
    std::minstd_rand random(20261216);
    for (int i = 0; i < 600; ++i) {
        // i % 3 cycles through the get, set and getnext seeds. Each copy gets 1 to 3 bytes
        // overwritten at random positions with random values.
        QByteArray datagram = seeds[i % 3];
        for (int flips = 1 + static_cast<int>(random() % 3); flips > 0; --flips)
            datagram[static_cast<qsizetype>(random() % datagram.size())] =
                static_cast<char>(random() & 0xFF);
        sendto(fd, datagram.constData(), static_cast<size_t>(datagram.size()), 0,
               reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
    close(fd);
    // The flood may still fill the device's socket buffer: ask again when a probe is lost.
    std::optional<TSnmpMessage> answer;
    // Up to three probes are sent; each Exchange may time out while the flood is still queued
    // ahead of it.
    for (int attempt = 0; attempt < 3 && !answer; ++attempt)
        answer = Exchange(ap, sim.Port(), Request(11, QStringLiteral("1.3.6.1.2.1.1.5.0")));
    ASSERT_TRUE(answer.has_value());
    // The sysName answer still equals the device name, so the device's state survived the flood.
    EXPECT_EQ(answer->Variables.at(0).ValueText, sim.Devices()[0].Name);
}

TEST(DevsimFleet, CommunitiesGuardReadsAndWrites) {
    DevsimProcess sim;
    // Reads use community "look" and writes use "touch".
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("3:1"),
                           QStringLiteral("--community"), QStringLiteral("look"),
                           QStringLiteral("--write-community"), QStringLiteral("touch")}))
        << sim.ErrorText().toStdString();
    const QString web = sim.Devices()[0].Address;
    const QString name = QStringLiteral("1.3.6.1.4.1.6923.3.1.6.0");
    struct Case {
        QString Tool;
        QString Community;
        bool Answered;
    };
    // Cases run in order. snmpget with "touch" succeeds, so the write community also reads;
    // "public" fails; snmpset with "look" fails and changes nothing.
    const std::vector<Case> cases = {
        {"snmpget", "look", true},  {"snmpget", "touch", true}, {"snmpget", "public", false},
        {"snmpset", "touch", true}, {"snmpset", "look", false},
    };
    for (const Case& c : cases) {
        QStringList args{name};
        // For snmpset, the OID is followed by the type letter s and the new value.
        if (c.Tool == QLatin1String("snmpset"))
            args << QStringLiteral("s") << QStringLiteral("renamed");
        const ToolResult r = Snmp(c.Tool, web, sim.Port(), args, c.Community);
        EXPECT_EQ(r.ExitCode == 0, c.Answered)
            << c.Tool.toStdString() << " " << c.Community.toStdString() << ": "
            << r.Err.toStdString();
    }
    // Only the set made with "touch" took effect.
    EXPECT_EQ(sim.Get(web, name), QStringLiteral("renamed"));
}

TEST(DevsimFleet, SigtermEndsTheSimulatorCleanly) {
    DevsimProcess sim;
    ASSERT_TRUE(sim.Start({QStringLiteral("--fleet"), QStringLiteral("5:1")}))
        << sim.ErrorText().toStdString();
    const pid_t pid = sim.Pid();
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = 0;
    // Polls waitpid without blocking every 10 ms, at most 300 times. This gives the simulator
    // about 3 s to exit after SIGTERM.
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i)
        usleep(10000);
    // A normal exit with status 0, not death by the signal, counts as a clean end.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}
