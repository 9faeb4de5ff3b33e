// The upgrade run off the owner's thread (TBackgroundUpgrade) against the simulator: jobs
// return at once, reports arrive on the owner's thread in the run's order with the transfer's
// progress folded, Cancel stops the run under way, and an object destroyed mid-run ends it.

#include "core/firmware/background_upgrade.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/traps_test_support.h"
#include "support/devsim_process.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>

using TestSupport::DevsimProcess;
using TrapTests::App;
using TrapTests::WaitUntil;

namespace {

// The payload comes from a generator seeded with its size, so equal sizes give equal images. Model
// 0x11 matches what the simulated devices report, and "2.9.0" is the version the verify step logs.
QByteArray Image(int payload) {
    QRandomGenerator random(static_cast<quint32>(payload));
    QByteArray bytes(payload, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return BuildFirmwareImage(bytes, 0x11, QStringLiteral("2.9.0"), TFirmwareHeaderKey::Default());
}

class BackgroundUpgrade : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        TOidManager::InitPseudoTypes();
        // "1:2" gives two devices of product type 1. The TFTP port passed as 0 is read back
        // through TftpPort() below.
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:2"),
                                 QStringLiteral("--tftp-port"), QStringLiteral("0"),
                                 QStringLiteral("--reset-silence"), QStringLiteral("200")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        SetSnmpOptions(options);
    }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }

    // Hosts are joined by tab, a separator SplitHosts accepts. Each test declares its run before
    // the task that takes it by reference, so the task is destroyed first.
    std::unique_ptr<TFirmwareUpgrade> Run(const QStringList& hosts) {
        TDeviceInfo info;
        info.Address = hosts.front();
        info.ProductType = 1;
        auto run = std::make_unique<TFirmwareUpgrade>(hosts.join(u'\t'), info);
        run->RetransmitInterval = 100;
        run->ReceiveTimeout = 2000;
        return run;
    }

    // Every call writes the same path, and Truncate replaces an earlier image. The QFile closes
    // when it goes out of scope on return.
    QString WriteImage(const QByteArray& image) {
        const QString path = m_dir.filePath(QStringLiteral("ap.dwn"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(image);
        return path;
    }

    // Asks the simulator for a device's firmware record and returns what follows " key=". For
    // "refused" it returns the whole rest, since that reason holds spaces; for other keys only the
    // text up to the next space.
    QString Firmware(int device, const QString& key) {
        const QString reply = m_sim.Command(QStringLiteral("firmware %1").arg(Host(device)));
        const QString prefix = u' ' + key + u'=';
        const qsizetype at = reply.indexOf(prefix);
        const QString rest = reply.mid(at + prefix.size());
        return key == QLatin1String("refused") ? rest : rest.section(u' ', 0, 0);
    }

    DevsimProcess m_sim;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(BackgroundUpgrade, ReportsArriveOnTheOwnersThreadInTheRunsOrder) {
    auto run = Run({Host(0), Host(1)});
    run->Verify = true;
    run->VerifyTimeout = 5000;
    run->VerifyInterval = 50;
    TBackgroundUpgrade task(*run);
    // Each handler that sets `elsewhere` compares its thread with this one. Any report delivered
    // on another thread fails the check after the run.
    QThread* const owner = QThread::currentThread();
    bool elsewhere = false;
    QStringList events;
    qint64 lastWork = 0;
    int works = 0;
    QObject::connect(&task, &TBackgroundUpgrade::ModelRead, [&](const QString& error) {
        elsewhere |= QThread::currentThread() != owner;
        events << "model:" + error;
    });
    QObject::connect(&task, &TBackgroundUpgrade::Log, [&](const QString& line) {
        elsewhere |= QThread::currentThread() != owner;
        events << line;
    });
    QObject::connect(&task, &TBackgroundUpgrade::WorkBegin, [&](const QString& host, qint64) {
        events << "begin " + host;
        lastWork = 0;
    });
    // Progress must rise strictly within one host. WorkBegin resets lastWork for the next host.
    QObject::connect(&task, &TBackgroundUpgrade::Work, [&](const QString&, qint64 count) {
        EXPECT_GT(count, lastWork);
        lastWork = count;
        ++works;
    });
    QObject::connect(&task, &TBackgroundUpgrade::HostDone,
                     [&](const THostUpgradeResult& r) { events << "done " + r.Host; });
    QObject::connect(&task, &TBackgroundUpgrade::Message,
                     [&](TUpgradeMessageKind, const QString& text) { events << "box:" + text; });
    bool finished = false;
    QObject::connect(&task, &TBackgroundUpgrade::Finished, [&](const TUpgradeResult& result) {
        elsewhere |= QThread::currentThread() != owner;
        EXPECT_EQ(result.Outcome, TUpgradeOutcome::Complete) << result.Message.toStdString();
        EXPECT_FALSE(task.Busy());
        finished = true;
    });

    // ReadDeviceModel returns at once with the task busy. A second job is refused while busy, even
    // one whose file does not exist.
    ASSERT_TRUE(task.ReadDeviceModel());
    EXPECT_TRUE(task.Busy());
    EXPECT_FALSE(task.RunUpgrade(QStringLiteral("/nonexistent"))); // one job at a time
    ASSERT_TRUE(WaitUntil([&] { return !task.Busy(); }, 10000));
    EXPECT_EQ(events, QStringList{"model:"});
    EXPECT_EQ(run->ModelCode(), std::optional<uint8_t>(0x11));

    events.clear();
    const QByteArray image = Image(60000);
    ASSERT_TRUE(task.RunUpgrade(WriteImage(image)));
    // Busy at return and no events yet show that the run proceeds off this thread and its reports
    // arrive later, queued.
    EXPECT_TRUE(task.Busy()); // the job returned before any device was contacted
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return finished; }, 30000));
    EXPECT_FALSE(elsewhere);
    // The last progress count is the whole image: the 60000-byte payload plus the header.
    EXPECT_EQ(lastWork, image.size());
    // At most one Work report per 512-byte block. For example, 60222 / 512 = 117, so at most 118
    // reports.
    EXPECT_LE(works, image.size() / 512 + 1);
    const QString waiting =
        QStringLiteral(": waiting up to 5 s for the device to answer after its restart ...");
    EXPECT_EQ(events,
              (QStringList{"Upgrade " + Host(0) + " Start ...", "begin " + Host(0),
                           "Upgrade " + Host(0) + waiting,
                           "Upgrade " + Host(0) + " verified: S/W Version 2.4.1 -> 2.9.0",
                           "done " + Host(0), "Upgrade " + Host(1) + " Start ...",
                           "begin " + Host(1), "Upgrade " + Host(1) + waiting,
                           "Upgrade " + Host(1) + " verified: S/W Version 2.4.1 -> 2.9.0",
                           "done " + Host(1), "Upgrade complete.", "box:Upgrade complete."}));
}

TEST_F(BackgroundUpgrade, AModelThatCannotBeReadComesBackAsItsMessage) {
    // A silenced device lets the model read time out, and the timeout text comes back as
    // ModelRead's argument.
    ASSERT_EQ(m_sim.Command("silent " + Host(0)), "ok");
    auto run = Run({Host(0)});
    TBackgroundUpgrade task(*run);
    QString error;
    QObject::connect(&task, &TBackgroundUpgrade::ModelRead, [&](const QString& e) { error = e; });
    ASSERT_TRUE(task.ReadDeviceModel());
    ASSERT_TRUE(WaitUntil([&] { return !task.Busy(); }, 10000));
    EXPECT_EQ(error, "Time Out! No Response from Agent...");
}

// Cancel during the first transfer: that device gets ERROR 0 and is logged cancelled, the
// second is not tried; a second run of the same task then goes through.
TEST_F(BackgroundUpgrade, CancelStopsTheRunUnderWayAndTheNextRunGoes) {
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " drop-ack"), "ok");
    auto run = Run({Host(0), Host(1)});
    TBackgroundUpgrade task(*run);
    QStringList log;
    QObject::connect(&task, &TBackgroundUpgrade::Log, [&](const QString& line) { log << line; });
    // Cancels on the first progress report above zero, which is during the first host's transfer.
    QObject::connect(&task, &TBackgroundUpgrade::Work, [&](const QString&, qint64 count) {
        if (count > 0)
            task.Cancel();
    });
    std::optional<TUpgradeResult> result;
    QObject::connect(&task, &TBackgroundUpgrade::Finished,
                     [&](const TUpgradeResult& r) { result = r; });
    const QString path = WriteImage(Image(200000));
    ASSERT_TRUE(task.RunUpgrade(path));
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(result->Outcome, TUpgradeOutcome::Aborted);
    EXPECT_EQ(
        log, (QStringList{"Upgrade " + Host(0) + " Start ...", "Upgrade " + Host(0) + " cancelled.",
                          "Upgrade cancelled.", "Upgrade " + Host(1) + " not tried."}));
    // The simulator's record can lag behind Finished, so it is polled for up to 3 s.
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Firmware(0, QStringLiteral("refused")) ==
                   "the client ended the transfer: Transfer aborted";
        },
        3000));
    // The second device was never upgraded.
    EXPECT_EQ(Firmware(1, QStringLiteral("upgrades")), "0");

    // Not under way: Cancel does nothing, and the next run is not cancelled by it.
    task.Cancel();
    result.reset();
    // Removes the cancelling handler, which would otherwise stop the second run too.
    QObject::disconnect(&task, &TBackgroundUpgrade::Work, nullptr, nullptr);
    ASSERT_TRUE(task.RunUpgrade(path));
    ASSERT_TRUE(WaitUntil([&] { return result.has_value(); }, 30000));
    EXPECT_EQ(result->Outcome, TUpgradeOutcome::Complete) << result->Message.toStdString();
}

// Destroyed while a transfer runs: the run ends (ERROR 0 to the device) and nothing is
// delivered afterwards.
TEST_F(BackgroundUpgrade, DestroyedDuringARunEndsIt) {
    ASSERT_EQ(m_sim.Command("tftp " + Host(0) + " drop-ack"), "ok");
    auto run = Run({Host(0)});
    // Held on the heap so it can be destroyed mid-run while the run it refers to lives on.
    auto task = std::make_unique<TBackgroundUpgrade>(*run);
    bool started = false;
    QObject::connect(task.get(), &TBackgroundUpgrade::WorkBegin,
                     [&](const QString&, qint64) { started = true; });
    ASSERT_TRUE(task->RunUpgrade(WriteImage(Image(200000))));
    ASSERT_TRUE(WaitUntil([&] { return started; }, 10000));
    // Destroying the task ends its run and clears the run's callbacks, so nothing reaches the
    // destroyed task.
    task.reset();
    EXPECT_FALSE(run->OnLog); // the run's callbacks are no longer the task's
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Firmware(0, QStringLiteral("refused")) ==
                   "the client ended the transfer: Transfer aborted";
        },
        3000));
    // The cancelled transfer left the device's upgrade count at zero.
    EXPECT_EQ(Firmware(0, QStringLiteral("upgrades")), "0");
}
