// The reader of text file lines, the error naming a bad line, and the field folding.

#include "core/common/text_lines.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each case gives raw bytes and the lines expected: only LF ends a line, a CR is dropped only when
// it stands right before an LF, and a final LF opens no further line, so empty input gives no
// lines while a lone LF gives one empty line.
TEST(TextLines, LineEnds) {
    struct Case {
        QByteArray data;
        QStringList lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\n", {"a"}},
        {"a\r\n", {"a"}},
        {"a\nb", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb\r\nc", {"a", "b", "c"}}, // LF and CR LF mixed
        {"\n", {""}},
        {"\r\n\r\n", {"", ""}},
        {"x\r\ny\n\r\n", {"x", "y", ""}}, // a blank last line is a line
        {"a\rb\n", {"a\rb"}},             // a lone CR stays in its line
        {"a\r", {"a\r"}},
        {"a\r\r\n", {"a\r"}},
        {"\tx\t\n", {"\tx\t"}},
        {QByteArray("a\0b\n", 4), {QString::fromLatin1("a\0b", 3)}},
    };
    // Every case holds only ASCII letters, CR, LF, tab or NUL, so both encodings must split it the
    // same way; the hex dump names the input that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(SplitTextLines(c.data, TTextEncoding::Latin1), c.lines) << c.data.toHex().data();
        EXPECT_EQ(SplitTextLines(c.data, TTextEncoding::Utf8), c.lines) << c.data.toHex().data();
    }
}

TEST(TextLines, Encodings) {
    // The CR LF between the two bytes splits them into two lines, and each byte becomes one
    // Latin-1 character.
    const QByteArray latin1("Caf\xe9\r\n\xff", 7);
    EXPECT_EQ(SplitTextLines(latin1, TTextEncoding::Latin1),
              (QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("\u00ff")}));
    const QByteArray utf8("Caf\xc3\xa9\n\xe2\x82\xac");
    EXPECT_EQ(SplitTextLines(utf8, TTextEncoding::Utf8),
              (QStringList{QStringLiteral("Caf\u00e9"), QStringLiteral("\u20ac")}));
    // Latin-1 keeps every byte as one character.
    QByteArray all;
    // Every byte value but LF goes into the data, CR and NUL included; with no LF at all there is
    // one line, and nothing is stripped from it.
    for (int b = 0; b < 256; ++b)
        if (b != '\n')
            all += static_cast<char>(b);
    const QStringList lines = SplitTextLines(all, TTextEncoding::Latin1);
    ASSERT_EQ(lines.size(), 1);
    // Converting the line back to Latin-1 must give exactly the bytes read, so the decoding loses
    // no byte.
    EXPECT_EQ(lines[0].toLatin1(), all);
}

TEST(TextLines, ReadsFilesAndNamesAFileItCannotRead) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("lines.txt");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("one\r\ntwo\nthree");
    file.close();
    EXPECT_EQ(ReadTextLines(path, TTextEncoding::Latin1), (QStringList{"one", "two", "three"}));
    // A missing file and a directory both fail to read, and the thrown EError must name the path
    // it could not read.
    for (const QString& bad : {dir.filePath("missing.txt"), dir.path()}) {
        try {
            ReadTextLines(bad, TTextEncoding::Latin1);
            ADD_FAILURE() << "read: " << bad.toStdString();
        } catch (const EError& error) {
            EXPECT_TRUE(error.Message().contains(bad)) << error.Message().toStdString();
        }
    }
}

TEST(TextLines, ABadLineIsReportedWithItsNumber) {
    const QStringList lines = {"ok", "ok", "bad", "never seen"};
    QStringList taken;
    QList<int> numbers;
    try {
        // The callback gets each line with its 1-based position; the first EError it throws ends
        // the walk and comes back as an ETextLineError that carries the reason, the position and
        // the file name, so the fourth line is never passed.
        TakeTextLines(lines, QStringLiteral("/tmp/x.hst"), [&](const QString& line, int number) {
            if (line == QLatin1String("bad"))
                throw EError(QStringLiteral("File format is invalid!"));
            taken << line;
            numbers << number;
        });
        ADD_FAILURE() << "no error";
    } catch (const ETextLineError& error) {
        EXPECT_EQ(error.Reason(), QStringLiteral("File format is invalid!"));
        EXPECT_EQ(error.LineNumber(), 3);
        EXPECT_EQ(error.FileName(), QStringLiteral("/tmp/x.hst"));
        // The full message is the reason, a line break, then the position and the quoted file
        // name.
        EXPECT_EQ(error.Message(),
                  QStringLiteral("File format is invalid!\nLine 3 of \"/tmp/x.hst\"."));
    }
    EXPECT_EQ(taken, (QStringList{"ok", "ok"}));
    EXPECT_EQ(numbers, (QList<int>{1, 2}));

    // Every line taken when none is bad; an error that is not the reader's passes through.
    int count = 0;
    TakeTextLines(lines, QString(), [&](const QString&, int) { ++count; });
    EXPECT_EQ(count, 4);
    // Only EError is wrapped; a std::runtime_error thrown by the callback keeps its own type.
    EXPECT_THROW(TakeTextLines(lines, QString(),
                               [](const QString&, int) { throw std::runtime_error("other"); }),
                 std::runtime_error);
}

// FoldFieldText turns each tab, CR and LF into one space, one for one, so a CR LF pair becomes two
// spaces; FoldLineBreaks does the same for CR and LF but keeps tabs.
TEST(TextLines, Folding) {
    struct Case {
        const char* text;
        const char* field;
        const char* line;
    };
    const Case cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"a\tb", "a b", "a\tb"},
        {"a\rb\nc\r\n", "a b c  ", "a b c  "},
        {"\t\t", "  ", "\t\t"},
        {"Caf\xe9\t\xff", "Caf\xe9 \xff", "Caf\xe9\t\xff"},
        {"v\x0b\x0c", "v\x0b\x0c", "v\x0b\x0c"}, // other control characters stay
    };
    for (const Case& c : cases) {
        // Both sides go through fromLatin1, so the high bytes in the cases compare as the same
        // characters.
        EXPECT_EQ(FoldFieldText(QString::fromLatin1(c.text)), QString::fromLatin1(c.field));
        EXPECT_EQ(FoldLineBreaks(QString::fromLatin1(c.text)), QString::fromLatin1(c.line));
    }
}
