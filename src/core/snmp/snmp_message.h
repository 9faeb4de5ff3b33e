#pragma once
// One SNMP v1 message as the rest of the system sees it: our own types, no Net-SNMP headers.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

// Variable types as the engine numbers them (0 = no value, as in a read request).
enum TSnmpVarType : int {
    snmpNull = 0,
    snmpInteger = 1,
    snmpOctetString = 2,
    snmpObjectId = 3,
    snmpIpAddress = 4,
    snmpCounter = 5,
    snmpGauge = 6,
    snmpTimeTicks = 7,
};

// PDU tag minus 128, the engine's numbering.
enum TSnmpPduType : int {
    pduGetRequest = 32,
    pduGetNextRequest = 33,
    pduGetResponse = 34,
    pduSetRequest = 35,
    pduTrap = 36,
};

// SNMP v1 error statuses (RFC 1157).
enum TSnmpErrorStatus : int {
    errNoError = 0,
    errTooBig = 1,
    errNoSuchName = 2,
    errBadValue = 3,
    errReadOnly = 4,
    errGenErr = 5,
};

struct TSnmpVariable {
    QString Oid;          // dotted decimal
    int VarType = snmpNull;
    QString ValueText;    // decimal, dotted, or the octets as Latin-1 characters
    QByteArray ValueBytes; // the raw octets of an OCTET STRING (also of an IpAddress)

    static TSnmpVariable Null(const QString& oid) { return TSnmpVariable{oid, snmpNull, {}, {}}; }
    static TSnmpVariable Text(const QString& oid, int type, const QString& text);
    static TSnmpVariable Bytes(const QString& oid, const QByteArray& bytes);
};

struct TSnmpMessage {
    int PduType = pduGetRequest;
    int32_t RequestId = 0;
    int ErrorStatus = 0;
    int ErrorIndex = 0;
    QByteArray Community;
    // Trap fields (PduType 36).
    QString Enterprise;
    QString AgentAddress; // the trap's agent-addr field
    int GenericTrap = 0;
    int SpecificTrap = 0;
    uint32_t TimeStamp = 0;
    std::vector<TSnmpVariable> Variables;

    // A cleared message is a GetRequest without variables.
    void Clear() { *this = TSnmpMessage{}; }
    // 1-based position, as the engine counts; nullptr when out of range.
    const TSnmpVariable* Item(int position) const;
    // First variable with exactly this OID; nullptr when none.
    const TSnmpVariable* ItemByOid(const QString& oid) const;
};
