// The rules behind the listener's events: trap descriptions, trap lines, the product type
// of a discovery answer and the filter for unasked datagrams.

#include "core/snmp/orv_manager.h"
#include "core/traps/trap_line.h"
#include "core/traps/trap_text.h"
#include "traps_test_support.h"

#include <gtest/gtest.h>

using TrapTests::Trap;

namespace {

TSnmpVariable Int(const QString& oid, const QString& text) {
    return TSnmpVariable::Text(oid, snmpInteger, text);
}

} // namespace

// Each case is a v1 trap built by TrapTests::Trap, and an empty expected text means TrapTextOf
// makes no event from it. Generic numbers 0 to 5 get fixed sentences, and generic 6 becomes "Trap"
// plus the specific number. The link and EGP sentences take their number or address from variable
// 1, so generic 2 or 5 without variables yields nothing.
TEST(TrapText, DescriptionsOfV1Traps) {
    const QString ifIndex = QStringLiteral("1.3.6.1.2.1.2.2.1.1.3");
    struct Case {
        const char* enterprise;
        int generic;
        int specific;
        std::vector<TSnmpVariable> variables;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"1.3.6.1.4.1.6923.1", 0, 0, {}, "Host is initializing (cold start)."},
        {"1.3.6.1.4.1.6923.1", 1, 0, {}, "Host is reinitializing (warm start)."},
        {"1.3.6.1.4.1.6923.1",
         2,
         0,
         {Int(ifIndex, "3")},
         "An interface 3 has changed from the up to down state."},
        {"1.3.6.1.4.1.6923.5",
         3,
         0,
         {Int(ifIndex, "2")},
         "An interface 2 has changed from the down to up state."},
        {"1.3.6.1.4.1.6923.3", 4, 0, {}, "Invalid community"},
        {"1.3.6.1.4.1.6923.3",
         5,
         0,
         {TSnmpVariable::Text("1.3.6.1.2.1.8.5.1.2", snmpIpAddress, "10.0.0.9")},
         "An EGP peer (10.0.0.9) has changed to the down state."},
        {"1.3.6.1.4.1.6923.1", 6, 12, {}, "Trap 12"},
        {"1.3.6.1.4.1.6923", 6, 0, {}, "Trap 0"},
        // The enterprise only has to contain the maker's prefix.
        {"1.3.6.1.4.1.6923.3", 0, 0, {}, "Host is initializing (cold start)."},
        // Not logged: other enterprises, unknown generic numbers, a missing variable 1.
        {"1.3.6.1.4.1.9", 0, 0, {}, ""},
        {"1.3.6.1.4.1.8072.3.2.10", 6, 12, {}, ""},
        {"", 1, 0, {}, ""},
        {"1.3.6.1.4.1.6923.1", 7, 0, {}, ""},
        {"1.3.6.1.4.1.6923.1", -1, 0, {}, ""},
        {"1.3.6.1.4.1.6923.1", 2, 0, {}, ""},
        {"1.3.6.1.4.1.6923.1", 5, 0, {}, ""},
    };
    for (const Case& c : cases) {
        const TSnmpMessage m =
            Trap(QString::fromLatin1(c.enterprise), c.generic, c.specific, c.variables);
        // The enterprise and generic number go into the failure message because several cases
        // share one expected text and could not be told apart without them.
        EXPECT_EQ(TrapTextOf(m), QString::fromLatin1(c.expected))
            << c.enterprise << " generic " << c.generic;
    }
}

// For a PDU that is not a trap, TrapTextOf writes each variable as its OID, a blank and its value,
// with nothing between variables: "42" runs straight into the next OID in the expected text.
TEST(TrapText, OtherPduTypesListTheirVariables) {
    TSnmpMessage m =
        Trap(QStringLiteral("1.3.6.1.4.1.6923.1"), 0, 0,
             {Int("1.3.6.1.2.1.1.3.0", "42"),
              TSnmpVariable::Text("1.3.6.1.4.1.6923.1.1.1.0", snmpOctetString, "ap one")});
    // Only the PDU type changes, so the enterprise and generic 0 that would give the cold-start
    // sentence are ignored for a GetResponse.
    m.PduType = pduGetResponse;
    EXPECT_EQ(TrapTextOf(m), "1.3.6.1.2.1.1.3.0 421.3.6.1.4.1.6923.1.1.1.0 ap one");
}

// TrapLine joins the time text, the source address and the event text with tabs, and turns each
// tab, CR and LF in the event into one blank. A line therefore always has exactly three fields and
// stays on one line: "line one\r\nline two" keeps two blanks, and an empty text leaves an empty
// third field.
TEST(TrapLine, ThreeFieldsWithBlanksForTabCrAndLf) {
    const QLocale c(QLocale::C);
    const QDateTime when(QDate(2026, 12, 16), QTime(9, 5, 7));
    // The expected line is built from TrapTimeText itself, so this test checks the layout and not
    // the time format.
    const QString time = TrapTimeText(when, c);
    struct Case {
        QString text;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"Trap 12", "Trap 12"}, {"a\tb", "a b"}, {"line one\r\nline two", "line one  line two"},
        {"\n\t\r", "   "},      {"", ""},
    };
    for (const Case& cs : cases) {
        const QString line = TrapLine(when, QStringLiteral("127.0.1.7"), cs.text, c);
        EXPECT_EQ(line, time + "\t127.0.1.7\t" + cs.expected);
        EXPECT_EQ(line.count('\t'), 2);
        EXPECT_FALSE(line.contains('\n') || line.contains('\r'));
    }
}

// LongTimeFormat must give a locale's long time without a zone. The US English form has a narrow
// no-break space before PM, and a plain space there is accepted too, so either spelling of the
// locale data passes.
TEST(TrapLine, LongTimeHasNoTimeZone) {
    const QTime afternoon(15, 4, 5);
    const struct {
        QLocale locale;
        const char* expected;
    } cases[] = {
        {QLocale(QLocale::C), "15:04:05"},
        {QLocale(QLocale::German, QLocale::Germany), "15:04:05"},
        {QLocale(QLocale::English, QLocale::UnitedStates), "3:04:05\u202fPM"},
    };
    for (const auto& c : cases) {
        const QString text = c.locale.toString(afternoon, LongTimeFormat(c.locale));
        EXPECT_TRUE(text == QString::fromUtf8(c.expected) ||
                    text == QString(QString::fromUtf8(c.expected)).replace(QChar(0x202f), u' '))
            << qPrintable(c.locale.name()) << ": " << qPrintable(text);
    }
}

// TrapTimeText writes the short date, a blank and the long time, except at exactly 00:00:00.000,
// where it writes the date alone.
TEST(TrapLine, DateAndLongTimeButOnlyTheDateAtMidnight) {
    for (const QLocale& locale : {QLocale(QLocale::C), QLocale(QLocale::German, QLocale::Germany),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        const QDate day(2026, 3, 4);
        const QString date = locale.toString(day, QLocale::ShortFormat);
        const QTime afternoon(15, 4, 5);
        EXPECT_EQ(TrapTimeText(QDateTime(day, afternoon), locale),
                  date + " " + locale.toString(afternoon, LongTimeFormat(locale)));
        EXPECT_EQ(TrapTimeText(QDateTime(day, QTime(0, 0)), locale), date);
        // One millisecond after midnight is not midnight.
        EXPECT_NE(TrapTimeText(QDateTime(day, QTime(0, 0, 0, 1)), locale), date);
    }
}

// ProductTypeOf goes by the request id. For 8881, an integer from 1 to 6 in the product variable
// is the type, and anything else (7, 0, negative, text, no variable) gives 0. For 8882, an
// error-free answer with the feature variable gives 1. A nonzero error status or any other request
// id gives 0.
TEST(DiscoveryAnswer, ProductTypeRules) {
    struct Case {
        int requestId;
        int errorStatus;
        std::vector<TSnmpVariable> variables;
        int expected;
    };
    const QString product = QString::fromLatin1(kDiscoveryProductOid);
    const QString feature = QString::fromLatin1(kDiscoveryFeatureOid);
    const std::vector<Case> cases = {
        {8881, 0, {Int(product, "5")}, 5},
        {8881, 0, {Int(product, "1")}, 1},
        {8881, 0, {Int(product, "6")}, 6},
        {8881, 0, {Int(product, "7")}, 0},
        {8881, 0, {Int(product, "0")}, 0},
        {8881, 0, {Int(product, "-3")}, 0},
        {8881, 0, {TSnmpVariable::Text(product, snmpOctetString, "LX310")}, 0}, // not a number
        {8881, 0, {}, 0},
        {8881, errNoSuchName, {Int(product, "5")}, 0},
        {8882, 0, {Int(feature, "0")}, 1},
        {8882, errNoSuchName, {Int(feature, "0")}, 0},
        {1234, 0, {Int(product, "5")}, 0},
    };
    for (const Case& c : cases) {
        TSnmpMessage m;
        m.PduType = pduGetResponse;
        m.RequestId = c.requestId;
        m.ErrorStatus = c.errorStatus;
        m.Variables = c.variables;
        EXPECT_EQ(TOrvManager::ProductTypeOf(m), c.expected) << "request " << c.requestId;
    }
}

// AcceptUnsolicited lets traps and GetResponses through and drops requests. A value of exactly
// kMaxValueLength characters passes, while one more character rejects the whole message.
TEST(Unsolicited, OnlyAnswersAndTrapsWithoutOversizedValuesAreDelivered) {
    const TSnmpMessage trap = Trap("1.3.6.1.4.1.6923.1", 6, 1);
    EXPECT_TRUE(TOrvManager::AcceptUnsolicited(trap));
    TSnmpMessage answer;
    answer.PduType = pduGetResponse;
    EXPECT_TRUE(TOrvManager::AcceptUnsolicited(answer));
    TSnmpMessage request;
    request.PduType = pduGetRequest;
    EXPECT_FALSE(TOrvManager::AcceptUnsolicited(request));
    const QString big(TOrvManager::kMaxValueLength + 1, QLatin1Char('x'));
    EXPECT_FALSE(TOrvManager::AcceptUnsolicited(
        Trap("1.3.6.1.4.1.6923.1", 2, 0,
             {TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.1.3", snmpOctetString, big)})));
    const QString fits(TOrvManager::kMaxValueLength, QLatin1Char('x'));
    EXPECT_TRUE(TOrvManager::AcceptUnsolicited(
        Trap("1.3.6.1.4.1.6923.1", 2, 0,
             {TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.1.3", snmpOctetString, fits)})));
}
