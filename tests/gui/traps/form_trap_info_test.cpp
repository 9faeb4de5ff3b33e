/*
 * Drives the trap view form against a real trap log kept in a temporary folder, with scripted
 * dialog services that answer file dialogs from FileAnswers in order and record each question in
 * FileQuestions and each message box in Boxes. Each test fills the log through the fixture, builds
 * a TFormTrapInfo on it, and then checks the table model, the merged menu, the window title and
 * what the services recorded. Answers must be set before an action is triggered. Appending to the
 * log after the view exists shows how the view follows new traps, both in sort order and in how
 * the model signals the change.
 */
#include "core/traps/trap_log.h"
#include "core/traps/trap_log_model.h"
#include "gui/traps/form_trap_info.h"
#include "support/scripted_dialog_services.h"
#include "support/small_file_system.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QMenu>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Reads one column's display text, top to bottom, from whatever model the table shows, so the
// result follows the current sort order rather than the log order.
QStringList Column(const TFormTrapInfo& view, int column) {
    QStringList texts;
    const QAbstractItemModel* model = view.lvTrapInfo->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts << model->index(row, column).data().toString();
    return texts;
}

// Each test gets a fresh temporary folder and a trap log file inside it, so no test sees another's
// traps or saved files.
class TrapViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built in SetUp rather than in the member list because its path comes from m_dir, which
        // must already exist.
        m_log = std::make_unique<TTrapLog>(m_dir.filePath(QStringLiteral("traplog.txt")));
    }
    // "open" or "save" for each file dialog asked, each for a log file.
    QStringList Asked() const {
        QStringList asked;
        for (const auto& question : m_services.FileQuestions) {
            // Every dialog in these tests must be for log files; a mismatch fails the check but
            // the list is still built and returned.
            EXPECT_EQ(question.Filter, QStringLiteral("*.log (*.log)"));
            EXPECT_EQ(question.Suffix, QStringLiteral("log"));
            asked << (question.Save ? QStringLiteral("save") : QStringLiteral("open"));
        }
        return asked;
    }
    // Each literal goes to the log as Latin-1 text, so the tab separators in it reach the log
    // unchanged.
    void Append(std::initializer_list<const char*> lines) {
        for (const char* line : lines)
            m_log->Append(QString::fromLatin1(line));
    }

    // Declared before m_log so it is destroyed after the log whose file lives inside it.
    QTemporaryDir m_dir;
    std::unique_ptr<TTrapLog> m_log;
    TScriptedDialogServices m_services;
};

} // namespace

TEST_F(TrapViewTest, ColumnsAndFields) {
    // Fields split on tabs into Time, Source and Event: a line with no tab goes wholly into Time,
    // a fourth field ("extra") is dropped, and a trailing tab as in "t2\ts2\t" gives an empty
    // Event.
    Append({"no tab at all", "t\ts\te\textra", "t2\ts2\t", "t3\ts3\tLink up"});
    TFormTrapInfo view(*m_log, m_services);
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Trap View"));
    QAbstractItemModel* model = view.lvTrapInfo->model();
    ASSERT_EQ(model->columnCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Source"));
    EXPECT_EQ(model->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Event"));
    EXPECT_EQ(Column(view, 0), (QStringList{"no tab at all", "t", "t2", "t3"}));
    EXPECT_EQ(Column(view, 1), (QStringList{"", "s", "s2", "s3"}));
    EXPECT_EQ(Column(view, 2), (QStringList{"", "e", "", "Link up"}));
    // The first cell carries an icon in the decoration role.
    EXPECT_FALSE(model->index(0, 0).data(Qt::DecorationRole).isNull());
    // The frame merges the view's "&File" menu with Open and Save As.
    ASSERT_EQ(view.MergedMenus().size(), 1);
    EXPECT_EQ(view.MergedMenus()[0]->title(), QStringLiteral("&File"));
    // Order matters: Open comes before Save As in the merged menu.
    EXPECT_EQ(view.MergedMenus()[0]->actions(),
              (QList<QAction*>{view.acOpenTrap, view.acSaveTrap}));
    EXPECT_EQ(view.acOpenTrap->statusTip(), QStringLiteral("Open Trap Log"));
    EXPECT_EQ(view.acSaveTrap->text(), QStringLiteral("&Save As"));
}

TEST_F(TrapViewTest, NewTrapIsOneInsertedRowInLogOrder) {
    Append({"t1\tb\tx", "t2\ta\ty"});
    TFormTrapInfo view(*m_log, m_services);
    // Emitting the header's sectionClicked sorts by Source as a click would, turning b, a into a,
    // b.
    view.lvTrapInfo->horizontalHeader()->sectionClicked(1); // sort by Source
    EXPECT_EQ(Column(view, 1), (QStringList{"a", "b"}));
    // Spies are attached before the append so every reset and insert the new trap causes is
    // counted.
    QSignalSpy resets(view.lvTrapInfo->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserts(view.lvTrapInfo->model(), &QAbstractItemModel::rowsInserted);
    // A trap arriving while the view is sorted drops the sort, so Time reads t1, t2, t3 again.
    m_log->Append(QStringLiteral("t3\tc\tz"));
    // Back in log order after the trap.
    EXPECT_EQ(Column(view, 0), (QStringList{"t1", "t2", "t3"}));
    // Unsorted views take a trap without a rebuild.
    resets.clear();
    inserts.clear();
    m_log->Append(QStringLiteral("t4\td\tw"));
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(inserts.count(), 1);
    EXPECT_EQ(Column(view, 0).last(), QStringLiteral("t4"));
}

TEST_F(TrapViewTest, SaveSortedOpenAgainAndBackToTheLogOnATrap) {
    Append({"t1\t127.0.1.3\tx", "t2\t127.0.1.1\ty", "t3\t127.0.1.2\tz"});
    TFormTrapInfo view(*m_log, m_services);
    view.lvTrapInfo->horizontalHeader()->sectionClicked(1);
    const QString saved = m_dir.filePath(QStringLiteral("sorted.log"));
    m_services.FileAnswers = {saved, saved}; // saved, then opened
    // Save As writes the rows in their displayed order, and on success the title becomes the saved
    // path.
    view.acSaveTrap->trigger();
    EXPECT_EQ(Asked(), QStringList{QStringLiteral("save")});
    // Sorted by Source, the rows come out as the log's second, third and first lines.
    const QStringList sorted = {"t2\t127.0.1.1\ty", "t3\t127.0.1.2\tz", "t1\t127.0.1.3\tx"};
    EXPECT_EQ(TTrapLog::ReadLines(saved), sorted);
    EXPECT_EQ(view.windowTitle(), saved);

    // A second view on the same log opens the saved file and shows the file's rows, in the file's
    // order, not the log's.
    TFormTrapInfo other(*m_log, m_services);
    other.acOpenTrap->trigger();
    EXPECT_EQ(other.RowLines(), sorted);
    EXPECT_EQ(other.windowTitle(), saved);
    EXPECT_EQ(m_log->Count(), 3); // the log itself is unchanged
    // A new trap replaces the opened file's rows with the whole log in log order.
    m_log->Append(QStringLiteral("t4\t127.0.1.4\tw"));
    EXPECT_EQ(Column(other, 0), (QStringList{"t1", "t2", "t3", "t4"}));
    EXPECT_EQ(other.windowTitle(), saved); // the caption keeps the file name
}

// With no traps, Save As still creates the file, with zero bytes.
TEST_F(TrapViewTest, EmptyTableSavesAnEmptyFile) {
    TFormTrapInfo view(*m_log, m_services);
    const QString empty = m_dir.filePath(QStringLiteral("empty.log"));
    m_services.FileAnswers = {empty};
    view.acSaveTrap->trigger();
    QFile file(empty);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.size(), 0);
}

TEST_F(TrapViewTest, CancelledDialogsChangeNothing) {
    Append({"t1\ta\tb"});
    TFormTrapInfo view(*m_log, m_services);
    // Null answers are how the scripted services report a cancelled dialog; both dialogs are still
    // asked, in order.
    m_services.FileAnswers = {QString(), QString()};
    view.acOpenTrap->trigger();
    view.acSaveTrap->trigger();
    EXPECT_EQ(Asked(), (QStringList{"open", "save"}));
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Trap View"));
    EXPECT_EQ(view.RowLines(), QStringList{QStringLiteral("t1\ta\tb")});
}

TEST_F(TrapViewTest, UnreadableOrUnwritableFileIsReportedAndNothingIsLost) {
    Append({"t1\ta\tb"});
    TFormTrapInfo view(*m_log, m_services);
    // A file that doesn't exist to open, and a path under folders that don't exist to save into;
    // each failure shows one message box and keeps the rows and title.
    m_services.FileAnswers = {m_dir.filePath(QStringLiteral("missing.log")),
                              m_dir.filePath(QStringLiteral("no/such/dir/x.log"))};
    view.acOpenTrap->trigger();
    view.acSaveTrap->trigger();
    EXPECT_EQ(m_services.Boxes.size(), 2u);
    EXPECT_EQ(view.RowLines(), QStringList{QStringLiteral("t1\ta\tb")});
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Trap View"));
}

// Save As onto a full disk: an error box with the reason, the old file whole, the caption kept.
TEST_F(TrapViewTest, SavingOntoAFullDiskIsReportedAndKeepsTheOldFile) {
    using TestSupport::SmallFileSystem;
    // A hundred lines give the save more to write than the filled disk can take.
    for (int i = 0; i < 100; ++i)
        m_log->Append(QStringLiteral("t%1\t127.0.0.1\tCold Start").arg(i));
    TFormTrapInfo view(*m_log, m_services);
    // The same view is reused for every mode, so the title must still be the default after each
    // failed save.
    for (const SmallFileSystem::TMode mode : SmallFileSystem::Modes()) {
        SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("saved.log"));
        // Written before Fill so the file already exists with content the failed save must keep.
        TTrapLog::WriteLines(path, {QStringLiteral("old\t127.0.0.1\tTrap")});
        ASSERT_TRUE(disk.Fill());
        // Cleared on each pass so the count below covers only this save.
        m_services.Boxes.clear();
        m_services.FileAnswers = {path};
        view.acSaveTrap->trigger();
        disk.Release();
        ASSERT_EQ(m_services.Boxes.size(), 1u);
        // The text must start with the quoted path and a colon; the reason after it is not
        // checked.
        EXPECT_TRUE(
            m_services.Boxes[0].Text.startsWith(QStringLiteral("Cannot write \"%1\": ").arg(path)))
            << m_services.Boxes[0].Text.toStdString();
        // The old single line survives, so the failed save neither truncated nor partly overwrote
        // it.
        EXPECT_EQ(TTrapLog::ReadLines(path), QStringList{QStringLiteral("old\t127.0.0.1\tTrap")});
        EXPECT_EQ(view.windowTitle(), QStringLiteral("Trap View"));
    }
}
