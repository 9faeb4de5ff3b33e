// The trap log file and the table model of the trap view.

#include "core/common/error.h"
#include "core/traps/trap_log.h"
#include "core/traps/trap_log_model.h"
#include "support/small_file_system.h"
#include "traps_test_support.h"

#include <QAbstractItemModelTester>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QByteArray FileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QStringList Column(const TTrapLogModel& model, int column) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

class TrapLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        TrapTests::App();
        ASSERT_TRUE(m_dir.isValid());
        m_path = m_dir.filePath("traplog.txt");
    }
    QTemporaryDir m_dir;
    QString m_path;
};

} // namespace

TEST_F(TrapLogFile, LoadAcceptsLfAndCrLfAndAMissingFile) {
    struct Case {
        QByteArray bytes;
        QStringList lines;
    };
    const std::vector<Case> cases = {
        {"a\tb\tc\nd\te\tf\n", {"a\tb\tc", "d\te\tf"}},
        {"a\tb\tc\r\nd\te\tf\r\n", {"a\tb\tc", "d\te\tf"}},
        {"one\r\ntwo", {"one", "two"}},
        {"\n\nx\n", {"", "", "x"}},
        {"", {}},
        {"caf\xc3\xa9\n", {QString::fromUtf8("caf\xc3\xa9")}},
    };
    for (const Case& c : cases) {
        WriteBytes(m_path, c.bytes);
        TTrapLog log(m_path);
        log.Load();
        EXPECT_EQ(log.Lines(), c.lines) << c.bytes.toStdString();
    }
    TTrapLog missing(m_dir.filePath("none.txt"));
    missing.Load();
    EXPECT_EQ(missing.Count(), 0);
    EXPECT_FALSE(QFile::exists(missing.FileName())); // created only by a save or a trap
}

TEST_F(TrapLogFile, AnAppendedTrapIsOneMoreLineWhateverTheFileEndedWith) {
    struct Case {
        const char* bytes;
        QStringList lines;
    };
    for (const Case& c : {Case{"", {}}, Case{"a\n", {"a"}}, Case{"a\r\n", {"a"}}, Case{"a", {"a"}},
                          Case{"a\r", {"a\r"}}, Case{"a\r\r", {"a\r\r"}}}) {
        WriteBytes(m_path, c.bytes);
        TTrapLog log(m_path);
        log.Load();
        ASSERT_EQ(log.Lines(), c.lines) << c.bytes;
        ASSERT_TRUE(log.Append("t1")) << log.LastError().toStdString();
        TTrapLog reread(m_path);
        reread.Load();
        EXPECT_EQ(reread.Lines(), c.lines + QStringList{"t1"}) << c.bytes;
    }
}

TEST_F(TrapLogFile, EveryTrapIsInTheFileAtOnceAndSaveKeepsTheFormat) {
    WriteBytes(m_path, "old\tline\tone\r\nold\tline\ttwo"); // no final line end
    {
        TTrapLog log(m_path);
        log.Load();
        ASSERT_TRUE(log.Append("t1\t127.0.0.1\tTrap 1")) << log.LastError().toStdString();
        ASSERT_TRUE(log.Append("t2\t127.0.0.1\tline\r\nbreak"));
        // Not saved: as after a crash, the file already holds every trap.
        TTrapLog reread(m_path);
        reread.Load();
        EXPECT_EQ(reread.Lines(),
                  (QStringList{"old\tline\tone", "old\tline\ttwo", "t1\t127.0.0.1\tTrap 1",
                               "t2\t127.0.0.1\tline  break"}));
        EXPECT_EQ(log.Lines(), reread.Lines());
        log.Save();
        EXPECT_EQ(
            FileBytes(m_path),
            "old\tline\tone\nold\tline\ttwo\nt1\t127.0.0.1\tTrap 1\nt2\t127.0.0.1\tline  break\n");
        // Appending after a save goes to the new file.
        ASSERT_TRUE(log.Append("t3\t127.0.0.1\tTrap 3"));
        EXPECT_TRUE(FileBytes(m_path).endsWith("break\nt3\t127.0.0.1\tTrap 3\n"));
    }
}

TEST_F(TrapLogFile, UnwritableFileKeepsTheLineAndSaysWhy) {
    TTrapLog log(m_dir.filePath("no/such/dir/traplog.txt"));
    EXPECT_FALSE(log.Append("t\ta\tTrap 1"));
    EXPECT_FALSE(log.LastError().isEmpty());
    EXPECT_EQ(log.Lines(), QStringList{"t\ta\tTrap 1"});
    EXPECT_THROW(log.Save(), EError);
    EXPECT_THROW(TTrapLog::ReadLines(m_dir.path()), EError); // a directory is no log file
}

TEST_F(TrapLogFile, ModelShowsTheLogAndTakesANewTrapAsOneInsertedRow) {
    TTrapLog log(m_path);
    TTrapLogModel model(&log);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(TTrapLogModel::colTime, Qt::Horizontal).toString(), "Time");
    EXPECT_EQ(model.headerData(TTrapLogModel::colSource, Qt::Horizontal).toString(), "Source");
    EXPECT_EQ(model.headerData(TTrapLogModel::colEvent, Qt::Horizontal).toString(), "Event");

    for (int i = 0; i < 1000; ++i)
        log.Append(QStringLiteral("t%1\t127.0.0.%2\tTrap %1").arg(i).arg(i % 7));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    log.Append("new\t127.0.0.9\tHost is initializing (cold start).");
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 1000);
    EXPECT_EQ(inserted[0][2].toInt(), 1000);
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model.rowCount(), 1001);
    EXPECT_EQ(model.index(1000, TTrapLogModel::colSource).data().toString(), "127.0.0.9");
    EXPECT_EQ(model.index(1000, TTrapLogModel::colEvent).data().toString(),
              "Host is initializing (cold start).");
}

TEST_F(TrapLogFile, FieldsOfShortAndLongLines) {
    struct Case {
        QString line;
        QString time, source, event, saved;
    };
    const std::vector<Case> cases = {
        {"only time", "only time", "", "", "only time\t\t"},
        {"a\tb", "a", "b", "", "a\tb\t"},
        {"a\tb\tc", "a", "b", "c", "a\tb\tc"},
        {"a\tb\tc\td", "a", "b", "c", "a\tb\tc"},
        {"a\tb\t", "a", "b", "", "a\tb\t"},
        {"", "", "", "", "\t\t"},
    };
    QStringList lines;
    for (const Case& c : cases)
        lines << c.line;
    TTrapLogModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.ShowTrapLines(lines);
    ASSERT_EQ(model.rowCount(), static_cast<int>(cases.size()));
    for (int row = 0; row < model.rowCount(); ++row) {
        const Case& c = cases[static_cast<size_t>(row)];
        EXPECT_EQ(model.index(row, 0).data().toString(), c.time) << row;
        EXPECT_EQ(model.index(row, 1).data().toString(), c.source) << row;
        EXPECT_EQ(model.index(row, 2).data().toString(), c.event) << row;
        EXPECT_EQ(model.RowLine(row), c.saved) << row;
        EXPECT_EQ(model.RawLine(row), c.line) << row;
    }
}

TEST_F(TrapLogFile, SortingIsByteWiseAndTheNextTrapRestoresLogOrder) {
    TTrapLog log(m_path);
    TTrapLogModel model(&log);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (const char* line : {"3\t127.0.0.2\tb", "1\t127.0.0.10\tB", "2\t127.0.0.1\ta"})
        log.Append(QString::fromLatin1(line));
    model.sort(TTrapLogModel::colSource);
    EXPECT_EQ(Column(model, TTrapLogModel::colSource),
              (QStringList{"127.0.0.1", "127.0.0.10", "127.0.0.2"}));
    model.sort(TTrapLogModel::colEvent);
    EXPECT_EQ(Column(model, TTrapLogModel::colEvent),
              (QStringList{"B", "a", "b"})); // case-sensitive
    model.sort(TTrapLogModel::colTime, Qt::DescendingOrder);
    EXPECT_EQ(Column(model, TTrapLogModel::colTime), (QStringList{"3", "2", "1"}));
    // Saving a sorted table writes the sorted order.
    const QString saved = m_dir.filePath("sorted.log");
    TTrapLog::WriteLines(saved, model.RowLines());
    EXPECT_EQ(TTrapLog::ReadLines(saved),
              (QStringList{"3\t127.0.0.2\tb", "2\t127.0.0.1\ta", "1\t127.0.0.10\tB"}));

    log.Append("4\t127.0.0.3\tc");
    EXPECT_FALSE(model.Sorted());
    EXPECT_EQ(Column(model, TTrapLogModel::colTime), (QStringList{"3", "1", "2", "4"}));
}

TEST_F(TrapLogFile, AnOpenedFileIsShownUntilTheNextTrap) {
    TTrapLog log(m_path);
    log.Append("t\t127.0.0.1\tTrap 1");
    TTrapLogModel model(&log);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    model.ShowTrapLines({"f1\ta\tx", "f2\tb\ty"});
    EXPECT_FALSE(model.ShowingLog());
    EXPECT_EQ(Column(model, 0), (QStringList{"f1", "f2"}));
    EXPECT_EQ(log.Count(), 1); // the log itself is untouched
    log.Append("t2\t127.0.0.1\tTrap 2");
    EXPECT_TRUE(model.ShowingLog());
    EXPECT_EQ(Column(model, 0), (QStringList{"t", "t2"}));
    // Saving an empty table writes an empty file.
    TTrapLogModel empty;
    const QString saved = m_dir.filePath("empty.log");
    TTrapLog::WriteLines(saved, empty.RowLines());
    EXPECT_TRUE(QFile::exists(saved));
    EXPECT_EQ(FileBytes(saved), QByteArray());
}

// A log file that exists but could not be read at start is never replaced at the end:
// replacing it would lose every trap it held.
TEST_F(TrapLogFile, ALogThatCouldNotBeReadIsNeverReplaced) {
    // A directory in the log's place cannot be read (as root, permissions would not stop it).
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("traplog.txt"));
    TTrapLog log(m_path);
    EXPECT_THROW(log.Load(), EError);
    // The obstacle goes away during the run; the end of the run must still not write.
    ASSERT_TRUE(QDir(m_dir.path()).rmdir("traplog.txt"));
    EXPECT_THROW(log.Save(), EError);
    EXPECT_FALSE(QFile::exists(m_path));
    // Once a load succeeds, saving is allowed again.
    WriteBytes(m_path, "t\ta\tTrap 1\n");
    log.Load();
    EXPECT_NO_THROW(log.Save());
    EXPECT_EQ(TTrapLog::ReadLines(m_path), QStringList{"t\ta\tTrap 1"});
}

// A full disk while traps arrive: an append that does not fit is refused and said so, the
// file keeps the old lines and every line reported as written, whole (a line the disk took
// only part of is cut off again); the log keeps every line and writes them all once there is
// room again.
TEST_F(TrapLogFile, AppendsOntoAFullDiskKeepWholeLinesAndSayWhy) {
    using TestSupport::SmallFileSystem;
    for (const SmallFileSystem::TMode mode : SmallFileSystem::Modes()) {
        SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("traplog.txt"));
        // An odd length: no line of 100 bytes ends exactly where a block does.
        const QByteArray old = "old\tline\tone\nold\tline\ttwo";
        WriteBytes(path, old);
        TTrapLog log(path);
        log.Load();
        ASSERT_TRUE(disk.Fill());

        QByteArray expected = old + '\n';
        QString refused;
        for (int i = 0; i < 200 && refused.isEmpty(); ++i) {
            const QString line = QStringLiteral("t%1\t127.0.0.1\t")
                                     .arg(i, 3, 10, QLatin1Char('0'))
                                     .leftJustified(99, u'x');
            if (log.Append(line))
                expected += line.toUtf8() + '\n';
            else
                refused = line;
        }
        ASSERT_FALSE(refused.isEmpty()) << "the full disk took every line";
        EXPECT_TRUE(log.LastError().contains(path)) << log.LastError().toStdString();
        EXPECT_EQ(log.Lines().last(), refused); // kept in memory
        disk.Release();
        if (expected == old + '\n')
            expected = old; // no line went in: the missing line end was not added either
        EXPECT_EQ(FileBytes(path), expected);

        // Room again: the next trap is appended, and the log as a whole is written at the end.
        ASSERT_TRUE(log.Append(QStringLiteral("next\t127.0.0.1\tTrap")));
        if (expected == old)
            expected += '\n';
        EXPECT_EQ(FileBytes(path), expected + "next\t127.0.0.1\tTrap\n");
        log.Save();
        EXPECT_EQ(TTrapLog::ReadLines(path), log.Lines());
    }
}

// Save As onto a full disk: refused with the reason, the old file whole, no temporary file.
TEST_F(TrapLogFile, SavingOntoAFullDiskFailsAndKeepsTheOldFile) {
    using TestSupport::SmallFileSystem;
    for (const SmallFileSystem::TMode mode : SmallFileSystem::Modes()) {
        SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("saved.log"));
        TTrapLog::WriteLines(path, {QStringLiteral("old\t127.0.0.1\tTrap")});
        QStringList lines;
        for (int i = 0; i < 100; ++i)
            lines << QStringLiteral("t%1\t127.0.0.1\tCold Start").arg(i);
        ASSERT_TRUE(disk.Fill());
        EXPECT_THROW(TTrapLog::WriteLines(path, lines), EError);
        disk.Release();
        EXPECT_EQ(FileBytes(path), QByteArray("old\t127.0.0.1\tTrap\n"));
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden),
                  QStringList{QStringLiteral("saved.log")});
    }
}
