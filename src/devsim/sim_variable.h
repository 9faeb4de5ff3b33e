#pragma once
// One variable of a simulated device: its wire type, value, access and the limits a write must
// respect. OIDs are kept as arcs so that std::map orders them lexicographically, as GetNext needs.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

using TSimOid = std::vector<uint32_t>;

// Parses dotted decimal text (a leading dot is allowed); nullopt for anything else.
std::optional<TSimOid> ParseSimOid(const QString& text);
QString SimOidText(const TSimOid& oid);
// `prefix` followed by the arcs of `suffix` ("1.6.0").
TSimOid SimOidJoin(const TSimOid& prefix, const QString& suffix);
bool SimOidStartsWith(const TSimOid& oid, const TSimOid& prefix);

// How a value is produced when read.
enum class TSimDynamic : uint8_t {
    None,     // the stored value
    UpTime,   // hundredths of a second since the device (re)started
    Counter,  // Offset + Rate per second since the device (re)started, modulo 2^32
    RowCount, // number of rows of the device's MAC access list
};

struct TSimVariable {
    int Type = 0;        // TSnmpVarType of the wire value
    int64_t Integer = 0; // INTEGER, Counter, TimeTicks
    QByteArray Bytes;    // OCTET STRING, IpAddress (4 bytes)
    QString ObjectId;    // OBJECT IDENTIFIER, dotted
    bool Writable = false;
    int64_t Min = INT32_MIN; // INTEGER writes, or length limits of OCTET STRING writes
    int64_t Max = INT32_MAX;
    bool AcceptsInteger = false; // rate octets: an INTEGER write sets byte 0
    TSimDynamic Dynamic = TSimDynamic::None;
    uint32_t Rate = 0; // Counter growth per second
};
