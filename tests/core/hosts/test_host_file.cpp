// The host table file: line format, refused lines and the file itself.

#include "core/hosts/host_file.h"
#include "core/snmp/mib.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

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

// FormatHostLine joins the seven fields with the given separator and adds none after the last. The
// product type is written by its name, not its number. A default record still gives seven fields:
// empty texts, the type name "Unknown" and zeros, so the line keeps six separators.
TEST(HostFile, FormatJoinsTheSevenFields) {
    const TDeviceInfo device =
        Device("10.0.0.2", "Lobby AP", ptLX4810, "00:0a:ff:01:02:03", 3000, 5000, -416);
    EXPECT_EQ(FormatHostLine(device, '\t'),
              QStringLiteral("10.0.0.2\tLobby AP\tLX4810\t00:0a:ff:01:02:03\t3000\t5000\t-416"));
    EXPECT_EQ(FormatHostLine(TDeviceInfo{}, '\t'), QStringLiteral("\t\tUnknown\t\t0\t0\t0"));
}

// Round trip for each product type code from 0 to 6. Each type's name must parse back to the same
// code, and the streamed ProductTypeName shows which type failed.
TEST(HostFile, FormatThenParseKeepsEveryStoredField) {
    for (uint8_t type = 0; type <= 6; ++type) {
        const TDeviceInfo written =
            Device(QStringLiteral("127.0.1.%1").arg(type + 1), QStringLiteral("dev %1").arg(type),
                   type, "00:11:22:33:44:55", 1000 + type, 999000, 0x1A0);
        TDeviceInfo read;
        // ParseHostLine's own result is not checked here; the field comparisons below are the
        // whole test.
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

// Type names are matched by exact case, so "web" gives ptUnknown, as does any other unknown name.
// Neither refuses the line. The address need not be numeric, and a leading plus sign is accepted
// on the features number.
TEST(HostFile, ParseAcceptsEmptyTextFieldsAndForeignTypeNames) {
    struct Case {
        const char* line;
        const char* address;
        uint8_t type;
        int features;
    };
    // Each case gives a line, then the address, product type and features it must parse to.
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
    // A line must split into exactly seven fields on the separator, with no quoting. The three
    // numbers must be whole decimal numbers that fit in 32 bits.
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
    };
    for (const char* line : lines) {
        // These values must survive every refused line, so the parser may not write any field
        // before the whole line has passed its checks.
        TDeviceInfo device = Device("keep", "keep", ptBridge, "keep", 1, 2, 3);
        try {
            ParseHostLine(QString::fromLatin1(line), '\t', device);
            // Reached only when ParseHostLine returned without throwing.
            ADD_FAILURE() << "accepted: " << line;
        } catch (const EError& error) {
            EXPECT_EQ(error.Message(), QStringLiteral("File format is invalid!")) << line;
        }
        EXPECT_EQ(device.Address, QStringLiteral("keep")) << line;
        EXPECT_EQ(device.SnmpTimeout, 1) << line;
    }
}

// The writer ends every line, the last one included, with CR LF. The name byte 0xE9 is stored as
// that single byte, one byte per character, and reading the file back gives the same list.
TEST(HostFile, WritesCrLfLinesAndReadsThemBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("hosts.hst");
    const QStringList lines = {QStringLiteral("a\tb\tWEB\tc\t1\t2\t3"),
                               QString::fromLatin1("10.0.0.9\tCaf\xe9\tKMV\t\t1\t2\t3")};
    WriteHostFile(path, lines);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(),
              QByteArray("a\tb\tWEB\tc\t1\t2\t3\r\n10.0.0.9\tCaf\xe9\tKMV\t\t1\t2\t3\r\n"));
    EXPECT_EQ(ReadHostFile(path), lines);

    // A hand-edited file with a blank last line gives an empty last line (which the reader
    // of lines then refuses); LF-only ends are read too.
    QFile edited(dir.filePath("edited.hst"));
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    // Line ends are CR LF after x and a bare LF after y, then a CR LF that closes an empty third
    // line. The final line end adds no fourth entry.
    edited.write("x\r\ny\n\r\n");
    edited.close();
    // The extra parentheses keep the commas of the braced list out of the macro's argument list.
    EXPECT_EQ(ReadHostFile(edited.fileName()), (QStringList{"x", "y", ""}));
}

// A missing file, a read-only target and a path in a missing directory each throw EError.
TEST(HostFile, ReadAndWriteErrorsAreReportedAndKeepTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_THROW(ReadHostFile(dir.filePath("missing.hst")), EError);

    const QString path = dir.filePath("readonly.hst");
    WriteHostFile(path, {QStringLiteral("old")});
    // Removes write permission so the second write has to fail.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadUser));
    EXPECT_THROW(WriteHostFile(path, {QStringLiteral("new")}), EError);
    // The failed write must leave the earlier content in place, not an empty or partial file.
    EXPECT_EQ(ReadHostFile(path), QStringList{QStringLiteral("old")});
    EXPECT_THROW(WriteHostFile(dir.filePath("no/such/dir/x.hst"), {QStringLiteral("new")}), EError);
}
