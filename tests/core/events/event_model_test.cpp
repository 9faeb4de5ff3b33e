// The event model: the model contract, one insertion per turn however many events arrive, the
// bound on its rows, rows read back from the log put before the new ones.

#include "events_test_support.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace EventsTest;

namespace {

// Time equals the id, so rows ordered by time are also ordered by id; the text names its id.
TEventRecord Record(quint64 id, TEventSeverity severity = TEventSeverity::Warning,
                    const QString& host = QStringLiteral("10.0.0.1")) {
    TEventRecord record;
    record.Id = id;
    record.Time = record.LastTime = qint64(id);
    record.Severity = severity;
    record.Kind = TEventKind::Restarted;
    record.Host = host;
    record.Text = QStringLiteral("row %1").arg(id);
    return record;
}

} // namespace

TEST(EventModel, PassesTheModelTesterThroughAddsCollapsesAcknowledgementsAndTrims) {
    App();
    TEventModel model;
    // Fatal mode ends the test at the first breach of the model contract, through every add,
    // collapse, acknowledgement and trim below.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 8);
    EXPECT_EQ(
        TEventModel::ColumnCaptions(),
        (QStringList{"Time", "Severity", "Host", "Name", "Kind", "Text", "Count", "Acknowledged"}));
    // With a bound of 5, the four rows 10 to 13 fit.
    model.SetMaxRows(5);
    for (quint64 id = 10; id < 14; ++id)
        model.Add(Record(id));
    model.FlushChanges();
    // Id 11 is row 1; its count becomes 7, which the Count column shows as "7".
    model.Collapse(11, 7, 99, QStringLiteral("seven"));
    // 404 is not a row and is passed over; rows for 12 and 13 become acknowledged.
    model.Acknowledge({12, 13, 404});
    model.FlushChanges();
    EXPECT_EQ(model.data(model.index(1, TEventModel::colCount)).toString(), "7");
    EXPECT_EQ(model.data(model.index(2, TEventModel::colAcknowledged)).toString(), "Yes");
    // Adding 20 to 23 makes eight rows against a bound of five, so 10, 11 and 12 go and 13 becomes
    // row 0.
    for (quint64 id = 20; id < 24; ++id)
        model.Add(Record(id));
    model.FlushChanges();
    EXPECT_EQ(model.rowCount(), 5); // the oldest went
    EXPECT_EQ(model.Find(10), nullptr);
    EXPECT_EQ(model.RowOf(13), 0);
    // AddOlder only fills free room under the bound and never pushes newer rows out.
    model.AddOlder({Record(1), Record(2)}); // no room left: nothing
    EXPECT_EQ(model.rowCount(), 5);
    model.SetMaxRows(8);
    model.FlushChanges();
    // Three rows are free; 21 is already present and skipped, and of 1 to 4 the newest three go in
    // at the top, so the rows run 2, 3, 4, 13, 20, 21, 22, 23.
    model.AddOlder({Record(1), Record(2), Record(3), Record(4), Record(21)});
    EXPECT_EQ(model.rowCount(), 8); // the newest three that fit, 21 already present
    EXPECT_EQ(model.At(0).Id, 2u);
    EXPECT_EQ(model.RowOf(23), 7);
    // Ids up to 21 not yet acknowledged are 2, 3, 4, 20 and 21; 13 already was, so the return is
    // 5.
    EXPECT_EQ(model.AcknowledgeThrough(21), 5);
    model.FlushChanges();
}

TEST(EventModel, AStormOfAddsIsOneInsertionPerTurn) {
    App();
    TEventModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Adds are held until the event loop turns, so rowCount stays 0 while Count already includes
    // them.
    for (quint64 id = 1; id <= 5000; ++id)
        model.Add(Record(id));
    EXPECT_EQ(model.rowCount(), 0); // not reported yet
    EXPECT_EQ(model.Count(), 5000);
    // One turn of the loop reports all 5000 rows as one insertion.
    VantorelTest::WaitFor([&] { return model.rowCount() == 5000; }, 5000);
    EXPECT_EQ(inserted.count(), 1);
    for (int i = 0; i < 1000; ++i)
        model.Collapse(1 + (i % 3), i + 2, i, QStringLiteral("x"));
    model.Collapse(4000, 2, 1, QStringLiteral("y"));
    VantorelTest::WaitFor([&] { return changed.count() > 0; }, 5000);
    // Rows 0..2 are one range, row 3999 one of its own.
    EXPECT_EQ(changed.count(), 2);
}

TEST(EventModel, CountsUnacknowledgedWarningsAndCriticals) {
    App();
    TEventModel model;
    QSignalSpy counts(&model, &TEventModel::CountsChanged);
    model.Add(Record(1, TEventSeverity::Information));
    model.Add(Record(2, TEventSeverity::Warning));
    model.Add(Record(3, TEventSeverity::Critical));
    model.Add(Record(4, TEventSeverity::Critical));
    // Raised while their hosts were muted: shown, never counted (nor when acknowledged).
    for (quint64 id : {5, 6}) {
        // Id 5 is a muted warning and id 6 a muted critical.
        TEventRecord muted =
            Record(id, id == 5 ? TEventSeverity::Warning : TEventSeverity::Critical);
        muted.Muted = true;
        model.Add(muted);
    }
    model.FlushChanges();
    EXPECT_EQ(model.rowCount(), 6);
    // Six adds and one flush give one CountsChanged.
    EXPECT_EQ(counts.count(), 1);
    // Alerts are warnings and criticals neither muted nor acknowledged: ids 2, 3 and 4; of those,
    // 3 and 4 are criticals.
    EXPECT_EQ(model.UnacknowledgedAlerts(), 3);
    EXPECT_EQ(model.UnacknowledgedCriticals(), 2);
    // Acknowledging 6, a muted row, changes no count; acknowledging 3 lowers both totals by one.
    model.Acknowledge({3, 6});
    model.FlushChanges();
    EXPECT_EQ(model.UnacknowledgedAlerts(), 2);
    EXPECT_EQ(model.UnacknowledgedCriticals(), 1);
    model.SetMaxRows(4); // the oldest two go; 4 (critical, unacknowledged) stays
    model.FlushChanges();
    // Rows 1 and 2 are gone; 2 was the remaining warning, so only 4 is left in both counts.
    EXPECT_EQ(model.UnacknowledgedAlerts(), 1);
    EXPECT_EQ(model.UnacknowledgedCriticals(), 1);
}

TEST(EventModel, SortRoleKeepsNumbersNumbers) {
    App();
    TEventModel model;
    TEventRecord a = Record(1);
    a.Count = 9;
    TEventRecord b = Record(2, TEventSeverity::Critical);
    b.Count = 10;
    model.Add(a);
    model.Add(b);
    model.FlushChanges();
    // As text, "10" would sort before "9"; the sort role yields numbers, so 9 stays below 10.
    EXPECT_LT(model.data(model.index(0, TEventModel::colCount), TEventModel::SortRole).toInt(),
              model.data(model.index(1, TEventModel::colCount), TEventModel::SortRole).toInt());
    // The severity sort role is the enum's value, while the display role is its caption.
    EXPECT_EQ(model.data(model.index(1, TEventModel::colSeverity), TEventModel::SortRole).toInt(),
              int(TEventSeverity::Critical));
    EXPECT_EQ(model.data(model.index(1, TEventModel::colSeverity)).toString(), "Critical");
    EXPECT_EQ(model.data(model.index(1, TEventModel::colKind)).toString(), "restarted");
}
