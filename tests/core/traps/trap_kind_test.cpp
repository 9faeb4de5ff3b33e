// The kind of a trap: exactly the traps the trap log keeps have one.

#include "core/traps/trap_kind.h"
#include "core/traps/trap_text.h"
#include "traps_test_support.h"

#include <gtest/gtest.h>

using TrapTests::Trap;

// Generic numbers 0 to 6 under the enterprise used here each give their own kind, while another
// enterprise, generic 2 or 5 with no variables, and a generic outside 0..6 give Unknown. In these
// cases only the enterprise-specific trap reports its specific number, and only link down and link
// up take an interface, so EgpNeighborLoss carrying the same port still has an empty one.
TEST(TrapKind, KindOfEveryGenericNumberAndOfWhatTheLogLeavesOut) {
    const QString ifIndex = QStringLiteral("1.3.6.1.2.1.2.2.1.1.3");
    // The ifIndex instance with integer value 3, which the link cases expect back as the interface
    // text "3".
    const TSnmpVariable port = TSnmpVariable::Text(ifIndex, snmpInteger, "3");
    struct Case {
        const char* enterprise;
        int generic;
        int specific;
        std::vector<TSnmpVariable> variables;
        TTrapKind kind;
        int expectedSpecific;
        const char* interface;
    };
    const std::vector<Case> cases = {
        {"1.3.6.1.4.1.6923.1", 0, 0, {}, TTrapKind::ColdStart, 0, ""},
        {"1.3.6.1.4.1.6923.1", 1, 0, {}, TTrapKind::WarmStart, 0, ""},
        {"1.3.6.1.4.1.6923.5", 2, 0, {port}, TTrapKind::LinkDown, 0, "3"},
        {"1.3.6.1.4.1.6923.3", 3, 0, {port}, TTrapKind::LinkUp, 0, "3"},
        {"1.3.6.1.4.1.6923.1", 4, 0, {}, TTrapKind::AuthenticationFailure, 0, ""},
        {"1.3.6.1.4.1.6923.1", 5, 0, {port}, TTrapKind::EgpNeighborLoss, 0, ""},
        {"1.3.6.1.4.1.6923.6", 6, 12, {}, TTrapKind::EnterpriseSpecific, 12, ""},
        {"1.3.6.1.4.1.9", 0, 0, {}, TTrapKind::Unknown, 0, ""},
        {"1.3.6.1.4.1.6923.1", 2, 0, {}, TTrapKind::Unknown, 0, ""},
        {"1.3.6.1.4.1.6923.1", 5, 0, {}, TTrapKind::Unknown, 0, ""},
        {"1.3.6.1.4.1.6923.1", 7, 0, {}, TTrapKind::Unknown, 0, ""},
        {"1.3.6.1.4.1.6923.1", -1, 0, {}, TTrapKind::Unknown, 0, ""},
    };
    for (const Case& c : cases) {
        const TSnmpMessage m =
            Trap(QString::fromLatin1(c.enterprise), c.generic, c.specific, c.variables);
        const TTrapClass trap = TrapClassOf(m);
        // The enterprise and generic number are streamed so that a failure names its case.
        EXPECT_EQ(trap.Kind, c.kind) << c.enterprise << " generic " << c.generic;
        EXPECT_EQ(trap.Specific, c.expectedSpecific) << c.enterprise << " generic " << c.generic;
        EXPECT_EQ(trap.Interface, QString::fromLatin1(c.interface));
        // A kind exactly where the trap log keeps a line.
        EXPECT_EQ(trap.Kind != TTrapKind::Unknown, !TrapTextOf(m).isEmpty())
            << c.enterprise << " generic " << c.generic;
    }
    // Same enterprise and generic 0 as the cold-start case, but sent as a GetResponse, so the PDU
    // type alone makes it Unknown.
    TSnmpMessage answer = Trap(QStringLiteral("1.3.6.1.4.1.6923.1"), 0, 0);
    answer.PduType = pduGetResponse;
    EXPECT_EQ(TrapClassOf(answer).Kind, TTrapKind::Unknown);
}

// Every kind, Unknown included, has a non-empty key that maps back to the same kind.
TEST(TrapKind, KeysRoundTripAndUnknownKeysHaveNoKind) {
    for (TTrapKind kind : {TTrapKind::Unknown, TTrapKind::ColdStart, TTrapKind::WarmStart,
                           TTrapKind::LinkDown, TTrapKind::LinkUp, TTrapKind::AuthenticationFailure,
                           TTrapKind::EgpNeighborLoss, TTrapKind::EnterpriseSpecific}) {
        const QString key = TrapKindKey(kind);
        EXPECT_FALSE(key.isEmpty());
        EXPECT_EQ(TrapKindFromKey(key), kind) << key.toStdString();
    }
    EXPECT_EQ(TrapKindKey(TTrapKind::LinkDown), QStringLiteral("link_down"));
    // Keys match case-sensitively, so a differently cased key and an empty string both map to
    // Unknown.
    EXPECT_EQ(TrapKindFromKey(QStringLiteral("Link_Down")), TTrapKind::Unknown);
    EXPECT_EQ(TrapKindFromKey(QString()), TTrapKind::Unknown);
}
