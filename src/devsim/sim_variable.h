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
    None,        // the stored value
    UpTime,      // hundredths of a second since the device (re)started
    Counter,     // Offset + Rate per second since the device (re)started, modulo 2^32
    CommQuality, // link quality (low 16 bits) and signal (high 16 bits), moving within 0..15
};

// What a counter counts, for the traffic a device is told to carry.
enum class TSimTraffic : uint8_t {
    Other,   // multicast, discards, errors, retries: stand still under set traffic
    Bytes,   // grow by the traffic's bytes per second
    Packets, // grow by the traffic's bytes per second / kSimPacketSize
};
// The size of every frame of set traffic, so that packet counters agree with byte counters.
inline constexpr uint32_t kSimPacketSize = 1000;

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
    TSimTraffic Traffic = TSimTraffic::Other;
};

// What a Counter reads `ticks` hundredths of a second after the device (re)started: its
// Integer (the offset) plus Rate per second, modulo 2^32. `ticks` is not cut to 32 bits, so
// counters run on smoothly when the 32-bit up-time wraps.
uint32_t SimCounterValue(const TSimVariable& counter, uint64_t ticks);
// The offset that makes a counter read `value` at `ticks` with its Rate.
int64_t SimCounterOffset(uint32_t value, uint32_t rate, uint64_t ticks);
// CurrentCommQuality of a device `ticks` after its start: link quality and signal strength
// each sweep up and down within 0..15 at their own pace; `phase` sets the device apart.
uint32_t SimCommQuality(uint64_t ticks, uint32_t phase);
