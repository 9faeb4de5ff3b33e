/*
 * Exercises the mib_binding helpers that copy a TMib value to and from Qt widgets (combo box,
 * check box, line edit, the TphIPAddress control) and that fill, read and sort QTreeWidget rows
 * from delimited texts or from TMibRows. Most tests run a table of cases in a loop. Each case
 * starts from a fresh widget set to a different state, so a helper that did nothing would fail.
 * Converters given as lambdas receive the whole record. One test checks that SortListItems, the
 * host rows model and the trap log model all order texts the same way.
 */
#include "core/hosts/host_rows_model.h"
#include "core/traps/trap_log_model.h"
#include "gui/config/mib_binding.h"
#include "gui/controls/ph_ip_address.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Codes and rows differ: codes 1, 2 and 11 sit at combo rows 0, 1 and 2, so code 11 selects row 2.
const TIndexNameAry kRates = {{1, "1 Mbps"}, {2, "2 Mbps"}, {11, "11 Mbps"}};

// The name and OID are fixed, so a test varies only the value and the type, which defaults to
// mibInteger.
TMib MibWith(const QVariant& value, int type = mibInteger) {
    TMib mib;
    mib.Name = QStringLiteral("Test");
    mib.Oid = QStringLiteral("1.3.6.1.4.1.6923.1.1.1.0");
    mib.MibType = type;
    mib.Value = value;
    return mib;
}

// Column 0 is the caption and the subitems follow it, so the loop runs up to SubItemCount
// inclusive: a three-column item gives three texts.
QStringList ItemTexts(const QTreeWidgetItem* item) {
    QStringList texts;
    for (int c = 0; c <= SubItemCount(item); ++c)
        texts << item->text(c);
    return texts;
}

} // namespace

TEST(BindingTest, ComboBoxFromCode) {
    struct TCase {
        QVariant Value;
        int Selected;
    };
    // String codes are matched by their number: "11" selects row 2. A code missing from the table
    // ("5", 3 or an empty string) falls back to row 0.
    const TCase cases[] = {{QStringLiteral("11"), 2},
                           {QStringLiteral("2"), 1},
                           {QStringLiteral("5"), 0},
                           {3, 0},
                           {QString(), 0}};
    for (const TCase& c : cases) {
        QComboBox combo;
        FillComboBox(&combo, kRates);
        // Preselecting row 1 makes the fall back to row 0 visible for codes that do not match.
        combo.setCurrentIndex(1);
        MibToComboBox(&combo, MibWith(c.Value), kRates);
        EXPECT_EQ(combo.currentIndex(), c.Selected) << c.Value.toString().toStdString();
    }
}

TEST(BindingTest, ComboBoxToCodeWithAndWithoutConverter) {
    QComboBox combo;
    FillComboBox(&combo, kRates);
    combo.setCurrentIndex(2);
    TMib mib = MibWith({});
    ComboBoxToMib(&combo, mib, kRates);
    EXPECT_EQ(mib.Value.toInt(), 11);
    // The converter receives the table code of the selected row (11 for row 2) and decides what to
    // store.
    ComboBoxToMib(
        &combo, mib, kRates,
        [](TMib& m, const QVariant& v) { m.Value = QStringLiteral("code %1").arg(v.toInt()); },
        High(kRates));
    EXPECT_EQ(mib.Value.toString(), QStringLiteral("code 11"));
    // With no row selected there is no code to look up, so ComboBoxToMib throws EListError instead
    // of storing anything.
    combo.setCurrentIndex(-1);
    EXPECT_THROW(ComboBoxToMib(&combo, mib, kRates), EListError);
}

TEST(BindingTest, FillComboBoxAppendsAndSelectsTheFirst) {
    QComboBox combo;
    combo.addItem(QStringLiteral("kept"));
    // Filling appends after the existing "kept" item, so "2 Mbps" lands at index 2 and index 0
    // stays current.
    FillComboBox(&combo, kRates, 1); // rows 0..1 only
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), QStringLiteral("kept"));
    EXPECT_EQ(combo.itemText(2), QStringLiteral("2 Mbps"));
    EXPECT_EQ(combo.currentIndex(), 0);
}

TEST(BindingTest, CheckBoxBothWays) {
    struct TCase {
        QVariant Value;
        bool Checked;
    };
    // Any nonzero value, string or integer, checks the box. Writing back always stores 1 or 0, so
    // "2" returns as 1.
    const TCase cases[] = {{QStringLiteral("0"), false},
                           {QStringLiteral("1"), true},
                           {QStringLiteral("2"), true},
                           {0, false},
                           {7, true}};
    for (const TCase& c : cases) {
        QCheckBox box;
        // Starting opposite to the expected state proves that MibToCheckBox actually set the box.
        box.setChecked(!c.Checked);
        MibToCheckBox(&box, MibWith(c.Value));
        EXPECT_EQ(box.isChecked(), c.Checked) << c.Value.toString().toStdString();
        TMib back = MibWith({});
        CheckBoxToMib(&box, back);
        EXPECT_EQ(back.Value.toInt(), c.Checked ? 1 : 0);
    }
    // Converters see the whole record and the Boolean.
    QCheckBox box;
    MibToCheckBox(&box, MibWith(QStringLiteral("2")),
                  [](const TMib& m) { return QVariant(m.Value.toString() == "2"); });
    EXPECT_TRUE(box.isChecked());
    TMib stored = MibWith({});
    // The converter receives the Boolean true and stores 2 in place of the default 1.
    CheckBoxToMib(&box, stored, [](TMib& m, const QVariant& v) { m.Value = v.toBool() ? 2 : 1; });
    EXPECT_EQ(stored.Value.toInt(), 2);
}

TEST(BindingTest, EditsBothWays) {
    QLineEdit edit;
    MibToEdit(&edit, MibWith(QStringLiteral("AP-0001"), mibOctetString));
    EXPECT_EQ(edit.text(), QStringLiteral("AP-0001"));
    // The converter's result is what is shown: 42 halved displays "21".
    MibToMaskEdit(&edit, MibWith(QStringLiteral("42")),
                  [](const TMib& m) { return QVariant(m.Value.toInt() / 2); });
    EXPECT_EQ(edit.text(), QStringLiteral("21"));
    edit.setText(QStringLiteral("new name"));
    TMib mib = MibWith({}, mibOctetString);
    EditToMib(&edit, mib);
    EXPECT_EQ(mib.Value.toString(), QStringLiteral("new name"));
    MaskEditToMib(&edit, mib, [](TMib& m, const QVariant& v) { m.Value = v.toString().toUpper(); });
    EXPECT_EQ(mib.Value.toString(), QStringLiteral("NEW NAME"));
}

TEST(BindingTest, IPAddressBothWays) {
    TphIPAddress ip;
    MibToIPAddress(&ip, MibWith(QStringLiteral("192.168.1.10"), mibIpAddress));
    // The dotted parts pack from the high byte down: 192, 168, 1, 10 become C0 A8 01 0A.
    EXPECT_EQ(ip.Value(), 0xC0A8010Au);
    TMib mib = MibWith({}, mibIpAddress);
    IPAddressToMib(&ip, mib);
    EXPECT_EQ(mib.Value.toString(), QStringLiteral("192.168.1.10"));
    TextToIPAddress(QStringLiteral("10.0.0.254"), &ip);
    EXPECT_EQ(IPAddressToText(&ip), QStringLiteral("10.0.0.254"));
    // Too few parts raise EListError. A part that is not a number raises EConvertError.
    EXPECT_THROW(TextToIPAddress(QStringLiteral("10.0.0"), &ip), EListError);
    EXPECT_THROW(TextToIPAddress(QStringLiteral("10.x.0.1"), &ip), EConvertError);
    EXPECT_THROW(MibToIPAddress(&ip, MibWith(QString())), EListError);
    // After the refused empty value, the control still shows the last good address.
    EXPECT_EQ(IPAddressToText(&ip), QStringLiteral("10.0.0.254")); // a failed read keeps it
}

TEST(BindingTest, IPAddressTextsFollowTheOneAddressRule) {
    struct TCase {
        const char* Text;
        const char* Shown; // nullptr: refused
        bool ListError;    // refused for too few parts
    };
    const TCase cases[] = {
        {"192.168.001.010", "192.168.1.10", false}, // leading zeros are decimal
        {" 10.0.0.1 ", "10.0.0.1", false},
        {"1.2.3.4.5", nullptr, false},
        {"300.1.2.3", nullptr, false}, // no longer kept to its low 8 bits
        {"1.2.3.-4", nullptr, false},
        {"1. 2.3.4", nullptr, false},
        {"1.2.3", nullptr, true},
        {"", nullptr, true},
    };
    for (const TCase& c : cases) {
        TphIPAddress ip;
        TextToIPAddress(QStringLiteral("9.9.9.9"), &ip);
        const QString text = QString::fromLatin1(c.Text);
        if (c.Shown) {
            TextToIPAddress(text, &ip);
            EXPECT_EQ(IPAddressToText(&ip), QString::fromLatin1(c.Shown)) << c.Text;
            continue;
        }
        if (c.ListError) {
            EXPECT_THROW(TextToIPAddress(text, &ip), EListError) << c.Text;
        } else {
            EXPECT_THROW(TextToIPAddress(text, &ip), EConvertError) << c.Text;
        }
        // Reading the same refused text from a record must throw as well and also leave the
        // control unchanged.
        EXPECT_THROW(MibToIPAddress(&ip, MibWith(text, mibIpAddress)), EError) << c.Text;
        EXPECT_EQ(IPAddressToText(&ip), QStringLiteral("9.9.9.9")) << c.Text; // untouched
    }
}

TEST(BindingTest, SetListItemTextFillsCaptionAndSubItems) {
    struct TCase {
        const char* Text;
        int Columns;
        QStringList Expected;
    };
    const TCase cases[] = {
        {"a,b", 4, {"a", "b", "", ""}}, {"a,b,c,d,e", 3, {"a", "b", "c"}}, {"", 3, {"", "", ""}},
        {"a,,c", 3, {"a", "", "c"}},    {"a,b,", 3, {"a", "b", ""}},       {"only", 1, {"only"}},
    };
    for (const TCase& c : cases) {
        QTreeWidgetItem item;
        SetListItemText(&item, QString::fromLatin1(c.Text), c.Columns, QLatin1Char(','));
        EXPECT_EQ(ItemTexts(&item), c.Expected) << c.Text;
    }
}

TEST(BindingTest, GetListItemTextRoundTripKeepsATrailingEmptySubItem) {
    QTreeWidgetItem item;
    SetListItemText(&item, QStringLiteral("00:11:22:33:44:55,1,"), 3, QLatin1Char(','));
    // Columns are joined with the delimiter, so the empty last column survives as a trailing comma
    // and parsing the text again gives the same item.
    const QString line = GetListItemText(&item, QLatin1Char(','));
    EXPECT_EQ(line, QStringLiteral("00:11:22:33:44:55,1,"));
    QTreeWidgetItem again;
    SetListItemText(&again, line, 3, QLatin1Char(','));
    EXPECT_EQ(ItemTexts(&again), ItemTexts(&item));
    // Setting fewer columns drops the old ones.
    SetListItemText(&item, QStringLiteral("x"), 2, QLatin1Char(','));
    // Two columns turn "x" into the caption plus one empty subitem, so the old third column
    // disappears and the text reads "x,".
    EXPECT_EQ(GetListItemText(&item, QLatin1Char(',')), QStringLiteral("x,"));
}

TEST(BindingTest, CompareListItemsIsByteWiseAndCaseSensitive) {
    struct TCase {
        const char* A;
        const char* B;
        int Sign;
    };
    const TCase cases[] = {
        {"B", "a", -1},       {"a", "B", 1},        {"abc", "abd", -1},     {"ab", "abc", -1},
        {"same", "same", 0},  {"10", "9", -1},      {"", "x", -1},          {"z", "\xe9", -1},
        {"\xe9", "\xff", -1}, {"\xc9", "\xe9", -1}, {"Caf\xe9", "Cafe", 1},
    };
    // Column 0 tests the caption and column 2 a subitem. Column 1 is set in the opposite order to
    // catch a comparison that reads the wrong column.
    for (int column : {0, 2}) {
        for (const TCase& c : cases) {
            QTreeWidgetItem a;
            QTreeWidgetItem b;
            a.setText(column, QString::fromLatin1(c.A));
            b.setText(column, QString::fromLatin1(c.B));
            // The other column must not matter.
            a.setText(1, QStringLiteral("zzz"));
            b.setText(1, QStringLiteral("aaa"));
            const int result = CompareListItems(&a, &b, column);
            // Only the sign of the result is compared, not its size.
            EXPECT_EQ((result > 0) - (result < 0), c.Sign) << c.A << " vs " << c.B;
        }
    }
}

// The hosts view, the trap view and the lists of the pages sort alike: by the bytes of the
// Latin-1 texts, a text ending at its first NUL, whatever lies beyond Latin-1 after it all.
TEST(BindingTest, EveryListSortsAlike) {
    const QStringList texts = {
        QStringLiteral("b"), QStringLiteral("\u20ac"), QString::fromLatin1("x\0b", 3),
        QStringLiteral("A"), QStringLiteral("\u00e9"), QString::fromLatin1("x\0a", 3),
        QStringLiteral("?"), QStringLiteral("a"),      QStringLiteral("\u00c9"),
        QStringLiteral("x"), QStringLiteral("\u00ff"), QStringLiteral("a b"),
    };
    // The order the comparison gives (stable: equal texts keep their places).
    const QStringList expected = {
        QStringLiteral("?"),
        QStringLiteral("A"),
        QStringLiteral("a"),
        QStringLiteral("a b"),
        QStringLiteral("b"),
        QString::fromLatin1("x\0b", 3),
        QString::fromLatin1("x\0a", 3),
        QStringLiteral("x"),
        QStringLiteral("\u00c9"),
        QStringLiteral("\u00e9"),
        QStringLiteral("\u00ff"),
        QStringLiteral("\u20ac"),
    };

    QTreeWidget list;
    list.setColumnCount(2);
    for (const QString& text : texts)
        (new QTreeWidgetItem(&list))->setText(1, text);
    SortListItems(&list, 1);
    QStringList pages;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        pages << list.topLevelItem(i)->text(1);
    EXPECT_EQ(pages, expected);

    // Every host row has the same caption, so only the name subitem decides the order.
    THostRowsModel hosts;
    for (const QString& text : texts) {
        auto row = std::make_unique<THostRow>();
        row->Caption = QStringLiteral("10.0.0.1");
        row->SubItems[siName] = text;
        hosts.Append(std::move(row));
    }
    hosts.SortByColumn(THostRowsModel::colName);
    QStringList hostNames;
    for (int i = 0; i < hosts.Count(); ++i)
        hostNames << hosts.Row(i)->SubItems[siName];
    EXPECT_EQ(hostNames, expected);

    TTrapLogModel traps;
    QStringList lines;
    for (const QString& text : texts)
        lines << QStringLiteral("t\t127.0.0.1\t") + text;
    traps.ShowTrapLines(lines);
    traps.sort(TTrapLogModel::colEvent);
    QStringList events;
    for (int row = 0; row < traps.rowCount(); ++row)
        events << TTrapLogModel::Field(traps.RawLine(row), TTrapLogModel::colEvent);
    EXPECT_EQ(events, expected);
}

TEST(BindingTest, SortListItemsAscendingAndStable) {
    QTreeWidget list;
    list.setColumnCount(2);
    for (const char* row : {"b,2", "a,2", "C,1", "a,1"}) {
        auto* item = new QTreeWidgetItem(&list);
        SetListItemText(item, QString::fromLatin1(row), 2, QLatin1Char(','));
    }
    SortListItems(&list, 1);
    QStringList order;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        order << GetListItemText(list.topLevelItem(i), QLatin1Char(','));
    // Sorting by the number column keeps input order among equal keys: "C,1" before "a,1", and
    // "b,2" before "a,2".
    EXPECT_EQ(order, (QStringList{"C,1", "a,1", "b,2", "a,2"}));
    SortListItems(&list, 0);
    order.clear();
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        order << list.topLevelItem(i)->text(0);
    // "C" precedes "a" by byte. The two "a" rows keep the order of the previous sort ("a,1" before
    // "a,2").
    EXPECT_EQ(order, (QStringList{"C", "a", "a", "b"}));
}

TEST(BindingTest, ListViewAndRowListBothWays) {
    const TMibArray templ = {MibWith({}, mibOctetString), MibWith({}, mibInteger)};
    // The stale row must be replaced, not kept or appended to.
    TMibRows rows = {TMibArray{MibWith(QStringLiteral("stale"))}};
    QTreeWidget list;
    list.setColumnCount(2);
    for (const char* row : {"00:11:22:33:44:55,1", "66:77:88:99:aa:bb,0"}) {
        auto* item = new QTreeWidgetItem(&list);
        SetListItemText(item, QString::fromLatin1(row), 2, QLatin1Char(','));
    }
    // One row is built per list item, each a copy of templ filled by the callback, so the result
    // has exactly two rows in list order.
    ListViewToMibList(&list, rows, templ, [](TMibArray& mibs, QTreeWidgetItem* item) {
        mibs[0].Value = item->text(0);
        mibs[1].Value = item->text(1).toInt();
    });
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1][0].Value.toString(), QStringLiteral("66:77:88:99:aa:bb"));
    EXPECT_EQ(rows[0][1].Value.toInt(), 1);
    EXPECT_EQ(rows[0][0].Oid, templ[0].Oid);
    EXPECT_FALSE(templ[0].Value.isValid()); // each row has its own copy

    QTreeWidget shown;
    shown.setColumnCount(2);
    // The old item must be replaced, so the view ends with exactly one item per row.
    new QTreeWidgetItem(&shown, QStringList{QStringLiteral("old")});
    MibListToListView(&shown, rows, [](const TMibArray& mibs, QTreeWidgetItem* item) {
        item->setText(0, mibs[0].Value.toString());
        item->setText(1, QString::number(mibs[1].Value.toInt()));
    });
    ASSERT_EQ(shown.topLevelItemCount(), 2);
    EXPECT_EQ(shown.topLevelItem(0)->text(0), QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(shown.topLevelItem(1)->text(1), QStringLiteral("0"));
}
