// The order of every sortable list: byte-wise over the Latin-1 texts.

#include "core/common/list_compare.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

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
