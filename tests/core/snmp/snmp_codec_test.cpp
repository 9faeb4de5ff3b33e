// Codec round trips through libsnmp and its handling of malformed input.

#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_error.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

TEST(SnmpCodec, RoundTripsEveryVariableType) {
    struct Case {
        TSnmpVariable in;
        QString text;
    };
    // Each case pairs a variable with the ValueText the decoder must give back; a Null variable
    // decodes to empty text.
    const Case cases[] = {
        {TSnmpVariable::Null("1.3.6.1.2.1.1.3.0"), ""},
        {TSnmpVariable::Text("1.3.6.1.4.1.6923.5.1.7.0", snmpInteger, "-5"), "-5"},
        {TSnmpVariable::Text("1.3.6.1.4.1.6923.5.1.7.0", snmpInteger, "2147483647"), "2147483647"},
        {TSnmpVariable::Text("1.3.6.1.2.1.1.5.0", snmpOctetString, "LX4810 lab"), "LX4810 lab"},
        {TSnmpVariable::Bytes("1.3.6.1.4.1.6923.5.1.6.0", QByteArray::fromHex("000aff010203")),
         QString::fromLatin1(QByteArray::fromHex("000aff010203"))},
        {TSnmpVariable::Text("1.3.6.1.2.1.1.2.0", snmpObjectId, "1.3.6.1.4.1.6923.5"),
         "1.3.6.1.4.1.6923.5"},
        {TSnmpVariable::Text("1.3.6.1.4.1.6923.5.2.1.0", snmpIpAddress, "192.168.1.254"),
         "192.168.1.254"},
        {TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.10.1", snmpCounter, "4294967295"), "4294967295"},
        {TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.5.1", snmpGauge, "100000000"), "100000000"},
        {TSnmpVariable::Text("1.3.6.1.2.1.1.3.0", snmpTimeTicks, "12345"), "12345"},
        // Larger than the first encoding buffer: the buffer must grow.
        {TSnmpVariable::Text("1.3.6.1.2.1.1.1.0", snmpOctetString, QString(9000, u'x')),
         QString(9000, u'x')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in.Oid.toStdString() + " type " + std::to_string(c.in.VarType));
        TSnmpMessage m;
        m.PduType = pduGetResponse;
        m.RequestId = 123456;
        m.Community = "secret";
        m.Variables.push_back(c.in);
        TSnmpMessage out;
        // Encode and Decode must invert each other for the header fields as well as for the
        // variable.
        ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(m), out));
        EXPECT_EQ(out.PduType, pduGetResponse);
        EXPECT_EQ(out.RequestId, 123456);
        EXPECT_EQ(out.Community, "secret");
        ASSERT_EQ(out.Variables.size(), 1u);
        EXPECT_EQ(out.Variables[0].Oid, c.in.Oid);
        EXPECT_EQ(out.Variables[0].VarType, c.in.VarType);
        EXPECT_EQ(out.Variables[0].ValueText, c.text);
        // ValueBytes is compared only for octet strings, where bytes and text can differ.
        if (c.in.VarType == snmpOctetString) {
            EXPECT_EQ(out.Variables[0].ValueBytes, c.in.ValueBytes);
        }
    }
}

TEST(SnmpCodec, RoundTripsPduTypesAndErrorFields) {
    for (int type : {pduGetRequest, pduGetNextRequest, pduGetResponse, pduSetRequest}) {
        TSnmpMessage m;
        m.PduType = type;
        m.RequestId = 8882;
        // Error status and index are set only for the response, e.g. noSuchName at index 2, and
        // must come back unchanged for every PDU type.
        m.ErrorStatus = type == pduGetResponse ? errNoSuchName : 0;
        m.ErrorIndex = type == pduGetResponse ? 2 : 0;
        m.Community = "public";
        m.Variables = {TSnmpVariable::Null("1.3.6.1.2.1.1.1.0"),
                       TSnmpVariable::Null("1.3.6.1.2.1.1.2.0")};
        TSnmpMessage out;
        ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(m), out)) << type;
        EXPECT_EQ(out.PduType, type);
        EXPECT_EQ(out.RequestId, 8882);
        EXPECT_EQ(out.ErrorStatus, m.ErrorStatus);
        EXPECT_EQ(out.ErrorIndex, m.ErrorIndex);
        EXPECT_EQ(out.Variables.size(), 2u);
        // Item counts from 1: Item(2) is the second variable and Item(3), past the end, is null.
        EXPECT_EQ(out.Item(2)->Oid, "1.3.6.1.2.1.1.2.0");
        EXPECT_EQ(out.Item(3), nullptr);
    }
}

TEST(SnmpCodec, RoundTripsTrap) {
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = "public";
    trap.Enterprise = "1.3.6.1.4.1.6923.5";
    trap.AgentAddress = "127.0.1.5";
    // Generic trap 6 is the enterprise-specific kind in SNMPv1, so SpecificTrap carries the code
    // 17.
    trap.GenericTrap = 6;
    trap.SpecificTrap = 17;
    trap.TimeStamp = 987654;
    trap.Variables = {TSnmpVariable::Text("1.3.6.1.2.1.2.2.1.1.2", snmpInteger, "2")};
    TSnmpMessage out;
    ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(trap), out));
    EXPECT_EQ(out.PduType, pduTrap);
    EXPECT_EQ(out.Enterprise, trap.Enterprise);
    EXPECT_EQ(out.AgentAddress, trap.AgentAddress);
    EXPECT_EQ(out.GenericTrap, 6);
    EXPECT_EQ(out.SpecificTrap, 17);
    EXPECT_EQ(out.TimeStamp, 987654u);
    ASSERT_EQ(out.Variables.size(), 1u);
    EXPECT_EQ(out.Variables[0].ValueText, "2");
}

TEST(SnmpCodec, RefusesValuesThatDoNotFitTheirType) {
    // Refused: OIDs with a non-numeric arc, an empty OID or a first arc above 2; an integer that
    // is not a number or exceeds 2147483647; a negative counter; IP addresses with three or five
    // parts, a part over 255 or a sign; an object id that is not an OID; and the unknown type 99.
    const TSnmpVariable bad[] = {
        TSnmpVariable::Null("1.3.6.x.1"),
        TSnmpVariable::Null(""),
        TSnmpVariable::Null("3.1.2"),
        TSnmpVariable::Text("1.3.6.1", snmpInteger, "abc"),
        TSnmpVariable::Text("1.3.6.1", snmpInteger, "2147483648"),
        TSnmpVariable::Text("1.3.6.1", snmpCounter, "-1"),
        TSnmpVariable::Text("1.3.6.1", snmpIpAddress, "1.2.3"),
        TSnmpVariable::Text("1.3.6.1", snmpIpAddress, "1.2.3.256"),
        TSnmpVariable::Text("1.3.6.1", snmpIpAddress, "1.2.3.4.5"),
        TSnmpVariable::Text("1.3.6.1", snmpIpAddress, "1.2.3.+4"),
        TSnmpVariable::Text("1.3.6.1", snmpObjectId, "not.an.oid"),
        TSnmpVariable::Text("1.3.6.1", 99, "1"),
    };
    for (const TSnmpVariable& v : bad) {
        TSnmpMessage m;
        m.Variables = {v};
        EXPECT_THROW(SnmpCodec::Encode(m), ESnmpError)
            << v.Oid.toStdString() << " " << v.ValueText.toStdString();
    }
}

TEST(SnmpCodec, IpAddressTextsAndTrapAgentAddresses) {
    TSnmpMessage m;
    m.Variables = {TSnmpVariable::Text("1.3.6.1", snmpIpAddress, " 192.168.001.010 ")};
    TSnmpMessage out;
    ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(m), out));
    ASSERT_EQ(out.Variables.size(), 1u);
    EXPECT_EQ(out.Variables[0].ValueText, "192.168.1.10");
    EXPECT_EQ(out.Variables[0].ValueBytes, QByteArray("\xc0\xa8\x01\x0a", 4));

    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Enterprise = "1.3.6.1.4.1.6923.5";
    // A trap without AgentAddress is encoded with 0.0.0.0.
    ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(trap), out)); // none given: 0.0.0.0
    EXPECT_EQ(out.AgentAddress, "0.0.0.0");
    trap.AgentAddress = "127.0.1.x";
    EXPECT_THROW(SnmpCodec::Encode(trap), ESnmpError); // no longer sent as 127.0.1.0
}

TEST(SnmpCodec, RejectsMalformedInputWithoutCrashing) {
    TSnmpMessage m;
    m.PduType = pduGetResponse;
    m.RequestId = 77;
    m.Community = "public";
    m.Variables = {TSnmpVariable::Text("1.3.6.1.2.1.1.5.0", snmpOctetString, "device name")};
    const QByteArray good = SnmpCodec::Encode(m);
    TSnmpMessage out;
    // Empty and non-BER input fail, and so does every proper prefix of a good message, from 1 byte
    // up to one byte short of its length.
    EXPECT_FALSE(SnmpCodec::Decode(QByteArray(), out));
    EXPECT_FALSE(SnmpCodec::Decode(QByteArray("hello"), out));
    for (int cut = 1; cut < good.size(); ++cut)
        EXPECT_FALSE(SnmpCodec::Decode(good.left(cut), out)) << "cut at " << cut;
    // Random corruption: any answer is acceptable except a crash.
    auto* random = QRandomGenerator::global();
    for (int round = 0; round < 2000; ++round) {
        QByteArray bent = good;
        // Three random positions get random bytes; one position may be hit more than once. The
        // result of Decode is ignored.
        for (int flips = 0; flips < 3; ++flips)
            bent[random->bounded(bent.size())] = static_cast<char>(random->bounded(256));
        SnmpCodec::Decode(bent, out);
    }
    // A version 2c message is not ours.
    QByteArray v2 = good;
    // indexOf returns the first match; ASSERT_GE stops the test if the pattern is missing.
    const int versionAt = v2.indexOf(QByteArray("\x02\x01\x00", 3));
    ASSERT_GE(versionAt, 0);
    v2[versionAt + 2] = 1;
    EXPECT_FALSE(SnmpCodec::Decode(v2, out));
    // The untouched message still decodes, so the refusals above come from the changes alone.
    EXPECT_TRUE(SnmpCodec::Decode(good, out));
}

TEST(SnmpCodec, ValidOidTexts) {
    const std::pair<const char*, bool> cases[] = {
        {"1.3.6.1.4.1.6923.5.1.6.0", true},
        {".1.3.6.1", true},
        {"1.3", true},
        {"1", false},
        {"", false},
        {"1..3", false},
        {"1.3.", false},
        {"1.3.-1", false},
        {"1.3.4294967296", false},
        {"1.40", false},
        {"2.40", true},
        {"ORVDevice.1.6.0", false},
        {".", false},
        {"..1.3", false},
        {"1.3 ", false},
        {" 1.3", false},
        {"1.3.4294967295", true},
        {"1.3.00042", true},
    };
    // The cases show the rules: at least two arcs, no empty arc, at most one leading dot, no
    // trailing dot or spaces, arcs up to 4294967295, a second arc under 40 when the first is 1
    // ("1.40" fails, "2.40" passes), and leading zeros allowed.
    for (const auto& [text, valid] : cases)
        EXPECT_EQ(SnmpCodec::IsValidOid(text), valid) << text;
    // "1.3" plus 126 ".7" arcs gives 128 arcs, which is accepted; a 129th arc is refused.
    QString longest = QStringLiteral("1.3");
    for (int arc = 2; arc < 128; ++arc)
        longest += QStringLiteral(".7");
    EXPECT_TRUE(SnmpCodec::IsValidOid(longest));
    EXPECT_FALSE(SnmpCodec::IsValidOid(longest + QStringLiteral(".7")));
}

TEST(SnmpCodec, OidsComeBackAsTheyWent) {
    TSnmpMessage message;
    message.PduType = pduGetResponse;
    message.RequestId = 3;
    message.Community = "public";
    // "2.999" makes the first encoded subidentifier 40*2+999 = 1079, which needs more than one
    // byte; 4294967295 is the largest arc allowed.
    const QString oids[] = {QStringLiteral("1.3.6.1.2.1.1.3.0"), QStringLiteral("0.0"),
                            QStringLiteral("2.999.4294967295.1000000.10.0"),
                            QStringLiteral("1.3.6.1.4.1.6923.5.2.4.1.2.65535")};
    for (const QString& oid : oids)
        message.Variables.push_back(TSnmpVariable::Text(oid, snmpObjectId, oid));
    TSnmpMessage back;
    ASSERT_TRUE(SnmpCodec::Decode(SnmpCodec::Encode(message), back));
    ASSERT_EQ(back.Variables.size(), std::size(oids));
    for (size_t i = 0; i < std::size(oids); ++i) {
        EXPECT_EQ(back.Variables[i].Oid.toStdString(), oids[i].toStdString());
        EXPECT_EQ(back.Variables[i].ValueText.toStdString(), oids[i].toStdString());
    }
}
