// The order of every sortable list: byte-wise over the Latin-1 texts.

#include "core/common/list_compare.h"
#include "core/config/cfg_mac_page.h"
#include "core/hosts/host_rows_model.h"
#include "core/traps/trap_log_model.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

namespace {

int Sign(int value) {
    return (value > 0) - (value < 0);
}

// The C string comparison of the Latin-1 bytes: what the order means.
int ByteCompare(const QString& a, const QString& b) {
    return Sign(std::strcmp(a.toLatin1().constData(), b.toLatin1().constData()));
}

} // namespace

TEST(ListCompare, Table) {
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    const Case cases[] = {
        {"", "", 0},
        {"same", "same", 0},
        {"", "x", -1},
        {"B", "a", -1}, // case-sensitive: upper case first
        {"a", "B", 1},
        {"abc", "abd", -1},
        {"ab", "abc", -1},
        {"10", "9", -1}, // text, not numbers
        {"127.0.1.10", "127.0.1.2", -1},
        {"z", "\xe9", -1},    // bytes above 127 after ASCII
        {"\xe9", "\xff", -1}, // and in byte order
        {"\xc9", "\xe9", -1}, // case-sensitive there too
        {"Caf\xe9", "Cafe", 1},
        {"~", "\xa0", -1},
        {"a b", "a\tb", 1}, // blank 0x20 after TAB 0x09
    };
    for (const Case& c : cases) {
        const QString a = QString::fromLatin1(c.a);
        const QString b = QString::fromLatin1(c.b);
        EXPECT_EQ(CompareListTexts(a, b), c.sign) << c.a << " vs " << c.b;
        EXPECT_EQ(CompareListTexts(b, a), -c.sign) << c.b << " vs " << c.a;
        EXPECT_EQ(ByteCompare(a, b), c.sign) << c.a << " vs " << c.b;
    }
}

TEST(ListCompare, ATextEndsAtItsFirstNul) {
    const QString a = QString::fromLatin1("ab\0x", 4);
    const QString b = QString::fromLatin1("ab\0y", 4);
    EXPECT_EQ(CompareListTexts(a, b), 0);
    EXPECT_EQ(CompareListTexts(a, QStringLiteral("ab")), 0);
    EXPECT_EQ(CompareListTexts(a, QStringLiteral("abc")), -1);
}

TEST(ListCompare, EveryLatin1PairOrdersAsItsBytes) {
    for (int x = 1; x < 256; ++x) {
        for (int y = 1; y < 256; ++y) {
            const QString a = QString(QChar(x)) + QLatin1Char('m');
            const QString b = QString(QChar(y)) + QLatin1Char('m');
            ASSERT_EQ(CompareListTexts(a, b), ByteCompare(a, b)) << x << " " << y;
        }
    }
}

TEST(ListCompare, CharactersBeyondLatin1SortAfterLatin1AndStayApart) {
    // Only a hand-written file can hold them; they do not all fold into '?'.
    EXPECT_EQ(CompareListTexts(QStringLiteral("\u20ac"), QStringLiteral("\u00ff")), 1);
    EXPECT_EQ(CompareListTexts(QStringLiteral("\u20ac"), QStringLiteral("?")), 1);
    EXPECT_EQ(CompareListTexts(QStringLiteral("\u20ac"), QStringLiteral("\u0100")), 1);
    QStringList texts = {"b", "\u20ac", "A", "\u00e9", "a", "?"};
    std::stable_sort(texts.begin(), texts.end(),
                     [](const QString& x, const QString& y) { return CompareListTexts(x, y) < 0; });
    EXPECT_EQ(texts, (QStringList{"?", "A", "a", "b", "\u00e9", "\u20ac"}));
}

// The hosts view, the trap view and the lists of the configuration pages sort alike: by the
// bytes of the Latin-1 texts, a text ending at its first NUL, whatever lies beyond Latin-1
// after it all.
TEST(ListCompare, EveryListSortsAlike) {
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

    TDeviceInfo host;
    host.ProductType = ptLX310;
    host.Features = ftMacAccess;
    TCfgMacPage page(host);
    for (const QString& text : texts)
        page.AddEntry({false, QStringLiteral("00:11:22:33:44:55"), text});
    page.SortRows(TCfgMacPage::colIdentification);
    QStringList pages;
    for (int i = 0; i < page.RowCount(); ++i)
        pages << page.Cell(i, TCfgMacPage::colIdentification);
    EXPECT_EQ(pages, expected);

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
