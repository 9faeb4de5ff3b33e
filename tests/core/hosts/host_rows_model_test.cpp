// The rows model of the hosts view: model contract, lookups and the byte-wise column sort.

#include "core/hosts/host_rows_model.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <set>

namespace {

// The row's caption and device address are both the given address and its Name column holds name;
// Append takes the row and gives back a raw pointer the tests use to refer to it.
THostRow* AddRow(THostRowsModel& model, const QString& address, const QString& name = {}) {
    auto row = std::make_unique<THostRow>();
    row->Caption = address;
    row->Device.Address = address;
    row->SubItems[siName] = name;
    return model.Append(std::move(row));
}

// Reads the address column through data(), which is what a view shows, in row order.
QStringList Captions(const THostRowsModel& model) {
    QStringList captions;
    for (int i = 0; i < model.Count(); ++i)
        captions << model.data(model.index(i, THostRowsModel::colAddress)).toString();
    return captions;
}

} // namespace

TEST(HostRowsModel, PassesTheModelTesterThroughAddRemoveSortAndEdit) {
    THostRowsModel model;
    // Fatal mode aborts the test at the first call that breaks a model rule.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(model.columnCount(), 7);
    EXPECT_EQ(
        THostRowsModel::ColumnCaptions(),
        (QStringList{"IP Address", "Name", "Type", "MAC Address", "Uptime", "Loading", "Status"}));
    THostRow* a = AddRow(model, "10.0.0.2", "b");
    AddRow(model, "10.0.0.10", "a");
    THostRow* c = AddRow(model, "10.0.0.1", "c");
    model.SortByColumn(THostRowsModel::colAddress);
    model.SetCaption(c, "10.0.0.3");
    model.Take(a);
    model.SortByColumn(THostRowsModel::colName);
    EXPECT_EQ(Captions(model), (QStringList{"10.0.0.10", "10.0.0.3"}));
    // A newly added row shows imgNew.
    EXPECT_EQ(model.data(model.index(0, 0), THostRowsModel::ImageRole).toInt(), imgNew);
}

TEST(HostRowsModel, SortsByTextByteWiseAndCaseSensitive) {
    struct Case {
        int column;
        QStringList captions; // in insertion order
        QStringList names;
        QStringList expected; // captions after the sort
    };
    const Case cases[] = {
        {0,
         {"10.0.0.2", "10.0.0.10", "10.0.0.1", "9.0.0.1"},
         {},
         {"10.0.0.1", "10.0.0.10", "10.0.0.2", "9.0.0.1"}},
        {1, {"a", "b", "c", "d"}, {"beta", "Beta", "alpha", ""}, {"d", "b", "c", "a"}},
        // Equal keys keep their order.
        {1, {"x", "y", "z"}, {"same", "same", "same"}, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        THostRowsModel model;
        for (int i = 0; i < c.captions.size(); ++i)
            AddRow(model, c.captions[i], c.names.value(i));
        model.SortByColumn(c.column);
        EXPECT_EQ(Captions(model), c.expected) << c.column;
    }
}

TEST(HostRowsModel, SortMovesRowsWithTheirRecordsAndSelection) {
    THostRowsModel model;
    QItemSelectionModel selection(&model);
    THostRow* two = AddRow(model, "10.0.0.2");
    THostRow* ten = AddRow(model, "10.0.0.10");
    two->Device.MacAddress = "mac of two";
    selection.select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);

    model.SortByColumn(0);
    EXPECT_EQ(model.Row(0), ten);
    EXPECT_EQ(model.Row(1), two);
    EXPECT_EQ(model.IndexOf(two), 1);
    EXPECT_EQ(model.RowOfDevice(&two->Device), two);
    // HostInfo.Device points at the row's own Device, so it stays right wherever the row moves.
    EXPECT_EQ(two->HostInfo.Device, &two->Device);
    EXPECT_EQ(two->HostInfo.Host, QStringLiteral("10.0.0.2"));
    ASSERT_EQ(selection.selectedRows().size(), 1);
    // The selection made on row 0 followed the row to position 1.
    EXPECT_EQ(selection.selectedRows().first().row(), 1);
    EXPECT_EQ(model.Row(1)->Device.MacAddress, QStringLiteral("mac of two"));
}

TEST(HostRowsModel, FindsTheFirstRowOfAnAddressAndCountsDuplicates) {
    THostRowsModel model;
    THostRow* first = AddRow(model, "10.0.0.1");
    // Duplicate addresses are allowed; lookups return the first match in list order.
    THostRow* second = AddRow(model, "10.0.0.1");
    AddRow(model, "10.0.0.2");
    EXPECT_EQ(model.FindRow("10.0.0.1"), first);
    EXPECT_TRUE(model.HostExists("10.0.0.1"));
    EXPECT_FALSE(model.HostExists("10.0.0.3"));
    EXPECT_EQ(model.FindRow("10.0.0.3"), nullptr);
    model.Take(first);
    EXPECT_EQ(model.FindRow("10.0.0.1"), second);
    // SetCaption also sets Device.Address and HostInfo.Host, so the old address no longer finds
    // the row.
    model.SetCaption(second, "10.0.0.3");
    EXPECT_FALSE(model.HostExists("10.0.0.1"));
    EXPECT_EQ(model.FindRow("10.0.0.3"), second);
    EXPECT_EQ(second->Device.Address, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(second->HostInfo.Host, QStringLiteral("10.0.0.3"));
    EXPECT_EQ(model.IndexOf(second), 0);
    // Taking a row the model no longer holds gives nullptr.
    EXPECT_EQ(model.Take(first), nullptr);
}

TEST(HostRowsModel, GathersRowChangesIntoOneReport) {
    THostRowsModel model;
    THostRow* first = AddRow(model, "10.0.0.1");
    AddRow(model, "10.0.0.2");
    THostRow* third = AddRow(model, "10.0.0.3");
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // RowChanged only gathers; nothing is emitted until FlushChanges.
    model.RowChanged(third);
    model.RowChanged(first);
    EXPECT_EQ(changed.count(), 0);
    model.FlushChanges();
    ASSERT_EQ(changed.count(), 1);
    // Rows 0 and 2 merge into one report from row 0 to row 2 across all columns, though row 1 did
    // not change.
    EXPECT_EQ(changed[0][0].toModelIndex(), model.index(0, 0));
    EXPECT_EQ(changed[0][1].toModelIndex(), model.index(2, THostRowsModel::colCount - 1));
    // Removing a row reports what was gathered before the positions change.
    model.RowChanged(third);
    // Take emits the gathered change while the third row is still at position 2, before the
    // removal shifts it; the later flush has nothing left to send.
    model.Take(first);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed[1][0].toModelIndex().row(), 2);
    model.FlushChanges();
    EXPECT_EQ(changed.count(), 2);
}

TEST(HostRowsModel, ChangesFarApartAreReportedAsRangesOfTheirOwn) {
    // A view walks every row of a reported range: scattered changes in a long list must not
    // become one range across all of it.
    THostRowsModel model;
    std::vector<THostRow*> rows;
    for (int i = 0; i < 1000; ++i)
        rows.push_back(AddRow(model, QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250)));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    const int gap = THostRowsModel::kMergeGap;
    // Ranges come out in ascending order whatever order rows were marked in: 5, 7 and 5+gap lie
    // close enough to join one range, while 500, 900 and 999 each stand alone.
    for (int position : {900, 5, 5 + gap, 7, 500, 999})
        model.RowChanged(rows[static_cast<size_t>(position)]);
    EXPECT_EQ(changed.count(), 0); // gathered until the event loop's next turn
    model.FlushChanges();
    std::vector<std::pair<int, int>> ranges;
    for (const QList<QVariant>& report : changed) {
        ranges.emplace_back(report[0].toModelIndex().row(), report[1].toModelIndex().row());
        EXPECT_EQ(report[0].toModelIndex().column(), 0);
        EXPECT_EQ(report[1].toModelIndex().column(), THostRowsModel::colCount - 1);
    }
    EXPECT_EQ(ranges,
              (std::vector<std::pair<int, int>>{{5, 5 + gap}, {500, 500}, {900, 900}, {999, 999}}));
}

TEST(HostRowsModel, PositionsStayRightWhateverOrderRowsAreRemovedIn) {
    // Removing from the end, from the front and in mixed order covers each way the positions can
    // shift.
    const std::vector<std::vector<int>> orders = {{9, 5, 2, 0}, {0, 2, 5, 9}, {5, 0, 9, 2}};
    for (const std::vector<int>& order : orders) {
        THostRowsModel model;
        std::vector<THostRow*> rows;
        for (int i = 0; i < 10; ++i)
            rows.push_back(AddRow(model, QStringLiteral("10.0.0.%1").arg(i)));
        std::set<int> removed;
        for (int index : order) {
            ASSERT_NE(model.Take(rows[static_cast<size_t>(index)]), nullptr);
            removed.insert(index);
            EXPECT_EQ(model.IndexOf(rows[static_cast<size_t>(index)]), -1);
            // Every remaining row is where the list holds it.
            int position = 0;
            for (int i = 0; i < 10; ++i) {
                if (removed.count(i))
                    continue;
                EXPECT_EQ(model.IndexOf(rows[static_cast<size_t>(i)]), position) << i;
                EXPECT_EQ(model.Row(position), rows[static_cast<size_t>(i)]);
                ++position;
            }
        }
        THostRow* added = AddRow(model, "10.0.1.1");
        // Six of ten rows remain, so the new row goes to position 6.
        EXPECT_EQ(model.IndexOf(added), 6);
    }
}
