// The MIB variable model: device prefixes, value display and parsing, vocabularies,
// choice-table lookups and the small conversions.

#include "core/snmp/mib.h"

#include <gtest/gtest.h>

namespace {

// Narrows each int to one char, so byte values such as 0xFF or 0xA6 can be written as plain
// literals without a cast on each.
QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

// Two entries carry the ORVDevice placeholder and the middle one is a full numeric OID, so every
// prefix case shows both a rewritten entry and one that passes through untouched.
TMibArray SampleMibs() {
    return {
        {QStringLiteral("Name"), QStringLiteral("ORVDevice.1.6.0"), mibOctetString, {}},
        {QStringLiteral("UpTime"), QStringLiteral("1.3.6.1.2.1.1.3.0"), mibTimeTicks, {}},
        {QStringLiteral("Channel"), QStringLiteral("ORVDevice.4.1.1.20.0"), mibInteger, {}},
    };
}

// Collects the OIDs in table order, so a whole table can be compared in one EXPECT_EQ.
QStringList Oids(const TMibArray& mibs) {
    QStringList oids;
    for (const TMib& mib : mibs)
        oids << mib.Oid;
    return oids;
}

// DeviceMibs returns a rewritten copy in which ORVDevice becomes "1.3.6.1.4.1.6923." plus a digit
// taken from the type: 1, 5 and 6 map to themselves, and the cases show 0x85 resolving like 5 and
// 0x83 to digit 3.
TEST(MibPrefix, DeviceMibsResolvesEverySupportedType) {
    struct Case {
        uint8_t type;
        QStringList expected;
    };
    const Case cases[] = {
        {1, {"1.3.6.1.4.1.6923.1.1.6.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.6923.1.4.1.1.20.0"}},
        {5, {"1.3.6.1.4.1.6923.5.1.6.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.6923.5.4.1.1.20.0"}},
        {0x85, {"1.3.6.1.4.1.6923.5.1.6.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.6923.5.4.1.1.20.0"}},
        {6, {"1.3.6.1.4.1.6923.6.1.6.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.6923.6.4.1.1.20.0"}},
        {0x83, {"1.3.6.1.4.1.6923.3.1.6.0", "1.3.6.1.2.1.1.3.0", "1.3.6.1.4.1.6923.3.4.1.1.20.0"}},
    };
    // The table stays const and is checked after each call, which shows that DeviceMibs works on
    // its own copy.
    const TMibArray table = SampleMibs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const TMibArray mibs = DeviceMibs(table, c.type);
        EXPECT_EQ(Oids(mibs), c.expected);
        // Must hold before mibs[0] and mibs[1] are indexed below; the OID comparison above does
        // not index, so it can run first.
        ASSERT_EQ(mibs.size(), 3);
        EXPECT_EQ(mibs[0].Name, "Name");
        EXPECT_EQ(mibs[1].MibType, mibTimeTicks);
        // The source table is never touched.
        EXPECT_EQ(table[0].Oid, "ORVDevice.1.6.0");
    }
}

// Every listed type, including 0x80 and 0x87 next to the accepted 0x83 and 0x85, raises EError
// with this exact message, and the array comes back unchanged, so no entry is rewritten before the
// refusal.
TEST(MibPrefix, UnsupportedTypeRaisesAndLeavesArrayUnchanged) {
    for (int type : {0, 7, 0x80, 0x87, 0xFF}) {
        SCOPED_TRACE(type);
        TMibArray mibs = SampleMibs();
        try {
            // High gives the last valid index, here 2, so all three entries are in range.
            ApplyDevicePrefix(mibs, High(mibs), static_cast<uint8_t>(type));
            // ADD_FAILURE instead of FAIL, so the check that the array is unchanged still runs
            // when no exception comes.
            ADD_FAILURE() << "no exception";
        } catch (const EError& e) {
            EXPECT_EQ(e.Message(), "UnSupport Device!");
        }
        EXPECT_EQ(Oids(mibs), Oids(SampleMibs()));
        // A fresh table is passed because DeviceMibs takes its source by value or const reference
        // and must raise the same error type.
        EXPECT_THROW(DeviceMibs(SampleMibs(), static_cast<uint8_t>(type)), EError);
    }
}

// The high index is inclusive: -1 copies nothing, 0 copies one entry, and 99 is cut down to the
// three entries that exist.
TEST(MibPrefix, HighIndexLimitsCopyAndReplace) {
    const TMibArray table = SampleMibs();
    EXPECT_TRUE(CopyMibs(table, -1).isEmpty());
    EXPECT_EQ(CopyMibs(table, 0).size(), 1);
    EXPECT_EQ(CopyMibs(table, 99).size(), 3); // a high index past the end stops at the end

    TMibArray mibs = table;
    // With high 1 only entries 0 and 1 are looked at; entry 1 has no placeholder and stays as it
    // is, and entry 2 keeps "ORVDevice" because it lies past the high index.
    ApplyDevicePrefix(mibs, 1, 2);
    EXPECT_EQ(Oids(mibs), QStringList({"1.3.6.1.4.1.6923.2.1.6.0", "1.3.6.1.2.1.1.3.0",
                                       "ORVDevice.4.1.1.20.0"}));

    // Only the first occurrence is replaced, and only an exact (case-sensitive) match.
    TMibArray twice = {{"x", "ORVDevice.ORVDevice.1", 1, {}}, {"y", "orvdevice.1", 1, {}}};
    // Trace: "ORVDevice.ORVDevice.1" becomes "9.ORVDevice.1", the second occurrence left alone,
    // while "orvdevice.1" does not match and is kept.
    ReplaceOidPrefix(twice, High(twice), "ORVDevice", "9");
    EXPECT_EQ(Oids(twice), QStringList({"9.ORVDevice.1", "orvdevice.1"}));

    // dest starts default-built, so all four compared fields must come from CopyMib, including the
    // byte-array Value.
    TMib dest;
    const TMib source{"Name", "1.2.3", mibMacAddress, Bytes({1, 2, 3, 4, 5, 6})};
    CopyMib(dest, source);
    EXPECT_EQ(dest.Name, source.Name);
    EXPECT_EQ(dest.Oid, source.Oid);
    EXPECT_EQ(dest.MibType, source.MibType);
    EXPECT_EQ(dest.Value, source.Value);
}

// Time ticks count hundredths of a second and show as hours:minutes:seconds:milliseconds, with
// hours never folded into days: 12345 is 123.45 s, so 0:2:3:450, and 8640000 is 24:0:0:0. Text
// that is no number passes through unchanged.
TEST(MibDisplay, ValuesShowAsTheOperatorSeesThem) {
    struct Case {
        const char* what;
        int type;
        QVariant value;
        QVariant expected;
    };
    // MAC values always show six lowercase hex pairs, zero-filled when short; text "AB" is read as
    // the bytes 0x41 0x42, and only an unset QVariant gives an empty string. A rate mask shows its
    // first byte as a number, 0 when there is none.
    const Case cases[] = {
        {"ticks zero", mibTimeTicks, QString("0"), QString("0:0:0:0")},
        {"ticks one hour", mibTimeTicks, QString("360000"), QString("1:0:0:0")},
        {"ticks mixed", mibTimeTicks, QString("12345"), QString("0:2:3:450")},
        {"ticks no day fold", mibTimeTicks, QString("8640000"), QString("24:0:0:0")},
        {"ticks 32-bit max", mibTimeTicks, QString("4294967295"), QString("11930:27:52:950")},
        {"ticks not a number", mibTimeTicks, QString("soon"), QString("soon")},
        {"mac", mibMacAddress, Bytes({0x00, 0x0A, 0xFF, 0x01, 0x02, 0x03}),
         QString("00:0a:ff:01:02:03")},
        {"mac short", mibMacAddress, Bytes({0xAB, 0xCD}), QString("ab:cd:00:00:00:00")},
        {"mac empty", mibMacAddress, QByteArray(), QString("00:00:00:00:00:00")},
        {"mac as text", mibMacAddress, QString("AB"), QString("41:42:00:00:00:00")},
        {"mac never read", mibMacAddress, QVariant(), QString()},
        {"rate mask", mibRateMask, Bytes({0x0F, 0x01, 0x02, 0x03}), 15},
        {"rate mask short", mibRateMask, QByteArray(), 0},
        {"domains two", mibDomainList, Bytes({1, 0, 0x10, 0x20, 0, 0, 0, 0}), QString("US,Canada")},
        {"domains one", mibDomainList, Bytes({0, 0, 0x40, 0x10, 0, 0, 0, 0}), QString("Japan")},
        {"domains unknown first", mibDomainList, Bytes({1, 0, 0x99, 0x30, 0, 0, 0, 0}),
         QString(",Europe")},
        {"domains count capped at six", mibDomainList,
         Bytes({0x00, 0x01, 0x10, 0x20, 0x30, 0x31, 0x32, 0x40}),
         QString("US,Canada,Europe,Spain,France,Japan")},
        {"domains short", mibDomainList, Bytes({2, 0, 0x41}), QString("Japan")},
        {"six macs", mibSixMacs,
         Bytes({1,    2,    3,    4,    5,    6,    0x11, 0x12, 0x13, 0x14, 0x15, 0x16,
                0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36,
                0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}),
         QString("01:02:03:04:05:06,11:12:13:14:15:16,21:22:23:24:25:26,31:32:33:34:35:36,"
                 "41:42:43:44:45:46,a1:a2:a3:a4:a5:a6")},
        {"six macs short", mibSixMacs, Bytes({0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 0x01}),
         QString("ff:ee:dd:cc:bb:aa,01:00:00:00:00:00,00:00:00:00:00:00,00:00:00:00:00:00,"
                 "00:00:00:00:00:00,00:00:00:00:00:00")},
        {"integer unchanged", mibInteger, QString("-7"), QString("-7")},
        {"text unchanged", mibOctetString, QString("lobby ap"), QString("lobby ap")},
        {"ip unchanged", mibIpAddress, QString("10.0.0.1"), QString("10.0.0.1")},
        {"wep key unchanged", mibWepKey, Bytes({0, 1, 2}), Bytes({0, 1, 2})},
    };
    // Only Type and Value vary per case; the name and OID are fixed and play no part in the
    // display.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TMib mib{"v", "1.3.6.1", c.type, c.value};
        EXPECT_EQ(MibDisplayValue(mib), c.expected);
    }
}

// Each MAC piece is hex; missing pieces become 0, pieces past six are ignored, and only the low
// eight bits are kept, so "1ff" gives 0xFF. For six MACs each comma group is parsed the same way
// and an empty group gives six zero bytes; text types are stored as QString.
TEST(MibParse, OperatorTextBecomesTheValueToWrite) {
    struct Case {
        const char* what;
        int type;
        QString text;
        QVariant expected;
    };
    const Case cases[] = {
        {"mac short pieces", mibMacAddress, "0:a:ff:1:2:3", Bytes({0, 0x0A, 0xFF, 1, 2, 3})},
        {"mac missing pieces", mibMacAddress, "aa:bb", Bytes({0xAA, 0xBB, 0, 0, 0, 0})},
        {"mac extra pieces ignored", mibMacAddress, "1:2:3:4:5:6:7", Bytes({1, 2, 3, 4, 5, 6})},
        {"mac low eight bits", mibMacAddress, "1ff:0", Bytes({0xFF, 0, 0, 0, 0, 0})},
        {"mac empty", mibMacAddress, "", Bytes({0, 0, 0, 0, 0, 0})},
        {"six macs", mibSixMacs, "1:2:3:4:5:6,a,b:c,,0:0:0:0:0:1,ff:ff:ff:ff:ff:ff",
         Bytes({1, 2, 3, 4, 5, 6, 0x0A, 0, 0, 0, 0, 0, 0x0B, 0x0C, 0,    0,    0,    0,
                0, 0, 0, 0, 0, 0, 0,    0, 0, 0, 0, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"text", mibOctetString, "lobby ap", QString("lobby ap")},
        {"integer", mibInteger, "11", QString("11")},
        {"wep key stays text", mibWepKey, "abc", QString("abc")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMib mib{"v", "1.3.6.1", c.type, {}};
        MibParseValue(mib, c.text);
        EXPECT_EQ(mib.Value, c.expected);
        // Parsing sets only Value and must leave the type as it was.
        EXPECT_EQ(mib.MibType, c.type);
    }
}

// A bad hex piece, an empty piece or a piece too long to parse raises EConvertError; for six MACs
// a group count other than six raises EListError. A trailing comma does not count as a sixth
// group, and empty text is a list error too.
TEST(MibParse, BadTextRaisesAndKeepsTheOldValue) {
    struct Case {
        const char* what;
        int type;
        QString text;
        bool listError; // else a conversion error
    };
    const Case cases[] = {
        {"mac not hex", mibMacAddress, "zz:1", false},
        {"mac empty piece", mibMacAddress, "1::2", false},
        {"mac too big", mibMacAddress, "123456789:1", false},
        {"six macs five groups", mibSixMacs, "1,2,3,4,5", true},
        {"six macs trailing comma only", mibSixMacs, "1,2,3,4,5,", true},
        {"six macs bad piece", mibSixMacs, "1,2,3,4,5,q", false},
        {"six macs empty", mibSixMacs, "", true},
    };
    // The old value is three bytes, which no successful parse produces, so a partial write would
    // show.
    const QByteArray old = Bytes({9, 9, 9});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TMib mib{"v", "1.3.6.1", c.type, old};
        if (c.listError)
            EXPECT_THROW(MibParseValue(mib, c.text), EListError);
        else
            EXPECT_THROW(MibParseValue(mib, c.text), EConvertError);
        // Holds on both error paths: the value is replaced only after the whole text has parsed.
        EXPECT_EQ(mib.Value, QVariant(old));
    }
}

// Parsing and then displaying gives back the same canonical text, because display writes lowercase
// two-digit pieces.
TEST(MibParse, MacTextRoundTrips) {
    for (const char* text : {"00:0a:ff:01:02:03", "de:ad:be:ef:00:01", "ff:ff:ff:ff:ff:ff"}) {
        TMib mib{"v", "1.3.6.1", mibMacAddress, {}};
        MibParseValue(mib, text);
        EXPECT_EQ(MibDisplayValue(mib).toString(), text);
    }
}

// Types 1 to 6 each have a name and an enterprise OID; any other value shows as "Unknown" and
// every reverse lookup maps it to 0.
TEST(MibVocabulary, ProductTypesAndStationRoles) {
    struct Type {
        int value;
        const char* name;
        const char* enterprise;
    };
    const Type types[] = {
        {0, "Unknown", nullptr},
        {1, "LX310/320", "1.3.6.1.4.1.6923.1"},
        {2, "Router", "1.3.6.1.4.1.6923.2"},
        {3, "WEB", "1.3.6.1.4.1.6923.3"},
        {4, "KMV", "1.3.6.1.4.1.6923.4"},
        {5, "Bridge", "1.3.6.1.4.1.6923.5"},
        {6, "LX4810", "1.3.6.1.4.1.6923.6"},
        {7, "Unknown", nullptr},
        {0x85, "Unknown", nullptr},
    };
    for (const Type& t : types) {
        SCOPED_TRACE(t.value);
        const bool known = t.value >= 1 && t.value <= 6;
        EXPECT_EQ(ProductTypeName(static_cast<uint8_t>(t.value)), t.name);
        EXPECT_EQ(ProductTypeFromName(t.name), known ? t.value : 0);
        EXPECT_EQ(ProductTypeFromValue(t.value), known ? t.value : 0);
        if (t.enterprise) {
            EXPECT_EQ(ProductTypeFromEnterprise(t.enterprise), t.value);
        }
    }
    EXPECT_EQ(ProductTypeFromValue(-1), 0);
    EXPECT_EQ(ProductTypeFromValue(261), 0);
    // Name lookup is exact: a different case, a trailing space, an empty string or a shortened
    // name all give 0.
    for (const char* text : {"bridge", "Bridge ", "", "LX310"})
        EXPECT_EQ(ProductTypeFromName(text), 0) << text;

    // The bare enterprise prefix counts as type 1; anything past one digit group, a trailing dot,
    // a leading space, extra digits run onto the prefix or an unrelated OID gives 0.
    EXPECT_EQ(ProductTypeFromEnterprise("1.3.6.1.4.1.6923"), 1);
    for (const char* text : {"1.3.6.1.4.1.6923.7", "1.3.6.1.4.1.6923.5.1", "1.3.6.1.4.1.6923.",
                             " 1.3.6.1.4.1.6923.5", "1.3.6.1.4.1.69235", "", "1.3.6.1.2.1.1.2.0"})
        EXPECT_EQ(ProductTypeFromEnterprise(text), 0) << text;

    const char* roles[] = {"Unknown", "STA", "WEB", "Client", "AP"};
    // Roles 1 to 4 pass through and every other value, -1 included, becomes 0, so indexing
    // roles[role] stays in bounds.
    for (int v = -1; v <= 6; ++v) {
        SCOPED_TRACE(v);
        const uint8_t role = StationRoleFromValue(v);
        EXPECT_EQ(role, (v >= 1 && v <= 4) ? v : 0);
        EXPECT_EQ(StationRoleName(role), roles[role]);
    }
    EXPECT_EQ(StationRoleName(9), "Unknown");
}

// The lookups return positions, not values; value 2 appears twice, so the first match wins.
TEST(MibChoices, LookupsByValueAndName) {
    const TIndexNameAry table = {{1, "Read"}, {2, "Read/Write"}, {3, "Disabled"}, {2, "Dup"}};
    struct Case {
        int high;
        int value;
        QString name;
        int defaultPosition;
        int positionOfValue;
        int positionOfName;
        QString nameOfValue;
        int valueOfName;
    };
    // When nothing matches, the default position is returned as is, and the name or value is read
    // from the entry at that position. A default outside 0..high gives an empty name and -1, and
    // with high -1 even default 0 is outside.
    const Case cases[] = {
        {3, 2, "Disabled", 0, 1, 2, "Read/Write", 3}, // first match wins
        {3, 9, "Nope", 1, 1, 1, "Read/Write", 2},     // default is a position
        {3, 9, "read", 0, 0, 0, "Read", 1},           // names are case-sensitive
        {1, 3, "Disabled", 0, 0, 0, "Read", 1},       // entries past high are not seen
        {3, 9, "Nope", -1, -1, -1, QString(), -1},    // default outside the table
        {3, 9, "Nope", 7, 7, 7, QString(), -1},
        {-1, 1, "Read", 0, 0, 0, QString(), -1}, // empty range
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(IndexOfValue(table, c.high, c.value, c.defaultPosition), c.positionOfValue);
        EXPECT_EQ(IndexOfName(table, c.high, c.name, c.defaultPosition), c.positionOfName);
        EXPECT_EQ(NameOfValue(table, c.high, c.value, c.defaultPosition), c.nameOfValue);
        EXPECT_EQ(ValueOfName(table, c.high, c.name, c.defaultPosition), c.valueOfName);
    }

    // Copies entries 0 through the high index, so high 1 gives two entries.
    const TIndexNameAry copy = MakeIndexNames(table, 1);
    ASSERT_EQ(copy.size(), 2);
    EXPECT_EQ(copy[1].Index, 2);
    EXPECT_EQ(copy[1].Name, "Read/Write");
    EXPECT_EQ(MakeIndexNames(table, High(table)).size(), 4);
}

// Both 64 and 65 map to Japan, which is why the domain display reads 0x40 and 0x41 as the same
// name.
TEST(MibChoices, RegulatoryDomains) {
    const TIndexNameAry& names = DomainNames();
    const QList<QPair<int, QString>> expected = {{16, "US"},    {32, "Canada"}, {48, "Europe"},
                                                 {49, "Spain"}, {50, "France"}, {64, "Japan"},
                                                 {65, "Japan"}};
    ASSERT_EQ(names.size(), expected.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(names[i].Index, expected[i].first);
        EXPECT_EQ(names[i].Name, expected[i].second);
    }
}

// Both ends are inclusive, and Clamp pulls a value to the nearer bound: 0 in 1..30 becomes 1 and
// 31 becomes 30.
TEST(MibConversions, RangesAndClamping) {
    struct Case {
        int lo, value, hi;
        bool inRange;
        int clamped;
    };
    const Case cases[] = {
        {1, 1, 30, true, 1},    {1, 30, 30, true, 30},  {1, 0, 30, false, 1},
        {1, 31, 30, false, 30}, {-5, -6, 5, false, -5}, {0, 0, 0, true, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(InRange(c.lo, c.value, c.hi), c.inRange) << c.value;
        EXPECT_EQ(Clamp(c.lo, c.value, c.hi), c.clamped) << c.value;
    }

    struct TextCase {
        int lo;
        QString text;
        int hi, defaultValue;
        QString expected;
    };
    // The text is trimmed and read as an integer, then clamped: " 45 " gives "30". Text that is no
    // integer gives the default unchanged; this covers "1.5", empty text and a number too big for
    // int.
    const TextCase texts[] = {
        {1, " 45 ", 30, 3, "30"}, {1, "x", 30, 3, "3"},           {1, "0", 30, 3, "1"},
        {1, "-4", 30, 3, "1"},    {1, "17", 30, 3, "17"},         {1, "", 30, 99, "99"},
        {1, "1.5", 30, 3, "3"},   {1, "99999999999", 30, 3, "3"},
    };
    for (const TextCase& c : texts)
        EXPECT_EQ(ClampText(c.lo, c.text, c.hi, c.defaultValue), c.expected)
            << c.text.toStdString();
}

TEST(MibConversions, HexToInt) {
    // Hex digits are case-insensitive and surrounding spaces are trimmed; at most eight digits are
    // read into 32 bits, so "FFFFFFFF" wraps to -1.
    const QList<QPair<QString, int>> good = {{"0", 0},         {"a", 10},
                                             {"FF", 255},      {"fF", 255},
                                             {" 1f ", 31},     {"7fffffff", 0x7fffffff},
                                             {"FFFFFFFF", -1}, {"00000010", 16}};
    for (const auto& [text, value] : good)
        EXPECT_EQ(HexToInt(text), value) << text.toStdString();
    // Prefixes, signs, nine digits, inner spaces and non-ASCII all raise EConvertError, as do
    // empty or blank text.
    for (const char* text : {"", " ", "g", "0x10", "$10", "-1", "+1", "123456789", "1 2", "é"})
        EXPECT_THROW(HexToInt(text), EConvertError) << text;
}

TEST(MibConversions, SplitText) {
    struct Case {
        QString text;
        QString delimiters;
        QStringList expected;
    };
    // Any character in the delimiters splits the text. Inner empty items are kept, but a single
    // trailing delimiter adds no final item: "a,," gives "a" and "", and "," gives one empty item.
    const Case cases[] = {
        {"a\tb\t\tc\t", "\t", {"a", "b", "", "c"}},
        {"", "\t", {}},
        {"abc", ",", {"abc"}},
        {",a", ",", {"", "a"}},
        {",", ",", {""}},
        {"a:b,c", ":,", {"a", "b", "c"}},
        {"a,,", ",", {"a", ""}},
    };
    for (const Case& c : cases) {
        // Starts with a leftover item to show that SplitText replaces the list rather than
        // appending to it.
        QStringList list = {"stale"};
        SplitText(list, c.text, c.delimiters);
        EXPECT_EQ(list, c.expected) << c.text.toStdString();
    }
}

TEST(MibConversions, FreeListItemsReleasesAndKeepsCount) {
    // Static, because a local struct cannot capture a local variable, and the constructor and
    // destructor must count live items.
    static int alive = 0;
    struct Item {
        Item() { ++alive; }
        ~Item() { --alive; }
    };
    QList<Item*> list = {new Item, nullptr, new Item};
    ASSERT_EQ(alive, 2);
    FreeListItems(list);
    EXPECT_EQ(alive, 0);
    // The list keeps its length and only nulls its entries; the nullptr entry is passed over
    // without harm.
    ASSERT_EQ(list.size(), 3);
    for (Item* item : list)
        EXPECT_EQ(item, nullptr);
}

} // namespace
