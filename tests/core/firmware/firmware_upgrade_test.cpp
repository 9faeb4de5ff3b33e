// The upgrade run against simulated devices: what reaches the devices, the log, the messages,
// and every way a run stops.

#include "core/firmware/firmware_upgrade.h"
#include "core/net/udp_socket.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_options.h"
#include "support/devsim_process.h"
#include "support/free_port.h"
#include "support/tftpd_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using TestSupport::DevsimProcess;

namespace {

// Drives TFirmwareUpgrade against a simulator process whose devices answer SNMP and TFTP, then
// checks what each device holds, what the run logged and messaged, and its per-host result. The
// fixture starts the simulator and points the process-wide SNMP options at its ports. It then
// builds a run whose callbacks append to m_log, m_messages, m_begins and m_lastWork, so each test
// reads those after RunUpgrade returns. Images come from BuildFirmwareImage over a payload seeded
// by its size, so two images of one size, model and version are byte-identical and their SHA-1 can
// be compared with the device's.
const QString kUpgradeFileOid = QStringLiteral("1.3.6.1.4.1.6923.1.1.5.0");
const QString kVersionOid = QStringLiteral("1.3.6.1.4.1.6923.1.2.2.0");
constexpr uint8_t kApModel = 0x11; // the simulator's default for type 1

// Seeding with the size makes the bytes repeatable: Payload(3000) is the same in every call, so a
// test can rebuild an image and still match the hash the device reports.
QByteArray Payload(int size) {
    QRandomGenerator random(static_cast<quint32>(size));
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// The result is the payload plus the builder's own bytes; TheSmallestImageIs242Bytes asserts that
// a 20-byte payload gives 242 bytes, so 222 bytes are added there.
QByteArray Image(int payload, uint8_t model = kApModel,
                 const QString& version = QStringLiteral("2.5.0")) {
    return BuildFirmwareImage(Payload(payload), model, version, TFirmwareHeaderKey::Default());
}

// toHex gives lower-case hex, the form compared with the simulator's sha1 field.
QString Sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

class FirmwareUpgrade : public ::testing::Test {
protected:
    // Four access points (the fourth of another model) and a WEB device; restarts are short.
    void StartFleet(const QStringList& more = {},
                    const QString& fleet = QStringLiteral("1:3,1:1:model=0x21,3:1")) {
        // Port 0 lets the simulator choose its TFTP port, which TftpPort() reads back; the check
        // below fails when none was reported.
        QStringList args = {QStringLiteral("--fleet"),         fleet,
                            QStringLiteral("--tftp-port"),     QStringLiteral("0"),
                            QStringLiteral("--reset-silence"), QStringLiteral("300")};
        args << more;
        // A fatal assertion in a void helper returns only from the helper, so after a failed start
        // the test body still runs and its own checks then fail.
        ASSERT_TRUE(m_sim.Start(args)) << m_sim.ErrorText().toStdString();
        ASSERT_NE(m_sim.TftpPort(), 0);
        // The SNMP options are process-wide, so every test repoints them at this simulator's ports
        // before a run reads them.
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        SetSnmpOptions(options);
        TOidManager::InitPseudoTypes();
    }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }

    // The upgrade run over these devices with short waits; it records what it reports.
    std::unique_ptr<TFirmwareUpgrade> Run(const QList<int>& devices) {
        QStringList hosts;
        for (int i : devices)
            hosts << Host(i);
        TDeviceInfo info;
        // The device info names only the first host, with product type 1; the other hosts go in
        // the tab-joined host string.
        info.Address = hosts.front();
        info.ProductType = 1;
        auto run = std::make_unique<TFirmwareUpgrade>(hosts.join(u'\t'), info);
        run->ReceiveTimeout = 2000;
        run->RetransmitInterval = 100;
        run->OnLog = [this](const QString& line) { m_log << line; };
        run->OnMessage = [this](TUpgradeMessageKind kind, const QString& text) {
            // The message kind is cast straight to an index here, so its enum values are taken to
            // be 0, 1 and 2 in this order.
            const char* kinds[] = {"error", "warning", "information"};
            m_messages << QStringLiteral("%1:%2").arg(
                QString::fromLatin1(kinds[static_cast<int>(kind)]), text);
        };
        // One entry per host as its work begins; the first test expects the maximum to be the
        // image's byte size.
        run->OnWorkBegin = [this](const QString& host, qint64 max) {
            m_begins << QStringLiteral("%1 %2").arg(host).arg(max);
        };
        // Only the latest count is kept, so after a completed run it equals the image size.
        run->OnWork = [this](const QString&, qint64 count) { m_lastWork = count; };
        return run;
    }

    QString WriteFile(const QString& name, const QByteArray& bytes) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        // EXPECT rather than ASSERT lets the helper still return the path; a failed open is
        // reported here and the run then sees no file.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // A field of the simulator's "firmware ADDR" answer ("refused" is the rest of the line).
    QString Firmware(int device, const QString& key) {
        const QString reply = m_sim.Command(QStringLiteral("firmware %1").arg(Host(device)));
        // The leading space keeps a key from matching the end of a longer one: " errors=" would
        // not match inside " stray-errors=".
        const QString prefix = u' ' + key + u'=';
        const qsizetype at = reply.indexOf(prefix);
        // A missing key yields "?", which no expectation here equals, so the check fails instead
        // of passing as an empty value.
        if (at < 0)
            return QStringLiteral("?");
        const QString rest = reply.mid(at + prefix.size());
        // The refused text contains spaces, so it takes the rest of the line; every other key
        // takes one word.
        return key == QLatin1String("refused") ? rest : rest.section(u' ', 0, 0);
    }

    QString UpgradeFile(int device) {
        // An unanswered Get also yields "?", which keeps it apart from the empty value of a device
        // that was never told a file.
        return m_sim.Get(Host(device), kUpgradeFileOid).value_or("?");
    }

    // Untouched means an empty "Upgrade File" and no upgrade counted by the simulator.
    void ExpectUntouched(int device) {
        EXPECT_EQ(UpgradeFile(device), "") << Host(device).toStdString();
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "0") << Host(device).toStdString();
    }

    DevsimProcess m_sim;
    QTemporaryDir m_dir;
    QStringList m_log;
    QStringList m_messages;
    QStringList m_begins;
    qint64 m_lastWork = -1;
};

} // namespace

TEST_F(FirmwareUpgrade, EveryHostGetsTheImageUnderItsLowerCaseName) {
    StartFleet();
    const QByteArray image = Image(30000);
    auto run = Run({0, 1});
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("AP_V210.DWN"), image));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << result.Message.toStdString();
    EXPECT_EQ(m_log, (QStringList{"Upgrade " + Host(0) + " Start ...",
                                  "Upgrade " + Host(1) + " Start ...", "Upgrade complete."}));
    EXPECT_EQ(m_messages, QStringList{"information:Upgrade complete."});
    // Each host's work begins with the image size as its maximum, in host order.
    EXPECT_EQ(m_begins, (QStringList{QStringLiteral("%1 %2").arg(Host(0)).arg(image.size()),
                                     QStringLiteral("%1 %2").arg(Host(1)).arg(image.size())}));
    EXPECT_EQ(m_lastWork, image.size());
    for (int device : {0, 1}) {
        // The device takes only the name it was told, so the request carried the same one.
        EXPECT_EQ(UpgradeFile(device), "ap_v210.dwn");
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "1");
        EXPECT_EQ(Firmware(device, QStringLiteral("sha1")), Sha1(image));
        EXPECT_EQ(Firmware(device, QStringLiteral("version")), "2.5.0");
        EXPECT_EQ(result.Hosts[static_cast<size_t>(device)].State, THostUpgradeState::Upgraded);
        EXPECT_EQ(result.Hosts[static_cast<size_t>(device)].Bytes, image.size());
    }
    // Device 2 is in the fleet but not in the run, so nothing may reach it.
    ExpectUntouched(2);
}

TEST_F(FirmwareUpgrade, TheSmallestImageIs242Bytes) {
    StartFleet();
    auto small = Run({0});
    // 19 payload bytes make a 241-byte image, one byte short of the smallest accepted.
    const TUpgradeResult refused =
        small->RunUpgrade(WriteFile(QStringLiteral("small.dwn"), Image(19)));
    EXPECT_EQ(refused.Outcome, TUpgradeOutcome::FileRejected);
    EXPECT_EQ(refused.Message, "Invalid firmware file!");
    EXPECT_EQ(m_messages, QStringList{"error:Invalid firmware file!"});
    // A rejected file still logs every host of the run as not tried.
    EXPECT_EQ(m_log, (QStringList{"Invalid firmware file!", "Upgrade " + Host(0) + " not tried."}));
    ExpectUntouched(0);

    auto smallest = Run({1});
    const QByteArray image = Image(20);
    ASSERT_EQ(image.size(), 242);
    EXPECT_EQ(smallest->RunUpgrade(WriteFile(QStringLiteral("smallest.dwn"), image)).Outcome,
              TUpgradeOutcome::Complete);
    EXPECT_EQ(Firmware(1, QStringLiteral("sha1")), Sha1(image));
}

TEST_F(FirmwareUpgrade, AnImageForAnotherModelReachesNoDevice) {
    StartFleet();
    auto run = Run({0, 1});
    // The image carries a model other than kApModel, so it matches neither device and is rejected
    // before either is touched.
    const TUpgradeResult result =
        run->RunUpgrade(WriteFile(QStringLiteral("web.dwn"), Image(1000, 0x13)));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::FileRejected);
    EXPECT_EQ(result.Message, "Incompatible firmware file! Please make sure you are using the "
                              "correct firmware file.");
    ExpectUntouched(0);
    ExpectUntouched(1);
}

TEST_F(FirmwareUpgrade, HostsOfAnotherModelAreNamedAndNoneIsUpgraded) {
    StartFleet();
    // Device 3 sits between two matching devices; the run names only it and sends to none, not
    // even device 0 ahead of it.
    auto run = Run({0, 3, 1});
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(1000)));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::ModelMismatch);
    EXPECT_EQ(result.MismatchedHosts, QStringList{Host(3)});
    EXPECT_TRUE(result.Message.contains(Host(3))) << result.Message.toStdString();
    EXPECT_FALSE(result.Message.contains(Host(1))) << result.Message.toStdString();
    for (int device : {0, 1, 3})
        ExpectUntouched(device);
    EXPECT_EQ(m_log.size(), 4); // the reason and three hosts not tried
}

TEST_F(FirmwareUpgrade, AHostThatDoesNotTellItsModelStopsTheRunBeforeAnyTransfer) {
    StartFleet();
    // From here device 1 answers nothing; device 0, listed first, is still untouched afterwards,
    // so every model is read before any transfer starts.
    ASSERT_EQ(m_sim.Command("silent " + Host(1)), "ok");
    auto run = Run({0, 1});
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(1000)));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::ModelReadFailed);
    EXPECT_EQ(result.Message, Host(1) + ": Time Out! No Response from Agent...");
    ExpectUntouched(0);
}

TEST_F(FirmwareUpgrade, AFileThatCannotBeReadLeavesEverythingAsItWas) {
    StartFleet();
    auto run = Run({0});
    // The path lies in the temporary directory but was never written.
    const TUpgradeResult result = run->RunUpgrade(m_dir.filePath(QStringLiteral("missing.dwn")));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::FileUnreadable);
    EXPECT_EQ(result.Message, "File reading error!");
    ExpectUntouched(0);
}

TEST_F(FirmwareUpgrade, ASecondHostGoneSilentKeepsTheFirstUpgradedAndTheRestUntried) {
    StartFleet();
    auto run = Run({0, 1, 2});
    // Assigning OnLog replaces the recorder that Run() installed, so this one must append to m_log
    // itself.
    run->OnLog = [this](const QString& line) {
        m_log << line;
        // The second device stops answering while the first takes its image.
        if (line == "Upgrade " + Host(0) + " Start ...") {
            EXPECT_EQ(m_sim.Command("silent " + Host(1)), "ok");
        }
    };
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(5000)));
    // Device 1 has already answered its model read by the time the first transfer starts, so the
    // run fails later, at its SNMP step, with SnmpFailed and not ModelReadFailed.
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::SnmpFailed);
    EXPECT_EQ(result.Message, "Time Out! No Response from Agent...");
    EXPECT_EQ(m_messages, QStringList{"error:Time Out! No Response from Agent..."});
    EXPECT_EQ(m_log, (QStringList{"Upgrade " + Host(0) + " Start ...",
                                  "Upgrade " + Host(1) +
                                      " failed: Time Out! No Response from "
                                      "Agent...",
                                  "Upgrade " + Host(2) + " not tried."}));
    // The first device keeps its upgrade although the run as a whole failed.
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "1");
    EXPECT_EQ(result.Hosts[0].State, THostUpgradeState::Upgraded);
    EXPECT_EQ(result.Hosts[1].State, THostUpgradeState::Failed);
    EXPECT_EQ(result.Hosts[2].State, THostUpgradeState::NotTried);
    ExpectUntouched(2);
}

TEST_F(FirmwareUpgrade, ADeviceRefusalIsShownWithTheDevicesText) {
    StartFleet();
    // The station's check passes (it reads only the header); the device checks the size too.
    const QByteArray image = Image(3000) + QByteArray(100, 'x');
    // Device 1 answers its TFTP request with error 2 and this text, which then appears word for
    // word in the message and the log.
    ASSERT_EQ(m_sim.Command("tftp " + Host(1) + " error 2 Flash is locked"), "ok");
    for (int device : {0, 1}) {
        m_log.clear();
        // Each device gets a run of its own, and WriteFile overwrites ap.dwn: device 0 gets the
        // padded image, device 1 a valid one that its TFTP error refuses.
        auto run = Run({device});
        const TUpgradeResult result =
            run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), device == 0 ? image : Image(100)));
        const QString reason = device == 0
                                   ? QStringLiteral("Invalid firmware image: size does not match "
                                                    "its header")
                                   : QStringLiteral("Flash is locked");
        EXPECT_EQ(result.Outcome, TUpgradeOutcome::TransferFailed);
        // Both reasons lead to TransferFailed and the same message form, and neither device counts
        // an upgrade.
        EXPECT_EQ(result.Message, "Failed to upgrade the KMV firmware (" + reason + ").");
        EXPECT_EQ(m_log.last(), "Upgrade " + Host(device) + " failed: " + reason);
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "0");
    }
}

TEST_F(FirmwareUpgrade, TransferFaultsOfTheDeviceAreRecovered) {
    StartFleet();
    // Four device-side TFTP faults spread over three devices in one run; each must be recovered
    // without failing the upgrade.
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " blksize 0"), "ok");
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " drop-ack"), "ok");
    ASSERT_EQ(m_sim.Command("tftp " + Host(1) + " no-final-ack"), "ok");
    ASSERT_EQ(m_sim.Command("tftp " + Host(2) + " stray"), "ok");
    const QByteArray image = Image(20000);
    auto run = Run({0, 1, 2});
    // A shorter receive time-out bounds the wait on device 1, whose final block is never
    // acknowledged.
    run->ReceiveTimeout = 1000;
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), image));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << result.Message.toStdString();
    for (int device : {0, 1, 2})
        EXPECT_EQ(Firmware(device, QStringLiteral("sha1")), Sha1(image)) << device;
    // On failure the simulator's whole firmware line and the run's log are printed, to show what
    // the stray traffic did.
    EXPECT_EQ(Firmware(2, QStringLiteral("stray-errors")), "1")
        << m_sim.Command("firmware " + Host(2)).toStdString() << "\n"
        << m_log.join(u'\n').toStdString();
}

TEST_F(FirmwareUpgrade, SeveralJobsUpgradeSideBySideAndReportOneAtATime) {
    // Eight devices of type 1, so every host matches kApModel.
    StartFleet({}, QStringLiteral("1:8"));
    const QByteArray image = Image(50000);
    auto run = Run({0, 1, 2, 3, 4, 5, 6, 7});
    run->Jobs = 4;
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    int done = 0;
    run->OnWork = [&](const QString&, qint64) {
        // fetch_add returns the count from before this call; any value but 0 means another OnWork
        // call was still inside.
        if (inside.fetch_add(1) != 0)
            overlapped = true;
        inside.fetch_sub(1);
    };
    run->OnHostDone = [&](const THostUpgradeResult& r) {
        EXPECT_EQ(r.State, THostUpgradeState::Upgraded) << r.Message.toStdString();
        ++done;
    };
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), image));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << result.Message.toStdString();
    // All eight hosts ended through OnHostDone, each upgraded.
    EXPECT_EQ(done, 8);
    EXPECT_FALSE(overlapped);
    for (int device = 0; device < 8; ++device)
        EXPECT_EQ(Firmware(device, QStringLiteral("sha1")), Sha1(image)) << device;
}

TEST_F(FirmwareUpgrade, AbortEndsTheTransferWithError0AndTriesNoMoreHosts) {
    StartFleet();
    auto run = Run({0, 1});
    // A raw pointer is used because the callback is stored inside the run that the unique_ptr
    // owns.
    TFirmwareUpgrade* raw = run.get();
    run->OnWork = [raw](const QString&, qint64 count) {
        // 4096 bytes puts the abort early in the first host's transfer of a 50000-byte payload.
        if (count >= 4096)
            raw->Abort();
    };
    const TUpgradeResult result =
        run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(50000)));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Aborted);
    EXPECT_EQ(result.Message, "Upgrade cancelled.");
    EXPECT_EQ(result.Hosts[0].State, THostUpgradeState::Cancelled);
    EXPECT_EQ(result.Hosts[1].State, THostUpgradeState::NotTried);
    EXPECT_EQ(m_log, (QStringList{"Upgrade " + Host(0) + " Start ...",
                                  "Upgrade " + Host(0) + " cancelled.", "Upgrade cancelled.",
                                  "Upgrade " + Host(1) + " not tried."}));
    EXPECT_EQ(m_messages, QStringList{"warning:Upgrade cancelled."});
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "0");
    // The simulator records how the client ended the transfer, so the abort reached the device as
    // a TFTP error and not as silence.
    EXPECT_EQ(Firmware(0, QStringLiteral("refused")),
              "the client ended the transfer: Transfer aborted");
    ExpectUntouched(1);
}

// An Abort() that comes before the run begins (a Cancel pressed as the run is handed to its
// worker) is not lost; ClearAbort() lets the next run go.
TEST_F(FirmwareUpgrade, AnAbortBeforeTheRunBeginsStopsItAndClearAbortForgetsIt) {
    StartFleet();
    auto run = Run({0});
    const QString path = WriteFile(QStringLiteral("ap.dwn"), Image(2000));
    // The abort flag is set before RunUpgrade, and the run checks it at its start.
    run->Abort();
    EXPECT_EQ(run->RunUpgrade(path).Outcome, TUpgradeOutcome::Aborted);
    ExpectUntouched(0);
    // ClearAbort drops the earlier flag, and the same file then upgrades the same device.
    run->ClearAbort();
    EXPECT_EQ(run->RunUpgrade(path).Outcome, TUpgradeOutcome::Complete);
}

TEST_F(FirmwareUpgrade, VerifyWaitsForTheRestartAndItsColdStartTrap) {
    TUdpSocket traps;
    // Port 0 binds a free port, whose number is handed to the simulator as the trap destination.
    traps.Open(QStringLiteral("127.0.0.1"), 0);
    StartFleet(
        {QStringLiteral("--trap-to"), QStringLiteral("127.0.0.1:%1").arg(traps.LocalPort())});
    auto run = Run({0});
    run->Verify = true;
    // Verify waits up to 5000 ms for the restart and polls every 50 ms; the log shows this wait as
    // "5 s".
    run->VerifyTimeout = 5000;
    run->VerifyInterval = 50;
    const TUpgradeResult result =
        run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(2000, kApModel, "3.0.0")));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << result.Message.toStdString();
    // 2.4.1 is what the simulated device reports before any upgrade; 3.0.0 is the version written
    // into the image.
    EXPECT_EQ(result.Hosts[0].VersionBefore, "2.4.1");
    EXPECT_EQ(result.Hosts[0].VersionAfter, "3.0.0");
    EXPECT_TRUE(result.Hosts[0].FinalBlockAcknowledged);
    EXPECT_EQ(m_sim.Get(Host(0), kVersionOid), "3.0.0");
    EXPECT_EQ(m_log, (QStringList{"Upgrade " + Host(0) + " Start ...",
                                  "Upgrade " + Host(0) +
                                      ": waiting up to 5 s for the device to answer after its "
                                      "restart ...",
                                  "Upgrade " + Host(0) + " verified: S/W Version 2.4.1 -> 3.0.0",
                                  "Upgrade complete."}));

    QByteArray datagram;
    TUdpPeer from;
    // The trap arrives on the socket opened before the fleet started; the wait is up to 5000 ms.
    ASSERT_TRUE(traps.Receive(datagram, from, 5000)) << "no cold-start trap";
    TSnmpMessage trap;
    ASSERT_TRUE(SnmpCodec::Decode(datagram, trap));
    // Generic trap 0 is SNMPv1's coldStart, and the agent address names the device that restarted.
    EXPECT_EQ(trap.GenericTrap, 0);
    EXPECT_EQ(trap.AgentAddress, Host(0));
}

// The device restarts with the image before it acknowledges the last block: the client
// counts the transfer complete after ReceiveTimeout of silence, the log says the block was
// never acknowledged, and the restart (which began before the transfer had ended) verifies.
TEST_F(FirmwareUpgrade, AFinalBlockNeverAcknowledgedIsLoggedAndTheRestartStillVerifies) {
    StartFleet();
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " no-final-ack"), "ok");
    auto run = Run({0});
    // 1500 ms of silence after the last block ends the transfer as complete; Verify then finds the
    // restart, which has already begun.
    run->ReceiveTimeout = 1500;
    run->Verify = true;
    run->VerifyTimeout = 5000;
    run->VerifyInterval = 50;
    const TUpgradeResult result =
        run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), Image(3000, kApModel, "3.1.0")));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << m_log.join('\n').toStdString();
    EXPECT_FALSE(result.Hosts[0].FinalBlockAcknowledged);
    EXPECT_TRUE(m_log.contains("Upgrade " + Host(0) + ": the final block was never acknowledged."))
        << m_log.join('\n').toStdString();
    EXPECT_TRUE(m_log.contains("Upgrade " + Host(0) + " verified: S/W Version 2.4.1 -> 3.1.0"))
        << m_log.join('\n').toStdString();
}

// A device that falls silent as its last block goes out never takes the image: the transfer
// ends in silence, verification finds no answer. As the window runs it (StopOnUnverified
// false) the next device is upgraded and the box counts the device not verified; as the CLI
// runs it, that device stops the run.
TEST_F(FirmwareUpgrade, ADeviceThatDoesNotComeBackIsNotVerified) {
    // The simulator is restarted for each pass, so device 0's silence and upgrade counts from the
    // first pass do not carry over.
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stops the run" : "goes on");
        m_log.clear();
        m_messages.clear();
        if (m_sim.IsRunning())
            m_sim.Stop();
        StartFleet();
        const QByteArray image = Image(3000, kApModel, "3.2.0");
        auto run = Run({0, 1});
        run->ReceiveTimeout = 800;
        run->Verify = true;
        // 1200 ms is written as "1.2 s" in the log, the result and the messages.
        run->VerifyTimeout = 1200;
        run->VerifyInterval = 50;
        run->StopOnUnverified = stop;
        bool silenced = false;
        run->OnWork = [&](const QString& host, qint64 count) {
            // Silence device 0 once, when its counted bytes reach the image size, that is, as its
            // last block goes out.
            if (host == Host(0) && count == image.size() && !silenced) {
                silenced = true;
                EXPECT_EQ(m_sim.Command("silent " + Host(0)), "ok");
            }
        };
        const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), image));
        EXPECT_EQ(result.Outcome, TUpgradeOutcome::VerifyFailed);
        EXPECT_EQ(result.Hosts[0].State, THostUpgradeState::NotVerified);
        EXPECT_EQ(result.Hosts[0].Message, "no answer within 1.2 s");
        const QString notVerified = "Upgrade " + Host(0) + " not verified: no answer within 1.2 s";
        // Four lines for device 0 and at least one after them: device 1's "not tried" in one pass,
        // the closing box in the other.
        ASSERT_GE(m_log.size(), 5) << m_log.join('\n').toStdString();
        EXPECT_EQ(m_log.mid(0, 4),
                  (QStringList{"Upgrade " + Host(0) + " Start ...",
                               "Upgrade " + Host(0) + ": the final block was never acknowledged.",
                               "Upgrade " + Host(0) +
                                   ": waiting up to 1.2 s for the device to answer after its "
                                   "restart ...",
                               notVerified}));
        // With StopOnUnverified the message names the host, and device 1 is never sent anything.
        if (stop) {
            EXPECT_EQ(result.Message, Host(0) + " not verified: no answer within 1.2 s");
            EXPECT_EQ(m_messages, QStringList{"error:" + result.Message});
            EXPECT_EQ(m_log.mid(4), QStringList{"Upgrade " + Host(1) + " not tried."});
            ExpectUntouched(1);
        } else {
            // Without it the run goes on and device 1 verifies, but the outcome is still
            // VerifyFailed, with a warning that counts 1 of 2.
            const QString box =
                "Upgrade finished, but 1 of 2 devices were not verified (see the log).";
            EXPECT_EQ(result.Message, box);
            EXPECT_EQ(m_messages, QStringList{"warning:" + box});
            EXPECT_EQ(result.Hosts[1].State, THostUpgradeState::Upgraded);
            EXPECT_EQ(m_log.last(), box);
            EXPECT_TRUE(
                m_log.contains("Upgrade " + Host(1) + " verified: S/W Version 2.4.1 -> 3.2.0"));
            EXPECT_EQ(Firmware(1, QStringLiteral("sha1")), Sha1(image));
        }
    }
}

// A device that answers all along but never restarts (the image went to another server) is
// not verified either, and the log says it answered.
TEST_F(FirmwareUpgrade, ADeviceThatAnswersButDoesNotRestartIsNotVerified) {
    if (!TestSupport::TftpdProcess::Installed())
        GTEST_SKIP() << "tftpd-hpa is not installed";
    // The transfer goes to tftpd-hpa, the SNMP side to the simulator at the same address.
    TestSupport::TftpdProcess server;
    // -c lets tftpd-hpa create a file that does not exist yet, so the upload is accepted.
    ASSERT_TRUE(server.Start({QStringLiteral("-c")})) << server.ErrorText().toStdString();
    ASSERT_TRUE(m_sim.Start({QStringLiteral("--base"), QStringLiteral("127.0.0.1"),
                             QStringLiteral("--fleet"), QStringLiteral("1:1")}))
        << m_sim.ErrorText().toStdString();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = m_sim.Port();
    // The TFTP port points at tftpd-hpa, so the simulator never receives the image and never
    // restarts.
    options.TftpPort = server.Port();
    SetSnmpOptions(options);
    TOidManager::InitPseudoTypes();
    auto run = Run({0});
    run->Verify = true;
    // 600 ms is written as "0.6 s"; the device keeps answering SNMP the whole time.
    run->VerifyTimeout = 600;
    run->VerifyInterval = 50;
    const QByteArray image = Image(900);
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), image));
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::VerifyFailed);
    EXPECT_EQ(result.Hosts[0].Message, "the device answers but did not restart within 0.6 s");
    // The bytes stored by tftpd-hpa equal the image, so the transfer itself was whole.
    EXPECT_EQ(server.FileBytes(QStringLiteral("ap.dwn")), image);
}

// Cancel() of one device ends its wait for the restart at once; the image was sent.
TEST_F(FirmwareUpgrade, CancellingADeviceEndsItsWaitForTheRestart) {
    StartFleet();
    // TDeviceUpgrade is driven directly here, with an opened manager and its own settings, not
    // through TFirmwareUpgrade.
    TOidManager manager;
    manager.Open();
    TDeviceUpgradeSettings settings;
    settings.TftpPort = m_sim.TftpPort();
    settings.RetransmitInterval = 100;
    settings.ReceiveTimeout = 500;
    settings.Verify = true;
    settings.VerifyTimeout = 120000; // the test's time-out comes first if Cancel fails
    TDeviceUpgrade device(Host(0), 1, settings);
    QStringList log;
    std::thread canceller;
    // At the Restarting step the device is silenced so the verify wait cannot end by itself, and a
    // thread cancels 300 ms later.
    device.OnStep = [&](TDeviceUpgradeStep step) {
        if (step == TDeviceUpgradeStep::Restarting) {
            EXPECT_EQ(m_sim.Command("silent " + Host(0)), "ok");
            // The thread holds device by reference; it is joined after Run returns and before
            // device goes out of scope.
            canceller = std::thread([&device] {
                QThread::msleep(300);
                device.Cancel();
            });
        }
    };
    device.OnLog = [&](const QString& line) { log << line; };
    const QByteArray image = Image(1500);
    const THostUpgradeResult result = device.Run(manager, image, QStringLiteral("ap.dwn"));
    canceller.join();
    EXPECT_EQ(result.State, THostUpgradeState::NotVerified);
    EXPECT_EQ(result.Step, TDeviceUpgradeStep::Restarting);
    EXPECT_EQ(result.Message, "cancelled");
    EXPECT_EQ(log.last(), "Upgrade " + Host(0) + " not verified: cancelled");
    // The cancel came after the transfer, so the device still holds the whole image.
    EXPECT_EQ(Firmware(0, QStringLiteral("sha1")), Sha1(image));
}

// Cancelled while only the last block's acknowledgement is awaited: the device may have the
// whole image (here it has), and the log says so instead of a plain "cancelled".
TEST_F(FirmwareUpgrade, ACancelAfterTheLastBlockSaysTheDeviceMayHaveTheImage) {
    StartFleet();
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " no-final-ack"), "ok");
    const QByteArray image = Image(3000);
    auto run = Run({0, 1});
    run->ReceiveTimeout = 20000; // the test's time-out comes first if the abort is lost
    TFirmwareUpgrade* raw = run.get();
    std::thread canceller;
    run->OnWork = [&](const QString&, qint64 count) {
        // Only one canceller thread is started, on the OnWork call that counts the whole image;
        // joinable() is true from then on.
        if (count == image.size() && !canceller.joinable())
            canceller = std::thread([raw] {
                QThread::msleep(300);
                // 300 ms later the run is still waiting for the last acknowledgement, which device
                // 0 never sends.
                raw->Abort();
            });
    };
    const TUpgradeResult result = run->RunUpgrade(WriteFile(QStringLiteral("ap.dwn"), image));
    canceller.join();
    EXPECT_EQ(result.Outcome, TUpgradeOutcome::Aborted);
    EXPECT_EQ(result.Hosts[0].State, THostUpgradeState::Cancelled);
    EXPECT_EQ(result.Hosts[0].Message, "cancelled after the last block was sent");
    EXPECT_EQ(m_log, (QStringList{"Upgrade " + Host(0) + " Start ...",
                                  "Upgrade " + Host(0) +
                                      " cancelled after its last block was sent: the device may "
                                      "have taken the image.",
                                  "Upgrade cancelled.", "Upgrade " + Host(1) + " not tried."}));
    // The device did take the image, as the log warned it might.
    EXPECT_EQ(Firmware(0, QStringLiteral("sha1")), Sha1(image));
    ExpectUntouched(1);
}
