// The configuration file container: reading, writing in place, line ends, Latin-1, limits,
// and saving without ever leaving half a file.

#include "core/common/error.h"
#include "core/config/profile_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TProfileFile FromText(const char* text) {
    TProfileFile file;
    file.SetData(QByteArray(text));
    return file;
}

struct TReadCase {
    const char* Name;
    const char* Text;
    const char* Section;
    const char* Key;
    const char* Expected; // nullptr: the default comes back
};

class ProfileReadString : public ::testing::TestWithParam<TReadCase> {};

TEST_P(ProfileReadString, GivesTheValueAsWritten) {
    const TReadCase& c = GetParam();
    const TProfileFile file = FromText(c.Text);
    const QString value = file.ReadString(QString::fromLatin1(c.Section),
                                          QString::fromLatin1(c.Key), QStringLiteral("<def>"));
    EXPECT_EQ(value, c.Expected ? QString::fromLatin1(c.Expected) : QStringLiteral("<def>"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadString,
    ::testing::Values(
        TReadCase{"plain", "[IP]\r\nIP Address=10.0.0.1\r\n", "IP", "IP Address", "10.0.0.1"},
        TReadCase{"section_case", "[wireless]\r\nSSID=lab\r\n", "Wireless", "SSID", "lab"},
        TReadCase{"key_case", "[Wireless]\r\nssid=lab\r\n", "WIRELESS", "SSID", "lab"},
        TReadCase{"lf_only", "[A]\nk=v\n[B]\nk=w\n", "B", "k", "w"},
        TReadCase{"no_final_newline", "[A]\r\nk=v", "A", "k", "v"},
        TReadCase{"blanks_kept", "[A]\r\nName= two  blanks \r\n", "A", "Name", " two  blanks "},
        TReadCase{"blanks_around_key", "[A]\r\n  Name  =x\r\n", "A", "name", "x"},
        TReadCase{"equals_in_value", "[A]\r\nk=a=b\r\n", "A", "k", "a=b"},
        TReadCase{"empty_value", "[A]\r\nk=\r\n", "A", "k", ""},
        TReadCase{"missing_key", "[A]\r\nk=v\r\n", "A", "other", nullptr},
        TReadCase{"missing_section", "[A]\r\nk=v\r\n", "B", "k", nullptr},
        TReadCase{"key_of_other_section", "[A]\r\nk=v\r\n[B]\r\nx=1\r\n", "B", "k", nullptr},
        TReadCase{"first_duplicate_wins", "[A]\r\nk=1\r\nk=2\r\n", "A", "k", "1"},
        TReadCase{"first_section_wins", "[A]\r\nk=1\r\n[a]\r\nk=2\r\n", "A", "k", "1"},
        TReadCase{"comment_is_no_key", "[A]\r\n;k=1\r\n", "A", ";k", nullptr},
        TReadCase{"blank_section_line", " [ A ] \r\nk=v\r\n", "A", "k", "v"},
        TReadCase{"tab_kept", "[A]\r\nk=a\tb\r\n", "A", "k", "a\tb"}),
    [](const ::testing::TestParamInfo<TReadCase>& info) { return std::string(info.param.Name); });

struct TIntegerCase {
    const char* Value;
    int Expected; // with default -99
};

class ProfileReadInteger : public ::testing::TestWithParam<TIntegerCase> {};

TEST_P(ProfileReadInteger, ReadsDecimalAndHexOrGivesTheDefault) {
    const TIntegerCase& c = GetParam();
    TProfileFile file;
    file.WriteString(QStringLiteral("S"), QStringLiteral("k"), QString::fromLatin1(c.Value));
    EXPECT_EQ(file.ReadInteger(QStringLiteral("S"), QStringLiteral("k"), -99), c.Expected)
        << c.Value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadInteger,
    ::testing::Values(TIntegerCase{"600", 600}, TIntegerCase{"-1", -1}, TIntegerCase{"+7", 7},
                      TIntegerCase{" 42 ", 42}, TIntegerCase{"0x1F", 31}, TIntegerCase{"0X10", 16},
                      TIntegerCase{"0xFFFFFFFF", -1}, TIntegerCase{"0x123456789", -99},
                      TIntegerCase{"0x", -99}, TIntegerCase{"12abc", -99}, TIntegerCase{"", -99},
                      TIntegerCase{"1.5", -99}, TIntegerCase{"2147483648", -99},
                      TIntegerCase{"-2147483648", -2147483647 - 1}));

TEST(ProfileFile, BooleansAreIntegers) {
    const TProfileFile file = FromText("[A]\r\none=1\r\ntwo=2\r\nzero=0\r\nword=yes\r\n");
    EXPECT_TRUE(file.ReadBool("A", "one", false));
    EXPECT_TRUE(file.ReadBool("A", "two", false));
    EXPECT_FALSE(file.ReadBool("A", "zero", true));
    EXPECT_TRUE(file.ReadBool("A", "word", true));
    EXPECT_FALSE(file.ReadBool("A", "missing", false));
    TProfileFile out;
    out.WriteBool("A", "on", true);
    out.WriteBool("A", "off", false);
    EXPECT_EQ(out.Data(), QByteArray("[A]\r\non=1\r\noff=0\r\n"));
}

// Reads are capped at 2047 characters: a 3000-character value comes back as its first 2047, and a
// value of exactly 2047 comes back whole.
TEST(ProfileFile, ValuesReadAreAtMost2047Characters) {
    TProfileFile file;
    file.WriteString("A", "long", QString(3000, u'x'));
    EXPECT_EQ(file.ReadString("A", "long", {}).size(), 2047);
    file.WriteString("A", "fits", QString(2047, u'y'));
    EXPECT_EQ(file.ReadString("A", "fits", {}), QString(2047, u'y'));
}

// The expected text shows several rules. Every line goes out with CRLF, though the input used LF.
// A replaced key keeps the file's own spelling, "ssid" under "[wireless]". A new key in an
// existing section goes after that section's last key and before the blank line that ends it. A
// section that does not exist yet is added at the end of the file.
TEST(ProfileFile, WritingReplacesTheKeyAndKeepsEveryOtherLine) {
    TProfileFile file = FromText("; made by hand\n"
                                 "[Bridge]\n"
                                 "Peer Bridge MAC Address=00:11:22:33:44:55\n"
                                 "\n"
                                 "[wireless]\n"
                                 "ssid=old\n"
                                 "Custom=kept\n"
                                 "\n"
                                 "[Header]\n"
                                 "Device=Bridge\n");
    file.WriteString("Wireless", "SSID", "new");
    file.WriteString("Wireless", "Tx Rate", "5");
    file.WriteString("Header", "Device", "WEB");
    file.WriteString("IP", "IP Address", "10.0.0.2");
    EXPECT_EQ(file.Data(), QByteArray("; made by hand\r\n"
                                      "[Bridge]\r\n"
                                      "Peer Bridge MAC Address=00:11:22:33:44:55\r\n"
                                      "\r\n"
                                      "[wireless]\r\n"
                                      "ssid=new\r\n"
                                      "Custom=kept\r\n"
                                      "Tx Rate=5\r\n"
                                      "\r\n"
                                      "[Header]\r\n"
                                      "Device=WEB\r\n"
                                      "[IP]\r\n"
                                      "IP Address=10.0.0.2\r\n"));
}

// Sections and Keys give names as they were first written and in that order, while the lookups
// match "ip", "wireless" and "WIRELESS" without regard to case.
TEST(ProfileFile, NewSectionsAndKeysKeepTheOrderTheyAreWrittenIn) {
    TProfileFile file;
    file.WriteString("IP", "DHCP", "0");
    file.WriteString("IP", "IP Address", "1.2.3.4");
    file.WriteString("Wireless", "Name", "ap");
    file.WriteString("Header", "Device", "WEB");
    EXPECT_EQ(file.Sections(), QStringList({"IP", "Wireless", "Header"}));
    EXPECT_EQ(file.Keys("ip"), QStringList({"DHCP", "IP Address"}));
    EXPECT_TRUE(file.SectionExists("wireless"));
    EXPECT_TRUE(file.ValueExists("WIRELESS", "name"));
    EXPECT_FALSE(file.ValueExists("Wireless", "SSID"));
}

// CR and LF inside a value each become one blank. So "one\r\n[Injected]" turns into "one
// [Injected]" with two blanks, and the text stays in the value instead of opening a section.
TEST(ProfileFile, ValuesNeverStartANewLine) {
    TProfileFile file;
    file.WriteString("A", "k", "one\r\n[Injected]\nx=1");
    EXPECT_EQ(file.Data(), QByteArray("[A]\r\nk=one  [Injected] x=1\r\n"));
    EXPECT_FALSE(file.SectionExists("Injected"));
}

// The section name matches without regard to case, and the header goes together with every key
// line under it. Erasing a section that is not there leaves the data byte for byte as it was.
TEST(ProfileFile, EraseSectionRemovesItsLinesOnly) {
    TProfileFile file =
        FromText("[Mac Access Ctrls]\nCount=2\nMac 0=a\nMac 1=b\n[WEP]\nMethod=1\n");
    file.EraseSection("MAC ACCESS CTRLS");
    EXPECT_EQ(file.Data(), QByteArray("[WEP]\r\nMethod=1\r\n"));
    file.EraseSection("missing");
    EXPECT_EQ(file.Data(), QByteArray("[WEP]\r\nMethod=1\r\n"));
}

// The byte 0xE9 must read as the one character the test spells in UTF-8. The one character written
// must go out as the single byte 0xFC, so neither direction uses UTF-8.
TEST(ProfileFile, TextIsLatin1BothWays) {
    TProfileFile file;
    file.SetData(QByteArray("[A]\nName=Caf\xE9\n"));
    EXPECT_EQ(file.ReadString("A", "Name", {}), QString::fromUtf8("Caf\xC3\xA9"));
    file.WriteString("A", "Other", QString::fromUtf8("\xC3\xBC"));
    EXPECT_TRUE(file.Data().contains("Other=\xFC\r\n"));
}

TEST(ProfileFile, ReadsLinesEndedByLfOrCrLf) {
    TProfileFile file;
    // "\r\n\n" ends Y's line and then gives a blank line. The value of Z holds a lone CR and must
    // come back unchanged.
    file.SetData(QByteArray("[A]\r\nX=1\nY=two\r\n\n[B]\nZ=a\rb"));
    EXPECT_EQ(file.ReadString("A", "X", {}), QStringLiteral("1"));
    EXPECT_EQ(file.ReadString("A", "Y", {}), QStringLiteral("two"));
    // A lone CR ends no line.
    EXPECT_EQ(file.ReadString("B", "Z", {}), QStringLiteral("a\rb"));
    // Empty input gives empty output, with no line end added.
    TProfileFile empty;
    empty.SetData(QByteArray());
    EXPECT_TRUE(empty.Data().isEmpty());
}

// The mask 0777 keeps only the permission bits, and 0600 means read and write for the owner alone.
// The read back uses lower-case names, so it also checks case-insensitive lookup after a round
// trip.
TEST(ProfileFile, SaveCreatesAnOwnerOnlyFileAndLoadReadsItBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("ap.cfg");
    TProfileFile file;
    file.WriteString("IP", "IP Address", "10.1.1.1");
    file.Save(path);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    TProfileFile again;
    again.Load(path);
    EXPECT_EQ(again.ReadString("ip", "ip address", {}), QStringLiteral("10.1.1.1"));
    // Only our files are in the folder: no temporary file stayed behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList({"ap.cfg"}));
    // A file others could read is replaced by one they cannot.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // The file was opened to 0644 just before, and this save must still leave 0600. So Save sets
    // the mode itself rather than keeping the one already on disk.
    again.Save(path);
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A folder that holds a file cannot be replaced by a file. Save has to throw EError with the exact
// message, and the folder's contents must survive.
TEST(ProfileFile, ASaveThatCannotWriteLeavesWhatWasThere) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The target is a folder: the file cannot be replaced.
    const QString target = dir.filePath("taken.cfg");
    ASSERT_TRUE(QDir().mkpath(target + "/inside"));
    TProfileFile file;
    file.WriteString("A", "k", "v");
    try {
        file.Save(target);
        FAIL() << "no error";
    } catch (const EError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to %1").arg(target));
    }
    EXPECT_TRUE(QDir(target + "/inside").exists());
    // A target whose folder does not exist must also throw, not create the folder.
    EXPECT_THROW(file.Save(dir.filePath("no/such/folder/x.cfg")), EError);
}

TEST(ProfileFile, LoadOfAMissingFileIsEmptyAndOfAHugeOneIsRefused) {
    QTemporaryDir dir;
    TProfileFile file;
    file.WriteString("A", "k", "v");
    // The key written before shows that Load of a missing file clears the old content without
    // throwing.
    file.Load(dir.filePath("missing.cfg"));
    EXPECT_TRUE(file.Sections().isEmpty());
    QFile huge(dir.filePath("huge.cfg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over kMaxFileSize is the smallest size that must be refused.
    ASSERT_TRUE(huge.resize(TProfileFile::kMaxFileSize + 1));
    huge.close();
    EXPECT_THROW(file.Load(huge.fileName()), EError);
}

} // namespace
