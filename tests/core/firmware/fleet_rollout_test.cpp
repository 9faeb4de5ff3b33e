// A fleet rollout against simulated devices: the canary gate, waves, the stop rule, retries of
// offline devices, devices of another model, pause, resume and cancel, the two ends of a bridge
// link, the report, and what the rollout tells the events.

#include "../events/events_test_support.h"
#include "core/events/operation_events.h"
#include "core/events/rollout_events.h"
#include "core/firmware/firmware_image.h"
#include "core/firmware/fleet_rollout.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "support/devsim_process.h"
#include "support/snmpd_fixture.h"
#include "support/tftpd_fixture.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using TestSupport::DevsimProcess;

namespace {

// Runs TFleetRollout over simulated devices and checks each device's final state, wave, text and
// history, what the simulator holds afterwards, the CSV report and the events the rollout feeds.
// The fixture starts the simulator, repoints the process-wide SNMP options and fills m_settings
// with short waits. Tests change those settings after StartFleet and before Rollout(), which
// passes them to the new rollout. Rollout() records begun, ended and changed devices under
// m_mutex; a test that replaces OnDeviceChanged gives up that recording. The last test uses
// Net-SNMP's snmpd and tftpd-hpa in place of the simulator.
constexpr uint8_t kApModel = 0x11;     // the simulator's default for type 1
constexpr uint8_t kBridgeModel = 0x15; // and for type 5
// "Upgrade File" of an access point.
const QString kUpgradeFileOid = QStringLiteral("1.3.6.1.4.1.6923.1.1.5.0");

// Seed 7 gives every payload the same 20000 bytes, so images differ only in model and version.
QByteArray Image(uint8_t model = kApModel, const QString& version = QStringLiteral("3.0.0")) {
    QRandomGenerator random(7);
    QByteArray payload(20000, Qt::Uninitialized);
    for (char& b : payload)
        b = static_cast<char>(random.bounded(256));
    return BuildFirmwareImage(payload, model, version, TFirmwareHeaderKey::Default());
}

class FleetRollout : public ::testing::Test {
protected:
    void StartFleet(const QString& fleet) {
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), fleet, QStringLiteral("--tftp-port"),
                                 QStringLiteral("0"), QStringLiteral("--reset-silence"),
                                 QStringLiteral("300")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        SetSnmpOptions(options);
        TOidManager::InitPseudoTypes();
        // StartFleet resets these fields, so a test changes them only after StartFleet and before
        // Rollout().
        m_settings.TftpPort = m_sim.TftpPort();
        m_settings.SnmpTimeoutMs = 400;
        m_settings.ReceiveTimeoutMs = 2000;
        m_settings.RetransmitIntervalMs = 100;
        m_settings.VerifyTimeoutMs = 4000;
        m_settings.VerifyIntervalMs = 100;
        m_settings.RetryIntervalMs = 200;
    }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }

    // The rollout over devices `first`..`last` of the fleet, type known as the hosts view
    // knows it; it records what it reports.
    std::unique_ptr<TFleetRollout> Rollout(int first, int last, uint8_t type = ptUnknown) {
        std::vector<TRolloutTarget> targets;
        for (int i = first; i <= last; ++i)
            targets.push_back({Host(i), QString(), type});
        auto rollout = std::make_unique<TFleetRollout>(targets, m_settings);
        rollout->OnDeviceBegin = [this](const QString& host) {
            // The lists are guarded by m_mutex, the same lock that Begun() takes.
            std::lock_guard lock(m_mutex);
            m_begun << host;
        };
        rollout->OnDeviceEnd = [this](const TRolloutDevice& device,
                                      const THostUpgradeResult& result) {
            std::lock_guard lock(m_mutex);
            // The state is stored as its integer, so a test matches for example " 1" for Upgraded.
            m_ended << QStringLiteral("%1 %2").arg(device.Host).arg(static_cast<int>(result.State));
        };
        rollout->OnDeviceChanged = [this](int, const TRolloutDevice& device) {
            std::lock_guard lock(m_mutex);
            m_changes << QStringLiteral("%1 %2").arg(device.Host, RolloutStateName(device.State));
        };
        return rollout;
    }

    QString Firmware(int device, const QString& key) {
        const QString reply = m_sim.Command(QStringLiteral("firmware %1").arg(Host(device)));
        const QString prefix = u' ' + key + u'=';
        const qsizetype at = reply.indexOf(prefix);
        // Unlike the helper in the single-run test, every key takes one word here.
        return at < 0 ? QStringLiteral("?") : reply.mid(at + prefix.size()).section(u' ', 0, 0);
    }

    // Nothing reached the device: no "Upgrade File", no image.
    void ExpectUntouched(int device) {
        const int type = m_sim.Devices()[static_cast<size_t>(device)].ProductType;
        // The OID carries the device's product type: type 1 gives kUpgradeFileOid, and type 5
        // gives the same path with 5 in place of that 1.
        EXPECT_EQ(m_sim.Get(Host(device), QStringLiteral("1.3.6.1.4.1.6923.%1.1.5.0").arg(type))
                      .value_or("?"),
                  "")
            << Host(device).toStdString();
        EXPECT_EQ(Firmware(device, QStringLiteral("upgrades")), "0") << Host(device).toStdString();
    }

    static TRolloutState State(const TRolloutResult& r, int i) {
        return r.Devices[static_cast<size_t>(i)].State;
    }

    QStringList Begun() {
        std::lock_guard lock(m_mutex);
        return m_begun;
    }

    DevsimProcess m_sim;
    TRolloutSettings m_settings;
    QTemporaryDir m_dir;
    std::mutex m_mutex;
    QStringList m_begun;
    QStringList m_ended;
    QStringList m_changes;
};

} // namespace

TEST_F(FleetRollout, EveryDeviceVerifiedInWavesAfterTheCanaryAndTheReportSaysSo) {
    // Six devices: five of type 1 and one of another model, which the rollout skips, so the
    // outcome is Incomplete and not Complete.
    StartFleet(QStringLiteral("1:5,1:1:model=0x21"));
    m_settings.Canaries = 1;
    m_settings.WaveSize = 2;
    auto rollout = Rollout(0, 5, 1);
    const QString report = m_dir.filePath(QStringLiteral("fw-rollout.csv"));
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"), report);

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Incomplete) << r.Message.toStdString();
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(State(r, i), TRolloutState::Verified) << i;
        EXPECT_EQ(r.Devices[static_cast<size_t>(i)].VersionAfter, "3.0.0");
        EXPECT_FALSE(r.Devices[static_cast<size_t>(i)].VersionBefore.isEmpty());
        EXPECT_EQ(Firmware(i, QStringLiteral("version")), "3.0.0");
    }
    // The canary alone, then waves of two.
    EXPECT_EQ(r.Devices[0].Wave, TRolloutDevice::kCanaryWave);
    EXPECT_EQ(r.Devices[1].Wave, 1);
    EXPECT_EQ(r.Devices[2].Wave, 1);
    EXPECT_EQ(r.Devices[3].Wave, 2);
    EXPECT_EQ(r.Devices[4].Wave, 2);
    // The device of another model is left out and never sent anything.
    EXPECT_EQ(State(r, 5), TRolloutState::Skipped);
    EXPECT_TRUE(r.Devices[5].Text.startsWith("wrong model (0x21"))
        << r.Devices[5].Text.toStdString();
    ExpectUntouched(5);
    EXPECT_FALSE(Begun().contains(Host(5)));
    // Each device that was sent the image began and ended for the events, in that order.
    EXPECT_EQ(Begun().size(), 5);
    // Five began and five ended; the skipped device takes neither callback.
    EXPECT_EQ(m_ended.size(), 5);
    EXPECT_TRUE(m_ended.contains(Host(3) + " 1")); // THostUpgradeState::Upgraded

    ASSERT_EQ(r.ReportPath, report);
    QFile file(report);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Rows are separated by CRLF, and SkipEmptyParts drops the trailing one, which leaves a header
    // and six device rows.
    const QStringList lines = QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 7);
    // Row 1 is device 0, the canary; row 6 is the skipped device.
    EXPECT_TRUE(lines[1].startsWith(Host(0) + ",AP-0001,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(",canary,verified,,1,")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("canary; ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains(" restarting; ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[6].contains(",skipped,wrong model (0x21")) << lines[6].toStdString();
}

TEST_F(FleetRollout, ACanaryThatComesBackWithItsOldVersionStopsTheRolloutAndNothingElseIsSent) {
    StartFleet(QStringLiteral("1:4"));
    // Device 0 is the first target and so the canary; it takes the transfer but comes back on its
    // old version.
    ASSERT_EQ(m_sim.Command("image " + Host(0) + " refuse"), "ok");
    auto rollout = Rollout(0, 3, 1);
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Stopped);
    EXPECT_TRUE(r.Message.startsWith("Stopped: the canary " + Host(0) + " failed"))
        << r.Message.toStdString();
    EXPECT_EQ(State(r, 0), TRolloutState::Failed);
    EXPECT_TRUE(r.Devices[0].Text.contains("came back with its old S/W Version"))
        << r.Devices[0].Text.toStdString();
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "1"); // it was sent, and refused it
    for (int i = 1; i < 4; ++i) {
        EXPECT_EQ(State(r, i), TRolloutState::NotStarted) << i;
        ExpectUntouched(i);
    }
    // Only the canary ever began.
    EXPECT_EQ(Begun(), QStringList{Host(0)});
}

TEST_F(FleetRollout, TheStopRuleStopsAfterMoreFailuresThanAllowedAndTheRestIsNotStarted) {
    StartFleet(QStringLiteral("1:6"));
    // Two devices of the first wave stay away after their transfer.
    ASSERT_EQ(m_sim.Command("image " + Host(1) + " vanish"), "ok");
    ASSERT_EQ(m_sim.Command("image " + Host(2) + " vanish"), "ok");
    m_settings.WaveSize = 2;
    // MaxFailures 1 lets one failure pass; the wave's second failure makes 2, more than 1, and
    // stops the rollout before devices 3 to 5.
    m_settings.MaxFailures = 1;
    // 1500 ms bounds the wait for the vanished devices' restarts.
    m_settings.VerifyTimeoutMs = 1500;
    auto rollout = Rollout(0, 5, 1);
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Stopped);
    EXPECT_TRUE(r.Message.startsWith("Stopped: 2 devices failed after the canaries (more than 1)"))
        << r.Message.toStdString();
    EXPECT_EQ(State(r, 0), TRolloutState::Verified);
    EXPECT_EQ(State(r, 1), TRolloutState::Failed);
    EXPECT_TRUE(r.Devices[1].Text.startsWith("not verified")) << r.Devices[1].Text.toStdString();
    EXPECT_EQ(State(r, 2), TRolloutState::Failed);
    for (int i = 3; i < 6; ++i) {
        EXPECT_EQ(State(r, i), TRolloutState::NotStarted) << i;
        ExpectUntouched(i);
    }
}

TEST_F(FleetRollout, OfflineDevicesAreTriedAgainAndOneThatNeverAnswersEndsOffline) {
    StartFleet(QStringLiteral("1:4"));
    ASSERT_EQ(m_sim.Command("silent " + Host(1)), "ok"); // comes back after its first try
    ASSERT_EQ(m_sim.Command("silent " + Host(2)), "ok"); // never answers
    m_settings.WaveSize = 4;
    // Retries 2 means three tries in all, which device 2 uses up: Tries is 3 and the text says "no
    // answer in 3 tries".
    m_settings.Retries = 2;
    auto rollout = Rollout(0, 3, 1);
    std::atomic<bool> woken{false};
    rollout->OnDeviceChanged = [&](int index, const TRolloutDevice& device) {
        // exchange makes the wake-up happen once, on device 1's first OfflineRetry, so its next
        // try finds it answering.
        if (index == 1 && device.State == TRolloutState::OfflineRetry && !woken.exchange(true))
            m_sim.Command("normal " + Host(1));
    };
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Incomplete) << r.Message.toStdString();
    EXPECT_EQ(State(r, 0), TRolloutState::Verified);
    EXPECT_EQ(State(r, 1), TRolloutState::Verified);
    EXPECT_GE(r.Devices[1].Tries, 2);
    EXPECT_EQ(State(r, 2), TRolloutState::Offline);
    EXPECT_EQ(r.Devices[2].Tries, 3);
    EXPECT_EQ(r.Devices[2].Text, "no answer in 3 tries");
    EXPECT_TRUE(r.Devices[2].History.join(' ').contains("retry"))
        << r.Devices[2].History.join(' ').toStdString();
    EXPECT_EQ(State(r, 3), TRolloutState::Verified);
    ExpectUntouched(2);
}

TEST_F(FleetRollout, PauseHoldsTheWavesResumeGoesOnAndRetryFailedTriesAgain) {
    StartFleet(QStringLiteral("1:3"));
    // Waves of one and no retries: silent device 2 ends Offline after one try.
    m_settings.WaveSize = 1;
    m_settings.Retries = 0;
    ASSERT_EQ(m_sim.Command("silent " + Host(2)), "ok");
    auto rollout = Rollout(0, 2, 1);
    std::atomic<bool> paused{false};
    std::atomic<int> statusPaused{0};
    TFleetRollout* const run = rollout.get();
    rollout->OnDeviceChanged = [&](int index, const TRolloutDevice& device) {
        // Pause once, while the canary is restarting; the canary still finishes, and nothing new
        // starts.
        if (index == 0 && device.State == TRolloutState::Restarting && !paused.exchange(true))
            run->Pause(); // while the canary is under way
    };
    rollout->OnStatus = [&](const TRolloutStatus& status) {
        if (status.Kind == TRolloutStatus::Paused && status.InFlight == 0)
            ++statusPaused;
    };
    // The resumer polls up to 400 times at 25 ms, 10 s in all, for a Paused status with nothing in
    // flight, then checks that device 1 was held before it resumes.
    std::thread resumer([&] {
        // Resumes once the rollout said it is paused with nothing under way.
        for (int i = 0; i < 400 && statusPaused.load() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        EXPECT_EQ(m_sim.Get(Host(1), kUpgradeFileOid).value_or("?"), ""); // held
        run->Resume();
    });
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));
    resumer.join();
    EXPECT_GE(statusPaused.load(), 1);
    EXPECT_EQ(State(r, 0), TRolloutState::Verified);
    EXPECT_EQ(State(r, 1), TRolloutState::Verified);
    EXPECT_EQ(State(r, 2), TRolloutState::Offline);

    // Retry failed: only the device that was not verified goes again.
    ASSERT_EQ(m_sim.Command("normal " + Host(2)), "ok");
    // RetryFailed returns how many devices it queued again: 1, the Offline device.
    EXPECT_EQ(rollout->RetryFailed(), 1);
    // The second run goes without the pausing callback.
    rollout->OnDeviceChanged = nullptr;
    const TRolloutResult again = rollout->Run(Image(), QStringLiteral("fw.bin"));
    EXPECT_EQ(again.Outcome, TRolloutOutcome::Complete) << again.Message.toStdString();
    // Each device shows one upgrade, so the devices already verified were not sent the image
    // again.
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "1");
    EXPECT_EQ(Firmware(2, QStringLiteral("upgrades")), "1");
}

TEST_F(FleetRollout, CancelEndsTheDevicesUnderWayAsCancelledAndStartsNoOther) {
    StartFleet(QStringLiteral("1:4"));
    // Device 1's restart takes 5000 ms and VerifyTimeout is longer, so only the cancel can end its
    // wait.
    ASSERT_EQ(m_sim.Command("restart " + Host(1) + " 5000"), "ok"); // a slow restart
    m_settings.Canaries = 0;
    // No canary and waves of two: devices 0 and 1 go together, and 2 and 3 would follow.
    m_settings.WaveSize = 2;
    m_settings.VerifyTimeoutMs = 20000;
    auto rollout = Rollout(0, 3, 1);
    TFleetRollout* const run = rollout.get();
    std::atomic<bool> cancelled{false};
    rollout->OnDeviceChanged = [&](int index, const TRolloutDevice& device) {
        if (index == 1 && device.State == TRolloutState::Restarting && !cancelled.exchange(true))
            run->Cancel();
    };
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));
    EXPECT_EQ(r.Outcome, TRolloutOutcome::Cancelled);
    EXPECT_EQ(State(r, 1), TRolloutState::Cancelled);
    EXPECT_EQ(r.Devices[1].Text, "while waiting for its restart (the image was sent)");
    for (int i = 2; i < 4; ++i) {
        EXPECT_EQ(State(r, i), TRolloutState::NotStarted) << i;
        ExpectUntouched(i);
    }
}

TEST_F(FleetRollout, TheFarEndOfABridgeLinkGoesFirstAndAloneAndOtherTypesAreRefused) {
    // Devices 0 to 2 are of type 5 and device 3 of type 1; devices 0 and 1 are paired as the two
    // ends of a link.
    StartFleet(QStringLiteral("5:3,1:1"));
    ASSERT_EQ(m_sim.Command("pair " + Host(0) + " " + Host(1)), "ok");
    // The far end answers later: the station reaches it through the near end.
    ASSERT_EQ(m_sim.Command("slow " + Host(1) + " 30"), "ok");
    m_settings.Canaries = 0;
    m_settings.WaveSize = 8;
    auto rollout = Rollout(0, 2, 5);
    const TRolloutResult r = rollout->Run(Image(kBridgeModel), QStringLiteral("fw.bin"));

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Complete) << r.Message.toStdString();
    EXPECT_EQ(r.Devices[0].Partner, 1);
    EXPECT_TRUE(r.Devices[1].FarEnd);
    const QStringList begun = Begun();
    ASSERT_EQ(begun.size(), 3);
    // The far end, device 1, began before the near end, device 0.
    EXPECT_LT(begun.indexOf(Host(1)), begun.indexOf(Host(0)));
    // The near end starts only after its far end ended: never two ends under way together.
    EXPECT_GT(r.Devices[0].StartedAt, -1);
    EXPECT_GE(r.Devices[0].StartedAt, r.Devices[1].EndedAt);
    EXPECT_LT(r.Devices[2].StartedAt, r.Devices[1].EndedAt); // the unpaired one went along

    // A selection of Bridges and an access point is refused before anything is sent.
    std::vector<TRolloutTarget> mixed = {{Host(0), {}, 5}, {Host(3), {}, 1}};
    // Built on the stack without the recording callbacks; MixedTypes comes back before anything is
    // sent.
    TFleetRollout refused(mixed, m_settings);
    const TRolloutResult m = refused.Run(Image(kBridgeModel), QStringLiteral("fw.bin"));
    EXPECT_EQ(m.Outcome, TRolloutOutcome::MixedTypes);
    EXPECT_TRUE(m.Message.contains("Bridge")) << m.Message.toStdString();
    EXPECT_EQ(Firmware(3, QStringLiteral("upgrades")), "0");
}

TEST_F(FleetRollout, HostsNamedWithoutTheirTypeAreIdentifiedAndMixedOnesRefused) {
    StartFleet(QStringLiteral("1:2,3:1"));
    auto rollout = Rollout(0, 2); // types read from the devices
    const TRolloutResult r = rollout->Run(Image(), QStringLiteral("fw.bin"));
    EXPECT_EQ(r.Outcome, TRolloutOutcome::MixedTypes);
    EXPECT_TRUE(r.Message.startsWith("The devices are of more than one product type"))
        << r.Message.toStdString();
    for (int i = 0; i < 3; ++i)
        ExpectUntouched(i);
}

TEST_F(FleetRollout, EachDeviceSentTheImageIsAnEventAndStaysMutedForItsRestart) {
    EventsTest::App();
    StartFleet(QStringLiteral("1:3"));
    ASSERT_EQ(m_sim.Command("image " + Host(1) + " refuse"), "ok");
    m_settings.Canaries = 0;
    m_settings.MaxFailures = 3;
    TEventModel model;
    TEventEngine engine(model);
    EventsTest::TRecorder recorder;
    recorder.Attach(engine);
    TOperationEvents operations(engine);
    TRolloutEvents events(operations);
    auto rollout = Rollout(0, 2, 1);
    // While the device is under way it is muted: its restart notifies nobody.
    std::atomic<int> mutedWhileRestarting{0};
    // The check is queued to the engine's thread, the test thread that pumps events below, so the
    // mutes are read there and not on the rollout's thread.
    rollout->OnDeviceChanged = [&](int, const TRolloutDevice& device) {
        if (device.State == TRolloutState::Restarting)
            QMetaObject::invokeMethod(&engine, [&, host = device.Host] {
                mutedWhileRestarting += engine.Mutes().IsMuted(host, engine.Now()) ? 1 : 0;
            });
    };
    events.Attach(*rollout);

    std::atomic<bool> done{false};
    TRolloutResult r;
    // The rollout runs on its own thread while this thread processes events 20 ms at a time, so
    // queued calls run during the rollout.
    std::thread runner([&] {
        r = rollout->Run(Image(), QStringLiteral("fw.bin"));
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    runner.join();
    // One last pass runs the calls queued just before the runner ended.
    QCoreApplication::processEvents();

    EXPECT_EQ(r.Outcome, TRolloutOutcome::Incomplete) << r.Message.toStdString();
    // 3: every device, the refusing one included, was muted in its Restarting state.
    EXPECT_EQ(mutedWhileRestarting.load(), 3);
    // Device 1 refuses the image, so there are two upgrades and one failure; MaxFailures 3 keeps
    // the rollout going.
    ASSERT_EQ(recorder.Count(TEventKind::FirmwareUpgraded), 2);
    ASSERT_EQ(recorder.Count(TEventKind::FirmwareFailed), 1);
    const TEventRecord* failed = recorder.Last(TEventKind::FirmwareFailed);
    EXPECT_EQ(failed->Host, Host(1));
    EXPECT_TRUE(failed->Text.contains("came back with its old S/W Version"))
        << failed->Text.toStdString();
    EXPECT_TRUE(recorder.Last(TEventKind::FirmwareUpgraded)->Text.contains("-> 3.0.0"));
    // After their turns the devices stay muted for the restart's grace time, then not.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(engine.Mutes().IsMuted(Host(i), engine.Now())) << i;
    // Past kRestartGraceMs plus one second, no device is muted any more.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(engine.Mutes().IsMuted(Host(i), engine.Now() +
                                                         TOperationEvents::kRestartGraceMs + 1000))
            << i;
}

// One device that is Net-SNMP's snmpd (the maker's variables as overrides) and tftpd-hpa at
// the same address: the image reaches the TFTP server whole; the agent never restarts, so the
// canary is not verified and the rollout stops.
TEST(FleetRolloutPeers, AnImageReachesTftpdHpaAndAnAgentThatNeverRestartsIsNotVerified) {
    if (!TestSupport::TftpdProcess::Installed())
        GTEST_SKIP() << "tftpd-hpa is not installed";
    TestSupport::TftpdProcess server;
    ASSERT_TRUE(server.Start({QStringLiteral("-c")})) << server.ErrorText().toStdString();
    TestSupport::SnmpdProcess agent;
    // The agent is given the maker's variables as overrides; the model value is kApModel shifted
    // left by 8 bits, 0x11 << 8 = 0x1100.
    agent.SetSysObjectId(QStringLiteral("1.3.6.1.4.1.6923.1"));
    agent.AddOverride(QStringLiteral("1.3.6.1.4.1.6923.1.1.17.0"), QStringLiteral("integer"),
                      QString::number(kApModel << 8));
    agent.AddOverride(QStringLiteral("1.3.6.1.4.1.6923.1.2.2.0"), QStringLiteral("octet_str"),
                      QStringLiteral("0x322E342E31")); // "2.4.1"
    agent.AddOverride(QStringLiteral("1.3.6.1.4.1.6923.1.1.6.0"), QStringLiteral("octet_str"),
                      QStringLiteral("0x4C6F626279")); // "Lobby"
    agent.AddOverride(kUpgradeFileOid, QStringLiteral("octet_str"), QStringLiteral("0x00"), true);
    ASSERT_TRUE(agent.Start()) << agent.ErrorText().toStdString();
    // The process-wide options are saved and restored after the run, since this test also changes
    // the write community.
    const TSnmpOptions saved = SnmpOptions();
    TSnmpOptions options = saved;
    options.AgentPort = agent.Port();
    options.WriteCommunity = agent.WriteCommunity();
    SetSnmpOptions(options);
    TOidManager::InitPseudoTypes();

    TRolloutSettings settings;
    settings.TftpPort = server.Port();
    settings.SnmpTimeoutMs = 1000;
    settings.RetransmitIntervalMs = 100;
    settings.ReceiveTimeoutMs = 2000;
    settings.VerifyTimeoutMs = 800;
    settings.VerifyIntervalMs = 100;
    // One target of unknown type, which the rollout reads from the agent's overrides.
    TFleetRollout rollout({{agent.Address(), QString(), ptUnknown}}, settings);
    const QByteArray image = Image();
    const TRolloutResult r = rollout.Run(image, QStringLiteral("ap.dwn"));
    SetSnmpOptions(saved);

    // The single device is the canary; because it is not verified, the rollout stops.
    EXPECT_EQ(r.Outcome, TRolloutOutcome::Stopped) << r.Message.toStdString();
    EXPECT_EQ(r.Devices[0].Name, "Lobby");
    EXPECT_EQ(r.Devices[0].VersionBefore, "2.4.1");
    EXPECT_EQ(r.Devices[0].State, TRolloutState::Failed);
    EXPECT_TRUE(
        r.Devices[0].Text.startsWith("not verified: the device answers but did not restart"))
        << r.Devices[0].Text.toStdString();
    EXPECT_EQ(server.FileBytes(QStringLiteral("ap.dwn")), image);
}
