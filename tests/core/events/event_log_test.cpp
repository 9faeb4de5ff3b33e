// The event log: a round trip of every kind of line, a torn last line, unreadable lines
// reported with their numbers, the newest events kept, rotation by size, a full disk.

#include "events_test_support.h"

#include "core/common/error.h"
#include "core/events/event_csv.h"
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace EventsTest;

namespace {

// Time and LastTime are both 1700000000000 plus the id, so id 7 reads back as 1700000000007. The
// name holds a double quote and a tab and Muted is set, so a round trip must escape those
// characters and carry the flag.
TEventRecord Record(quint64 id, const QString& text = QStringLiteral("text")) {
    TEventRecord record;
    record.Id = id;
    record.Time = record.LastTime = 1700000000000 + qint64(id);
    record.Severity = TEventSeverity::Critical;
    record.Kind = TEventKind::Offline;
    record.Host = QStringLiteral("10.0.0.1");
    record.Name = QStringLiteral("AP \"lobby\"\t1");
    record.ProductType = 5;
    record.Text = text;
    record.Muted = true;
    return record;
}

// Returns the whole file, or an empty array when it cannot be opened, so a missing file compares
// equal to empty content.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Replaces the file's content with exactly these bytes; the tests use it to plant hand-made lines,
// including a last line with no newline.
void Write(const QString& path, const QByteArray& data) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A tmpfs of `kb` KiB mounted for the test's lifetime, when the system lets us mount.
struct TSmallDisk {
    // Declared first, so the folder exists before mount runs in the constructor body, and, as
    // members are destroyed after the destructor body, it outlives the umount.
    QTemporaryDir dir;
    bool mounted = false;
    explicit TSmallDisk(int kb) {
        // Mounting needs privileges; mounted is true only when mount exits with status 0, and the
        // full-disk case is skipped otherwise.
        mounted = QProcess::execute("mount", {"-t", "tmpfs", "-o", QString("size=%1k").arg(kb),
                                              "tmpfs", dir.path()}) == 0;
    }
    ~TSmallDisk() {
        // Only a mount that succeeded is undone.
        if (mounted)
            QProcess::execute("umount", {dir.path()});
    }
};

} // namespace

TEST(EventLog, EveryLineIsOneJsonObjectThatJqCanRead) {
    QTemporaryDir dir;
    // The sub folder does not exist yet, so the first append has to create it for this assertion
    // to hold.
    TEventLog log(dir.filePath("sub/events.jsonl"));
    ASSERT_TRUE(log.AppendEvent(Record(7, "line\nbreak")));
    ASSERT_TRUE(log.AppendCount(7, 12, 1700000009999));
    ASSERT_TRUE(log.AppendAck({7}, 1700000010000));
    // Splitting on the newline gives one piece per record plus an empty piece after the final
    // newline, which proves each record ends its own line and the line break inside the text
    // stayed escaped.
    const QList<QByteArray> lines = ReadAll(log.Path()).split('\n');
    ASSERT_EQ(lines.size(), 4); // three lines and the end
    EXPECT_TRUE(lines[3].isEmpty());
    const QJsonObject event = QJsonDocument::fromJson(lines[0]).object();
    EXPECT_EQ(event.value("record").toString(), "event");
    EXPECT_EQ(event.value("time").toString(), "2023-11-14T22:13:20.007Z");
    EXPECT_EQ(event.value("severity").toString(), "critical");
    EXPECT_EQ(event.value("kind").toString(), "offline");
    EXPECT_EQ(event.value("name").toString(), "AP \"lobby\"\t1");
    EXPECT_EQ(event.value("text").toString(), "line\nbreak");
    // Key order is checked as raw text: record first, then id, so a line can be recognised by its
    // start.
    EXPECT_TRUE(lines[0].startsWith(R"({"record":"event","id":7,"time":)"));
    EXPECT_EQ(lines[1],
              R"({"record":"count","id":7,"count":12,"last":"2023-11-14T22:13:29.999Z"})");
    EXPECT_EQ(lines[2], R"({"record":"ack","time":"2023-11-14T22:13:30.000Z","ids":[7]})");

    // Load folds the count record into the event (Count and LastTime) and the ack record into
    // Acknowledged; 10 is the most events returned, and the second argument is the time against
    // which mutes are judged, as the mute test shows.
    const TEventLogContents contents = log.Load(10, 0);
    ASSERT_EQ(contents.Events.size(), 1u);
    const TEventRecord& back = contents.Events[0];
    EXPECT_EQ(back.Id, 7u);
    EXPECT_EQ(back.Time, 1700000000007);
    EXPECT_EQ(back.LastTime, 1700000009999);
    EXPECT_EQ(back.Count, 12);
    EXPECT_TRUE(back.Acknowledged);
    EXPECT_TRUE(back.Muted);
    EXPECT_EQ(back.ProductType, 5);
    EXPECT_EQ(back.Name, "AP \"lobby\"\t1");
    EXPECT_EQ(back.Text, "line\nbreak");
    EXPECT_EQ(contents.LastId, 7u);
}

TEST(EventLog, UnreadableLinesAreReportedWithTheirNumbersAndSkipped) {
    QTemporaryDir dir;
    const QString path = dir.filePath("events.jsonl");
    TEventLog writer(path);
    ASSERT_TRUE(writer.AppendEvent(Record(1)));
    ASSERT_TRUE(writer.AppendEvent(Record(2)));
    QByteArray data = ReadAll(path);
    data += "not json at all\n"; // line 3
    data += "\n";                // 4: blank, ignored
    data += R"({"record":"event","id":3,"time":"yesterday","severity":"warning","kind":"offline"})"
            "\n"; // 5
    // An ack with no time is not reported and still acknowledges event 1, as the checks below
    // show.
    data += R"({"record":"ack","ids":[1]})"
            "\n"; // 6
    data += R"({"record":"frobnicate"})"
            "\n"; // 7
    data += R"([1,2,3])"
            "\n";                                                                            // 8
    data += QByteArray(ReadAll(path).split('\n')[0]).replace("\"id\":1", "\"id\":4") + "\n"; // 9
    // No newline follows, so this fragment is the torn last line.
    data += R"({"record":"event","id":5,"time":"2023-11-14T22:13:20.007Z","sev)"; // 10: torn
    Write(path, data);

    const TEventLogContents contents = TEventLog(path).Load(100, 0);
    ASSERT_EQ(contents.Problems.size(), 5) << contents.Problems.join('\n').toStdString();
    EXPECT_TRUE(contents.Problems[0].startsWith("events.jsonl line 3: not JSON"));
    EXPECT_EQ(contents.Problems[1], "events.jsonl line 5: \"time\" is not an ISO-8601 time");
    EXPECT_EQ(contents.Problems[2], "events.jsonl line 7: unknown record \"frobnicate\"");
    EXPECT_EQ(contents.Problems[3], "events.jsonl line 8: not a JSON object");
    EXPECT_TRUE(contents.Problems[4].startsWith("events.jsonl line 10: incomplete last line"));
    // Nothing else is lost: 1, 2 and 4, with 1 acknowledged.
    ASSERT_EQ(contents.Events.size(), 3u);
    EXPECT_EQ(contents.Events[0].Id, 1u);
    EXPECT_TRUE(contents.Events[0].Acknowledged);
    EXPECT_EQ(contents.Events[2].Id, 4u);

    // The next line after a torn one starts on a line of its own.
    TEventLog appender(path);
    // Appending after a torn fragment must first end that fragment, or the new event would be
    // glued onto it and lost.
    ASSERT_TRUE(appender.AppendEvent(Record(6)));
    const TEventLogContents after = TEventLog(path).Load(100, 0);
    EXPECT_EQ(after.Events.size(), 4u);
    EXPECT_EQ(after.Events.back().Id, 6u);
    EXPECT_EQ(after.Problems.size(), 5); // the torn line is now an ended, unreadable one
}

TEST(EventLog, KeepsTheNewestEventsAcrossRotatedFiles) {
    QTemporaryDir dir;
    TEventLog log(dir.filePath("events.jsonl"));
    // Files of at most 2000 bytes and two rotated files kept beside the current one; forty events
    // overflow that, so rotation must happen and the oldest rotated file is dropped, which is why
    // a third never exists.
    log.SetMaxBytes(2000);
    log.SetKeepFiles(2);
    for (quint64 id = 1; id <= 40; ++id)
        ASSERT_TRUE(log.AppendEvent(Record(id))) << log.LastError().toStdString();
    // One record in the current file acknowledges every id up to 35, including events that already
    // sit in rotated files, as the Load(1000, 0) check shows.
    ASSERT_TRUE(log.AppendAckThrough(35, 1700000100000));
    EXPECT_GT(log.Rotations(), 2);
    EXPECT_TRUE(QFile::exists(dir.filePath("events.jsonl.1")));
    EXPECT_TRUE(QFile::exists(dir.filePath("events.jsonl.2")));
    EXPECT_FALSE(QFile::exists(dir.filePath("events.jsonl.3")));
    // No file, current or rotated, may exceed the limit, so rotation happens before a line would
    // push a file past 2000 bytes.
    for (const QString& name : QDir(dir.path()).entryList(QDir::Files))
        EXPECT_LE(QFileInfo(dir.filePath(name)).size(), 2000) << name.toStdString();

    // Asking for five returns the newest five, 36 to 40, across file boundaries.
    const TEventLogContents contents = log.Load(5, 0);
    ASSERT_EQ(contents.Events.size(), 5u);
    EXPECT_EQ(contents.Events.front().Id, 36u);
    EXPECT_EQ(contents.Events.back().Id, 40u);
    EXPECT_FALSE(contents.Events.front().Acknowledged); // 36 > 35
    EXPECT_EQ(contents.LastId, 40u);
    // The oldest surviving event is at or below 35, so it is acknowledged; no problems means
    // rotation never split a line between files.
    const TEventLogContents all = log.Load(1000, 0);
    EXPECT_TRUE(all.Events.front().Acknowledged);
    EXPECT_TRUE(all.Problems.isEmpty());
}

TEST(EventLog, MutesComeBackWhileTheyRun) {
    QTemporaryDir dir;
    TEventLog log(dir.filePath("events.jsonl"));
    // Arguments are host, until and the time the mute was set; a later mute of the same host
    // replaces the earlier one.
    ASSERT_TRUE(log.AppendMute("10.0.0.1", 2000, 1000));
    ASSERT_TRUE(log.AppendMute("10.0.0.2", 5000, 1000));
    ASSERT_TRUE(log.AppendMute("10.0.0.3", 9000, 1000));
    // Until equal to the time it was set ends the third host's mute at once, overriding its
    // earlier 9000.
    ASSERT_TRUE(log.AppendMute("10.0.0.3", 1500, 1500)); // lifted
    // At time 3000 the first mute, until 2000, has run out and the third was lifted, so only the
    // one until 5000 remains.
    const TEventLogContents contents = log.Load(10, 3000);
    ASSERT_EQ(contents.Mutes.size(), 1);
    EXPECT_EQ(contents.Mutes[0].Host, "10.0.0.2");
    EXPECT_EQ(contents.Mutes[0].Until, 5000);
}

TEST(EventLog, AFailedWriteIsNeverSuccess) {
    QTemporaryDir dir;
    // A folder that cannot be made: a file stands where it would be.
    Write(dir.filePath("blocked"), "x");
    // A plain file already holds the folder's name, so creating the folder fails and the append
    // must return false with a reason.
    TEventLog blocked(dir.filePath("blocked/events.jsonl"));
    EXPECT_FALSE(blocked.AppendEvent(Record(1)));
    EXPECT_FALSE(blocked.LastError().isEmpty());

    TSmallDisk disk(64);
    if (!disk.mounted)
        GTEST_SKIP() << "no tmpfs could be mounted for the full-disk case";
    TEventLog log(disk.dir.filePath("events.jsonl"));
    // A 1 GiB limit keeps rotation out of the way, so the 64 KiB disk fills before any file is
    // rotated.
    log.SetMaxBytes(1 << 30);
    int written = 0;
    const QString text(400, QLatin1Char('x'));
    // Each line carries 400 characters of text, so 10000 lines can never fit in 64 KiB; the loop
    // stops at the first failed append and written counts only the successes.
    while (written < 10000 && log.AppendEvent(Record(quint64(written + 1), text)))
        ++written;
    ASSERT_LT(written, 10000);
    EXPECT_FALSE(log.LastError().isEmpty());
    // What was written reads back whole; the torn rest is one reported line at most.
    const TEventLogContents contents = log.Load(100000, 0);
    // Every append that returned true reads back; a line cut short by the full disk may show as
    // one problem.
    EXPECT_EQ(int(contents.Events.size()), written);
    EXPECT_LE(contents.Problems.size(), 1);
}

TEST(EventCsv, AnExportOntoAFullDiskFailsAndLeavesTheOldFileWhole) {
    std::vector<TEventRecord> records;
    for (quint64 id = 1; id <= 20; ++id)
        records.push_back(Record(id, QString(200, QLatin1Char('x'))));
    // Each mode of the small file system is tried in turn, and the scoped trace names the mode
    // when a check fails.
    for (const auto mode : TestSupport::SmallFileSystem::Modes()) {
        TestSupport::SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("events.csv"));
        // A short file is in place before the disk is filled, so the failing export must leave it
        // as it was.
        const QByteArray old = "time,severity\r\n";
        Write(path, old);
        ASSERT_TRUE(disk.Fill());
        EXPECT_THROW(WriteEventsCsv(path, records), EError);
        disk.Release();
        EXPECT_EQ(ReadAll(path), old);
        // With room again, the same export is whole.
        WriteEventsCsv(path, records);
        EXPECT_EQ(ReadAll(path), EventsCsv(records));
    }
}
