// The rollout's report file and the texts its rows show.

#include "core/common/error.h"
#include "core/firmware/rollout_report.h"
#include "core/firmware/rollout_table_model.h"
#include "core/snmp/mib.h"
#include "support/small_file_system.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A fixed start two hours east of UTC (7200 s); the report prints its times with "+02:00", and the
// report path and the history use the local clock time 10:15:02.
const QDateTime kStart(QDate(2024, 5, 6), QTime(10, 15, 2), Qt::OffsetFromUTC, 7200);

// Builds two devices for the report. The first is a verified canary with a full state history; its
// name holds a comma, so the report must quote it. The second is skipped; its name starts with "="
// and holds quotes.
std::vector<TRolloutDevice> TwoDevices() {
    TRolloutDevice verified;
    verified.Host = QStringLiteral("127.0.1.1");
    verified.Name = QStringLiteral("lobby, east");
    verified.ProductType = ptLX310;
    verified.Wave = TRolloutDevice::kCanaryWave;
    verified.Tries = 1;
    verified.VersionBefore = QStringLiteral("2.4.1");
    verified.VersionAfter = QStringLiteral("3.0.0");
    verified.Bytes = 262366;
    // StartedAt and EndedAt are milliseconds; 12300 - 0 gives the "12.3" in the seconds column.
    verified.StartedAt = 0;
    verified.EndedAt = 12300;
    verified.Started = kStart;
    verified.Ended = kStart.addMSecs(12300);
    // Each EnterState call adds one entry to the history column, which shows the time only to the
    // second: kStart plus 1 s is 10:15:03, and plus 12300 ms is 10:15:14, with the 300 ms dropped.
    EnterState(verified, TRolloutState::Canary, kStart);
    EnterState(verified, TRolloutState::Sending, kStart.addSecs(1));
    EnterState(verified, TRolloutState::Verified, kStart.addMSecs(12300));
    TRolloutDevice skipped;
    skipped.Host = QStringLiteral("127.0.1.2");
    skipped.Name = QStringLiteral("=HYPERLINK(\"x\")");
    // State is set directly, not through EnterState, so this row's history, times and versions are
    // empty, and Tries and Bytes show their default 0.
    skipped.State = TRolloutState::Skipped;
    skipped.Text = QStringLiteral("wrong model (0x21; the image is for 0x11)");
    return {verified, skipped};
}

} // namespace

TEST(RolloutReport, OneLinePerDeviceWithItsStatesAndTimes) {
    // Every row, the last included, ends in CR LF, so splitting on it leaves one empty piece at
    // the end.
    const QStringList lines =
        QString::fromUtf8(RolloutReportText(TwoDevices())).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4); // header, two devices, the empty rest after the last CR LF
    // The header has fourteen columns; each row below must keep this order.
    EXPECT_EQ(lines[0].toStdString(),
              "address,name,product type,wave,state,text,tries,version before,version "
              "after,started,ended,seconds,bytes,history");
    // ptLX310 shows as "LX310/320" and kCanaryWave as "canary". The text column is empty because
    // the verified device has no Text.
    EXPECT_EQ(lines[1].toStdString(),
              "127.0.1.1,\"lobby, east\",LX310/320,canary,verified,,1,2.4.1,3.0.0,"
              "2024-05-06T10:15:02+02:00,2024-05-06T10:15:14+02:00,12.3,262366,"
              "10:15:02 canary; 10:15:03 sending; 10:15:14 verified");
    // A name that a spreadsheet would run is kept as text.
    EXPECT_EQ(lines[2].toStdString(),
              "127.0.1.2,\"'=HYPERLINK(\"\"x\"\")\",,,skipped,wrong model (0x21; the "
              "image is for 0x11),0,,,,,,0,");
    // The empty piece proves that the last row is closed by CR LF as well.
    EXPECT_EQ(lines[3].toStdString(), "");
}

// RolloutStateText starts from the state's word. Failed, Offline and Skipped add ": " and the
// device's Text. OfflineRetry ignores Text and shows its retry time instead.
TEST(RolloutReport, TheStateTextsTheTableShows) {
    TRolloutDevice d;
    d.Host = QStringLiteral("127.0.1.1");
    struct TCase {
        TRolloutState State;
        QString Text;
        QString Shown;
    };
    const TCase cases[] = {
        {TRolloutState::Waiting, {}, "waiting"},
        {TRolloutState::Canary, {}, "canary"},
        {TRolloutState::Sending, {}, "sending 45 %"},
        {TRolloutState::Restarting, {}, "restarting"},
        {TRolloutState::Verified, {}, "verified"},
        {TRolloutState::Failed, "not verified: no answer within 60 s",
         "failed: not verified: no answer within 60 s"},
        {TRolloutState::OfflineRetry, "no answer", "offline: will retry at 10:20"},
        {TRolloutState::Offline, "no answer in 3 tries", "offline: no answer in 3 tries"},
        {TRolloutState::Skipped, "wrong model (0x21; the image is for 0x11)",
         "skipped: wrong model (0x21; the image is for 0x11)"},
        {TRolloutState::Cancelled, {}, "cancelled"},
        {TRolloutState::NotStarted, {}, "not started"},
    };
    // Sent progress is Bytes over Total: 455 of 1000 is 45.5 %, shown as "45 %", so the fraction
    // is dropped rather than rounded up.
    d.Total = 1000;
    d.Bytes = 455;
    // kStart plus 300 s is 10:20:02, which the retry text shows as hours and minutes only,
    // "10:20".
    d.RetryTime = kStart.addSecs(300);
    for (const TCase& c : cases) {
        d.State = c.State;
        d.Text = c.Text;
        EXPECT_EQ(RolloutStateText(d), c.Shown);
    }
    // Devices is set by hand. Add counts one device unless given a number. OfflineRetry is counted
    // as "offline" and Sending as "in progress", and 3 + 1 + 2 + 6 make up the 12.
    TRolloutCounts counts;
    counts.Devices = 12;
    counts.Add(TRolloutState::Verified, 3);
    counts.Add(TRolloutState::OfflineRetry);
    counts.Add(TRolloutState::Sending, 2);
    counts.Add(TRolloutState::Waiting, 6);
    EXPECT_EQ(counts.Text(), "12 devices: 3 verified, 1 offline, 2 in progress, 6 waiting");
}

// The report goes in the image's folder. The image's suffix is replaced by "-rollout-" and the
// start as yyyyMMdd-hhmmss in kStart's own offset, then ".csv".
TEST(RolloutReport, BesideTheImageUnderItsNameAndTime) {
    EXPECT_EQ(RolloutReportPath(QStringLiteral("/srv/images/ap_v300.dwn"), kStart),
              "/srv/images/ap_v300-rollout-20240506-101502.csv");
}

// A full disk: the write says so and an older report of that name stays whole.
TEST(RolloutReport, AReportThatCannotBeWrittenSaysSoAndLeavesTheOldFile) {
    // Runs once for each way SmallFileSystem can make a small disk; the scoped trace names the way
    // in any failure.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("report.csv"));
        std::vector<TRolloutDevice> devices = TwoDevices();
        // This first write must succeed; its bytes are the old report that the failing write must
        // leave alone.
        WriteRolloutReport(path, devices);
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        const QByteArray before = old.readAll();
        old.close();
        // Fills the disk so the second write cannot finish.
        ASSERT_TRUE(disk.Fill());
        // Changes a field so that a completed write would differ from the old bytes, and so a
        // partial overwrite would show.
        devices[0].Text = QStringLiteral("changed");
        try {
            WriteRolloutReport(path, devices);
            ADD_FAILURE() << "the write did not fail";
        } catch (const EError& e) {
            // The message names the path and gives the reason after the colon.
            EXPECT_TRUE(e.Message().startsWith("The report " + path + " could not be written: "))
                << e.Message().toStdString();
        }
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The old report must still be there byte for byte after the failed write.
        EXPECT_EQ(old.readAll(), before);
    }
}

TEST(RolloutTable, ABatchOfChangesIsOneDataChangedAndTheCountsFollow) {
    TRolloutTableModel model;
    std::vector<TRolloutDevice> devices(1000);
    for (size_t i = 0; i < devices.size(); ++i)
        devices[i].Host = QStringLiteral("127.0.%1.%2").arg(i / 250 + 1).arg(i % 250 + 1);
    model.SetDevices(devices);
    EXPECT_EQ(model.rowCount(), 1000);
    // New devices start in Waiting, so all 1000 are counted as waiting.
    EXPECT_EQ(model.Counts().Text(), "1000 devices: 1000 waiting");
    int batches = 0;
    // Apply must send one dataChanged, from the first changed row (3) to the last (900), across
    // every column. The unchanged rows between them are included in it.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
                     [&](const QModelIndex& from, const QModelIndex& to) {
                         ++batches;
                         EXPECT_EQ(from.row(), 3);
                         EXPECT_EQ(to.row(), 900);
                         EXPECT_EQ(to.column(), TRolloutTableModel::colCount - 1);
                     });
    // Changes are keyed by row; each device is copied from the list before it is changed.
    std::map<int, TRolloutDevice> changed;
    for (int i : {3, 400, 900}) {
        TRolloutDevice d = devices[static_cast<size_t>(i)];
        // Row 900 fails and rows 3 and 400 are verified, so the counts become 2 verified, 1 failed
        // and 997 still waiting.
        EnterState(d, i == 900 ? TRolloutState::Failed : TRolloutState::Verified, kStart);
        d.Text = QStringLiteral("transfer: no flash");
        d.VersionAfter = QStringLiteral("3.0.0");
        changed[i] = d;
    }
    model.Apply(changed);
    EXPECT_EQ(batches, 1);
    EXPECT_EQ(model.Counts().Text(), "1000 devices: 2 verified, 1 failed, 997 waiting");
    // The state column uses the same text as RolloutStateText: "failed: " and the device's Text.
    EXPECT_EQ(model.index(900, TRolloutTableModel::colState).data().toString(),
              "failed: transfer: no flash");
    // The after column shows VersionAfter.
    EXPECT_EQ(model.index(400, TRolloutTableModel::colAfter).data().toString(), "3.0.0");
}
