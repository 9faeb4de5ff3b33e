#pragma once
// One simulated device: its identity, variables, clock, reset state and the faults an operator
// or a test put on it. It turns a request datagram into the answer datagram; sockets and timing
// belong to the fleet.

#include "devsim/device_catalog.h"
#include "devsim/device_mib.h"

#include <QByteArray>
#include <cstdint>
#include <optional>
#include <random>
#include <set>

enum class TSimTrapKind { ColdStart = 0, WarmStart = 1, LinkDown = 2, LinkUp = 3, Specific = 6 };

class TSimDevice {
public:
    TSimDevice(const TDeviceIdentity& identity, const QByteArray& readCommunity,
               const QByteArray& writeCommunity, int64_t nowMs);

    const TDeviceIdentity& Identity() const { return m_identity; }
    const TDeviceMib& Mib() const { return m_mib; }

    // The answer to one request, or nothing when the device stays quiet (bad datagram, wrong
    // community, not a request). `resetRequested` is set when the request wrote "AP Reset" = 1.
    std::optional<QByteArray> Handle(const char* data, size_t length, int64_t nowMs,
                                     bool& resetRequested);

    uint32_t UpTimeTicks(int64_t nowMs) const { return static_cast<uint32_t>(ElapsedTicks(nowMs)); }
    // Hundredths of a second since the device (re)started, not cut to 32 bits.
    uint64_t ElapsedTicks(int64_t nowMs) const;
    // Silent until nowMs + silenceMs; the up-time and the counters restart when it comes back.
    void StartReset(int64_t nowMs, int silenceMs);
    bool IsResetting(int64_t nowMs) const { return nowMs < m_resetUntil; }
    // Factory values; traffic set by SetTraffic stays.
    void LoadDefaults(int64_t nowMs);

    // From now on the device carries `bytesPerSecond` of unicast traffic in frames of
    // kSimPacketSize bytes, each way and on each interface: byte counters grow by it, packet
    // counters by bytesPerSecond / kSimPacketSize, the others stand still. Counters go on from
    // their current values.
    void SetTraffic(uint32_t bytesPerSecond, int64_t nowMs);
    // Sets a variable (or adds it) whatever its access and limits. `type` as snmpset names it:
    // i INTEGER, u Gauge32, c Counter32, t TimeTicks, s STRING, x hex STRING, a IpAddress,
    // o OBJECT IDENTIFIER. A counter goes on growing from `value`; setting the up-time moves
    // the device's start (its counters keep their values). Returns an error text, empty when
    // done.
    QString SetVariable(const QString& oid, const QString& type, const QString& value,
                        int64_t nowMs);
    // Silent by command or restarting: answers nothing, TFTP included.
    bool IsQuiet(int64_t nowMs) const { return m_silent || IsResetting(nowMs); }

    // Firmware: the name last written to "Upgrade File", and an image taken by TFTP (kept in
    // memory; its version becomes "S/W Version", also after factory defaults).
    QByteArray UpgradeFile() const;
    void InstallFirmware(const QByteArray& image, const QString& version);
    const QByteArray& Firmware() const { return m_firmware; }
    QString SoftwareVersion() const;

    // Faults, set from the control channel.
    void SetNormal();
    void SetSilent();
    void SetSlow(int ms);
    void SetLossy(int percent);
    // True when this request is to be dropped (silent, resetting or lost).
    bool DropsRequest(int64_t nowMs);
    int ReplyDelayMs() const { return m_slowMs; }

    // An SNMP v1 trap from this device; `value` is the interface (link traps) or the specific
    // number (enterprise-specific traps).
    QByteArray BuildTrap(TSimTrapKind kind, int value, int64_t nowMs) const;

    // CurrentCommQuality reads `quality` (link quality in the low, signal strength in the high
    // 16 bits) from now on; nothing: it moves within 0..15 again. An error text, empty when done.
    QString SetCommQuality(std::optional<uint32_t> quality);

    // The variable answers noSuchName from now on; false when the device has none at `oid`.
    bool Drop(const QString& oid);
    // SetRequests of the variable are answered badValue from now on (reads still answer);
    // false when the device has none at `oid`. ClearRefusals takes every refusal back.
    bool Refuse(const QString& oid);
    void ClearRefusals() { m_refused.clear(); }
    // The MAC access list holds `entries` entries from now on; an error text, empty when done.
    QString SeedMacAccess(uint32_t entries) {
        return SeedMacAccessList(m_mib, m_identity, entries);
    }

    // The stored value of a variable as text (for the control channel); nullopt when absent.
    std::optional<QString> ValueText(const QString& oid, int64_t nowMs) const;

private:
    uint32_t Phase() const { return static_cast<uint32_t>(m_identity.Number); }

    TDeviceIdentity m_identity;
    TDeviceMib m_mib;
    QByteArray m_readCommunity;
    QByteArray m_writeCommunity;
    int64_t m_bootMs = 0;
    int64_t m_resetUntil = 0;
    TSimOid m_resetOid;
    TSimOid m_loadDefaultOid;
    QByteArray m_firmware;
    QString m_firmwareVersion;

    // Rebases every counter so that it keeps its value at `ticks` under new rates or a new
    // start; `rate` gives each counter's new rate.
    template <typename RateOf> void RebaseCounters(uint64_t ticks, uint64_t newTicks, RateOf rate);

    std::optional<uint32_t> m_traffic; // bytes per second set by SetTraffic
    bool m_silent = false;
    std::set<TSimOid> m_refused;
    int m_slowMs = 0;
    int m_lossPercent = 0;
    std::minstd_rand m_random;
};
