// The host table file: line format, refused lines and the file itself.

#include "core/common/text_lines.h"
#include "core/hosts/host_file.h"
#include "core/snmp/mib.h"
#include "support/small_file_system.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace {

// Builds a record with the seven fields a host line stores, in the order FormatHostLine writes
// them: address, name, product type, MAC, SNMP time-out, refresh interval and features.
TDeviceInfo Device(const QString& address, const QString& name, uint8_t type, const QString& mac,
                   int timeout, int interval, int features) {
    TDeviceInfo device;
    device.Address = address;
    device.DeviceName = name;
    device.ProductType = type;
    device.MacAddress = mac;
    device.SnmpTimeout = timeout;
    device.RefreshInterval = interval;
    device.Features = features;
    return device;
}

} // namespace

// Fields are joined by the separator passed in, in a fixed order, with the product type written as
// its name and the three numbers as signed decimals, as the -416 shows.
TEST(HostFile, FormatJoinsTheSevenFields) {
    const TDeviceInfo device =
        Device("10.0.0.2", "Lobby AP", ptLX4810, "00:0a:ff:01:02:03", 3000, 5000, -416);
    EXPECT_EQ(FormatHostLine(device, '\t'),
              QStringLiteral("10.0.0.2\tLobby AP\tLX4810\t00:0a:ff:01:02:03\t3000\t5000\t-416"));
    // A default record still gives seven fields: three empty texts, the name Unknown for type zero
    // and three zeros, so six TABs always appear.
    EXPECT_EQ(FormatHostLine(TDeviceInfo{}, '\t'), QStringLiteral("\t\tUnknown\t\t0\t0\t0"));
}

TEST(HostFile, FormatThenParseKeepsEveryStoredField) {
    // Types 0 to 6 each go out as a name and come back as the same number; values above 6 read
    // back as 0, as the random round trip below requires.
    for (uint8_t type = 0; type <= 6; ++type) {
        const TDeviceInfo written =
            Device(QStringLiteral("127.0.1.%1").arg(type + 1), QStringLiteral("dev %1").arg(type),
                   type, "00:11:22:33:44:55", 1000 + type, 999000, 0x1A0);
        TDeviceInfo read;
        // The same separator must be given to both calls, because the line is split on it when
        // read.
        ParseHostLine(FormatHostLine(written, '\t'), '\t', read);
        EXPECT_EQ(read.Address, written.Address);
        EXPECT_EQ(read.DeviceName, written.DeviceName);
        EXPECT_EQ(read.ProductType, type) << ProductTypeName(type).toStdString();
        EXPECT_EQ(read.MacAddress, written.MacAddress);
        EXPECT_EQ(read.SnmpTimeout, written.SnmpTimeout);
        EXPECT_EQ(read.RefreshInterval, written.RefreshInterval);
        EXPECT_EQ(read.Features, written.Features);
    }
}

TEST(HostFile, ParseAcceptsEmptyTextFieldsAndForeignTypeNames) {
    struct Case {
        const char* line;
        const char* address;
        uint8_t type;
        int features;
    };
    // Type names are matched case-sensitively: "web" is not WEB and, like any name not known,
    // gives ptUnknown instead of refusing the line; a leading plus sign is accepted, so "+7" reads
    // as 7.
    const Case cases[] = {
        {"10.0.0.1\t\tWEB\t\t3000\t5000\t0", "10.0.0.1", ptWEB, 0},
        {"10.0.0.1\t\tKMV\t\t3000\t5000\t-1", "10.0.0.1", ptKMV, -1},
        {"10.0.0.1\t\tweb\t\t3000\t5000\t0", "10.0.0.1", ptUnknown, 0},
        {"host.example\tx\tSomething\tmac\t0\t0\t+7", "host.example", ptUnknown, 7},
    };
    for (const Case& c : cases) {
        TDeviceInfo device;
        ASSERT_NO_THROW(ParseHostLine(QString::fromLatin1(c.line), '\t', device)) << c.line;
        EXPECT_EQ(device.Address, QString::fromLatin1(c.address)) << c.line;
        EXPECT_EQ(device.ProductType, c.type) << c.line;
        EXPECT_EQ(device.Features, c.features) << c.line;
    }
}

TEST(HostFile, ParseRefusesLinesThatDoNotFit) {
    // A line must have exactly seven fields, the last three being plain decimal whole numbers that
    // fit in 32 bits; an empty last field, a blank inside a number, hex, a fraction or any field
    // beyond the seventh refuses the line.
    const char* lines[] = {
        "",                                               // empty line
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t",         // final TAB: six fields
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000",           // six fields
        "10.0.0.1\tna\tme\tWEB\tmac\t3000\t5000\t0",      // a TAB inside the name: eight fields
        "10.0.0.1\tname\tWEB\tmac\tabc\t5000\t0",         // timeout not a number
        "10.0.0.1\tname\tWEB\tmac\t3000\t5 000\t0",       // interval not a whole number
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t0x10",     // features not decimal
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t1.5",      // features not whole
        "10.0.0.1\tname\tWEB\tmac\t3000\t99999999999\t0", // beyond 32 bits
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t0\t",      // final TAB: an eighth field
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t0\t\t",    // two final TABs
        "10.0.0.1\tname\tWEB\tmac\t3000\t5000\t0\tx",     // eight fields
    };
    for (const char* line : lines) {
        // The record is filled beforehand so that the checks after the catch show a refused line
        // changes neither Address nor SnmpTimeout.
        TDeviceInfo device = Device("keep", "keep", ptBridge, "keep", 1, 2, 3);
        try {
            ParseHostLine(QString::fromLatin1(line), '\t', device);
            ADD_FAILURE() << "accepted: " << line;
        } catch (const EError& error) {
            // Every refusal carries the same message, whichever field is at fault.
            EXPECT_EQ(error.Message(), QStringLiteral("File format is invalid!")) << line;
        }
        EXPECT_EQ(device.Address, QStringLiteral("keep")) << line;
        EXPECT_EQ(device.SnmpTimeout, 1) << line;
    }
}

TEST(HostFile, WritesCrLfLinesAndReadsThemBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("hosts.hst");
    const QStringList lines = {QStringLiteral("a\tb\tWEB\tc\t1\t2\t3"),
                               QString::fromLatin1("10.0.0.9\tCaf\xe9\tKMV\t\t1\t2\t3")};
    WriteHostFile(path, lines);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Each line ends with CR LF, the last one too, and é goes out as the single byte 0xE9, so text
    // is stored as Latin-1 and not UTF-8.
    EXPECT_EQ(file.readAll(),
              QByteArray("a\tb\tWEB\tc\t1\t2\t3\r\n10.0.0.9\tCaf\xe9\tKMV\t\t1\t2\t3\r\n"));
    // Reading strips the line ends again, so the list comes back unchanged.
    EXPECT_EQ(ReadHostFile(path), lines);

    // A hand-edited file with a blank last line gives an empty last line (which the reader
    // of lines then refuses); LF-only ends are read too.
    QFile edited(dir.filePath("edited.hst"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // "x" ends with CR LF, "y" with a bare LF, and the CR LF after it makes an empty third line; a
    // final line end alone adds no line, as the round trip above shows.
    edited.write("x\r\ny\n\r\n");
    edited.close();
    EXPECT_EQ(ReadHostFile(edited.fileName()), (QStringList{"x", "y", ""}));
}

// The device chooses its name: TAB, CR and LF in it (or in any text field) must not cost the
// row, nor the rows after it, when the table is exported and imported again.
TEST(HostFile, TabCrAndLfInTextFieldsBecomeBlanks) {
    // Each TAB, CR and LF becomes one blank and is not removed: the CR LF inside the name turns
    // into two blanks.
    const TDeviceInfo written =
        Device(QStringLiteral("10.0.0.\t7"), QStringLiteral("Lobby\tAP\r\n2"), ptBridge,
               QStringLiteral("00:11\n"), 3000, 5000, 0x10);
    const QString line = FormatHostLine(written, '\t');
    // Features 0x10 are written as 16, since numbers in the file are decimal.
    EXPECT_EQ(line, QStringLiteral("10.0.0. 7\tLobby AP  2\tBridge\t00:11 \t3000\t5000\t16"));
    TDeviceInfo read;
    ParseHostLine(line, '\t', read);
    EXPECT_EQ(read.DeviceName, QStringLiteral("Lobby AP  2"));

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("names.hst");
    const TDeviceInfo after = Device("10.0.0.8", "next", ptWEB, "", 1000, 1000, 0);
    // The row written after the folded one must still read back as a line of its own with its own
    // address.
    WriteHostFile(path, {line, FormatHostLine(after, '\t')});
    const QStringList lines = ReadHostFile(path);
    ASSERT_EQ(lines.size(), 2);
    ParseHostLine(lines[1], '\t', read);
    EXPECT_EQ(read.Address, QStringLiteral("10.0.0.8"));
}

namespace {

// What a text field reads back as: TAB, CR and LF folded into blanks.
QString Folded(QString text) {
    // Replaces in place, so the text keeps its length, as FormatHostLine's folding does.
    for (QChar& c : text)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// Latin-1 text, often with the characters that separate fields and lines.
QString RandomText(std::mt19937& random) {
    // Besides the field and line separators the list holds a NUL, é, ÿ and the no-break space
    // 0xA0, covering both ends of the Latin-1 range and a character that looks like a blank.
    static const char16_t kSpecial[] = {u'\t', u'\r', u'\n', u' ', u'\0', 0xE9, 0xFF, 0xA0};
    const int length = std::uniform_int_distribution<int>(0, 12)(random);
    QString text;
    for (int i = 0; i < length; ++i) {
        std::uniform_int_distribution<size_t> special(0, std::size(kSpecial) - 1);
        // About one character in four comes from the special list; the rest are any code from 0 to
        // 255, which may also hit a special one.
        if (std::uniform_int_distribution<int>(0, 3)(random) == 0)
            text += QChar(kSpecial[special(random)]);
        else
            text += QChar(std::uniform_int_distribution<int>(0, 255)(random));
    }
    return text;
}

// Half the draws are INT32_MIN or INT32_MAX, the edges of the range a line accepts; the rest cast
// the generator's raw 32-bit output, so negatives occur too.
int32_t RandomNumber(std::mt19937& random) {
    switch (std::uniform_int_distribution<int>(0, 3)(random)) {
    case 0:
        return std::numeric_limits<int32_t>::min();
    case 1:
        return std::numeric_limits<int32_t>::max();
    default:
        return static_cast<int32_t>(random());
    }
}

} // namespace

// Any record written to a file and read back is the same record up to that folding.
TEST(HostFile, AnyRecordWrittenAndReadBackIsTheSameUpToFolding) {
    std::mt19937 random(20240508); // fixed seed: a failure repeats
    constexpr int kRecords = 3000;
    std::vector<TDeviceInfo> written;
    QStringList lines;
    for (int i = 0; i < kRecords; ++i) {
        TDeviceInfo device;
        // Every third address is a dotted form built from i; the others are random text like the
        // name and MAC.
        device.Address =
            i % 3 == 0 ? QStringLiteral("10.%1.%2.%3").arg(i % 256).arg(i / 256 % 256).arg(i % 7)
                       : RandomText(random);
        device.DeviceName = RandomText(random);
        // The whole 0..255 range is drawn, so about 250 of 256 values have no name of their own.
        device.ProductType =
            static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 255)(random));
        device.MacAddress = RandomText(random);
        device.SnmpTimeout = RandomNumber(random);
        device.RefreshInterval = RandomNumber(random);
        device.Features = RandomNumber(random);
        written.push_back(device);
        lines << FormatHostLine(device, '\t');
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("random.hst");
    // All records share one file, so the count read back checks that folding keeps every record on
    // its own line.
    WriteHostFile(path, lines);
    const QStringList read = ReadHostFile(path);
    ASSERT_EQ(read.size(), kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const TDeviceInfo& w = written[static_cast<size_t>(i)];
        TDeviceInfo r;
        ASSERT_NO_THROW(ParseHostLine(read[i], '\t', r)) << "record " << i;
        ASSERT_EQ(r.Address, Folded(w.Address)) << "record " << i;
        ASSERT_EQ(r.DeviceName, Folded(w.DeviceName)) << "record " << i;
        // A value outside 1..6 is written as Unknown and so reads back as 0.
        ASSERT_EQ(r.ProductType, w.ProductType >= 1 && w.ProductType <= 6 ? w.ProductType : 0)
            << "record " << i;
        ASSERT_EQ(r.MacAddress, Folded(w.MacAddress)) << "record " << i;
        ASSERT_EQ(r.SnmpTimeout, w.SnmpTimeout) << "record " << i;
        ASSERT_EQ(r.RefreshInterval, w.RefreshInterval) << "record " << i;
        ASSERT_EQ(r.Features, w.Features) << "record " << i;
    }
}

TEST(HostFile, RecordsAreTakenUpToTheBadLineWhichIsNamed) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("broken.hst");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Only the third line is bad: the TAB before its CR LF makes an eighth field.
    file.write("10.0.0.1\tA\tWEB\t\t1000\t2000\t0\n"     // LF only
               "10.0.0.2\tB\tKMV\t\t1000\t2000\t0\r\n"   // CR LF
               "10.0.0.3\tC\tWEB\t\t1000\t2000\t0\t\r\n" // an eighth field
               "10.0.0.4\tD\tWEB\t\t1000\t2000\t0\r\n");
    file.close();
    QStringList taken;
    try {
        // Records from the lines before the bad one reach the callback before the error is thrown.
        ReadHostRecords(path, [&](const TDeviceInfo& device) { taken << device.Address; });
        ADD_FAILURE() << "the bad line passed";
    } catch (const ETextLineError& error) {
        EXPECT_EQ(error.Reason(), QStringLiteral("File format is invalid!"));
        // Lines count from 1, and a LF-only line counts the same as a CR LF one.
        EXPECT_EQ(error.LineNumber(), 3);
        EXPECT_EQ(error.FileName(), path);
    }
    EXPECT_EQ(taken, (QStringList{"10.0.0.1", "10.0.0.2"}));

    // A file that cannot be read is no line error, and nothing is taken.
    taken.clear();
    try {
        ReadHostRecords(dir.filePath("missing.hst"),
                        [&](const TDeviceInfo& device) { taken << device.Address; });
        ADD_FAILURE() << "a missing file was read";
    } catch (const ETextLineError&) {
        ADD_FAILURE() << "a missing file is no line error";
    } catch (const EError&) {
    }
    EXPECT_TRUE(taken.isEmpty());
}

TEST(HostFile, ReadAndWriteErrorsAreReportedAndKeepTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A missing file throws and does not give an empty list.
    EXPECT_THROW(ReadHostFile(dir.filePath("missing.hst")), EError);

    const QString path = dir.filePath("readonly.hst");
    WriteHostFile(path, {QStringLiteral("old")});
    // Read-only for owner and user, so the next write cannot open the file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    EXPECT_THROW(WriteHostFile(path, {QStringLiteral("new")}), EError);
    // The failed write left the old content in place.
    EXPECT_EQ(ReadHostFile(path), QStringList{QStringLiteral("old")});
    // The writer does not create missing folders, so this path fails too.
    EXPECT_THROW(WriteHostFile(dir.filePath("no/such/dir/x.hst"), {QStringLiteral("new")}), EError);
}

// A full disk: the export says so (naming the file and the reason), the old table stays as it
// was and no temporary file is left behind; once there is room again it is written.
TEST(HostFile, AnExportOntoAFullDiskFailsAndKeepsTheOldFile) {
    using TestSupport::SmallFileSystem;
    // Every mode of the small file system is tried in turn; disk.What names it in the failure
    // trace.
    for (const SmallFileSystem::TMode mode : SmallFileSystem::Modes()) {
        SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("site.hst"));
        const QStringList old = {FormatHostLine(
            Device("10.0.0.1", "Lobby", ptLX310, "00:0a:ff:01:02:03", 3000, 5000, 0x1A0),
            QLatin1Char('\t'))};
        WriteHostFile(path, old);
        QStringList lines;
        for (int i = 0; i < 200; ++i) // more than a block
            lines << FormatHostLine(Device(QStringLiteral("10.0.%1.%2").arg(i / 250).arg(i % 250),
                                           QStringLiteral("Device %1").arg(i), ptWEB,
                                           "00:0a:ff:01:02:03", 3000, 5000, 0),
                                    QLatin1Char('\t'));
        // The disk is filled only after the old table is written, so that table can be demanded
        // back unchanged.
        ASSERT_TRUE(disk.Fill());
        try {
            WriteHostFile(path, lines);
            ADD_FAILURE() << "a write onto a full disk was reported as done";
        } catch (const EError& error) {
            EXPECT_TRUE(error.Message().contains(path)) << error.Message().toStdString();
            // The path is followed by ": " and the reason.
            EXPECT_TRUE(error.Message().contains(QLatin1String(": "))) << "and why";
        }
        disk.Release();
        EXPECT_EQ(ReadHostFile(path), old);
        // Hidden files are listed too, so a dot-named leftover would also be caught.
        const QStringList left = QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(QSet<QString>(left.begin(), left.end())
                        .subtract({QStringLiteral("site.hst")})
                        .isEmpty())
            << left.join(u' ').toStdString();
        // With room again the same write succeeds and replaces the old table in full.
        WriteHostFile(path, lines);
        EXPECT_EQ(ReadHostFile(path), lines);
    }
}
