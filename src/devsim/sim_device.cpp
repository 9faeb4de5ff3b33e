/*
 * Implements one simulated SNMP v1 agent. TSimDevice owns a variable table (m_mib) filled by
 * SeedDeviceMib, plus a boot time from which up-time and counters are computed at each read using
 * the stored offset and rate. Handle decodes a datagram, checks the PDU type and community, and
 * answers Get and GetNext from the table. A Set is applied as one batch through m_mib.Set; a reset
 * request is reported to the caller, while load-defaults is done in place. The other methods back
 * the control commands, and any change of rate or boot time goes through RebaseCounters, so
 * visible counter values do not jump.
 */
#include "devsim/sim_device.h"

#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_error.h"

#include <QStringList>

namespace {

// True for an empty array and for bytes within 0x20..0x7E only. ValueText uses it to choose
// between plain text and 0x hex.
bool Printable(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

} // namespace

// m_random is seeded with the device's address, so each device draws its own loss sequence. The
// reset and load-default OIDs are the product tree's 1.1.0 and 1.7.0; Handle compares written OIDs
// against them.
TSimDevice::TSimDevice(const TDeviceIdentity& identity, const QByteArray& readCommunity,
                       const QByteArray& writeCommunity, int64_t nowMs)
    : m_identity(identity), m_readCommunity(readCommunity), m_writeCommunity(writeCommunity),
      m_bootMs(nowMs), m_random(identity.Address) {
    SeedDeviceMib(m_mib, m_identity);
    m_resetOid = SimOidJoin(DeviceTree(identity.ProductType), QStringLiteral("1.1.0"));
    m_loadDefaultOid = SimOidJoin(DeviceTree(identity.ProductType), QStringLiteral("1.7.0"));
}

// Ticks are hundredths of a second, for example 2500 ms after boot gives 250. The result stays 0
// while nowMs is at or before m_bootMs, which covers a reset's silence.
uint64_t TSimDevice::ElapsedTicks(int64_t nowMs) const {
    return nowMs <= m_bootMs ? 0 : static_cast<uint64_t>((nowMs - m_bootMs) / 10);
}

// The bytes of the product tree's 1.5.0 variable, or empty when the table lacks it.
QByteArray TSimDevice::UpgradeFile() const {
    const TSimVariable* v = m_mib.Find(SimOidJoin(DeviceTree(m_identity.ProductType), "1.5.0"));
    return v ? v->Bytes : QByteArray();
}

// Keeps the image and version so LoadDefaults can apply them again after reseeding. The version is
// also written into 2.2.0 when present, which SoftwareVersion reads back.
void TSimDevice::InstallFirmware(const QByteArray& image, const QString& version) {
    m_firmware = image;
    m_firmwareVersion = version;
    if (TSimVariable* v = m_mib.Find(SimOidJoin(DeviceTree(m_identity.ProductType), "2.2.0")))
        v->Bytes = version.toLatin1();
}

QString TSimDevice::SoftwareVersion() const {
    const TSimVariable* v = m_mib.Find(SimOidJoin(DeviceTree(m_identity.ProductType), "2.2.0"));
    return v ? QString::fromLatin1(v->Bytes) : QString();
}

// The silence and the new up-time share one moment: m_bootMs is set to the end of the silence, so
// ElapsedTicks gives 0 until then. Every counter's stored Integer is zeroed.
void TSimDevice::StartReset(int64_t nowMs, int silenceMs) {
    m_resetUntil = nowMs + silenceMs;
    m_bootMs = m_resetUntil;
    // A device that starts again counts from zero.
    m_mib.ForEach([](const TSimOid&, TSimVariable& v) {
        if (v.Dynamic == TSimDynamic::Counter)
            v.Integer = 0;
    });
}

// Reseeding replaces the table, so installed firmware and the traffic rate are applied again
// afterwards. OIDs in m_refused are not touched and stay refused.
void TSimDevice::LoadDefaults(int64_t nowMs) {
    SeedDeviceMib(m_mib, m_identity);
    if (!m_firmwareVersion.isEmpty())
        InstallFirmware(m_firmware, m_firmwareVersion);
    if (m_traffic)
        SetTraffic(*m_traffic, nowMs);
}

// For each counter, reads its value at ticks, takes the new rate, then sets the offset so that the
// same value appears at newTicks. Reads therefore show no jump when a rate or the boot time
// changes.
template <typename RateOf>
void TSimDevice::RebaseCounters(uint64_t ticks, uint64_t newTicks, RateOf rate) {
    m_mib.ForEach([&](const TSimOid&, TSimVariable& v) {
        if (v.Dynamic != TSimDynamic::Counter)
            return;
        const uint32_t value = SimCounterValue(v, ticks);
        v.Rate = rate(v);
        v.Integer = SimCounterOffset(value, v.Rate, newTicks);
    });
}

void TSimDevice::SetTraffic(uint32_t bytesPerSecond, int64_t nowMs) {
    m_traffic = bytesPerSecond;
    const uint64_t ticks = ElapsedTicks(nowMs);
    // Byte counters get bytesPerSecond and packet counters bytesPerSecond / kSimPacketSize; a
    // packet size of 1000 turns 250000 into 250. All other counters get 0 and stand still.
    // m_traffic is kept for LoadDefaults.
    RebaseCounters(ticks, ticks, [bytesPerSecond](const TSimVariable& v) -> uint32_t {
        switch (v.Traffic) {
        case TSimTraffic::Bytes:
            return bytesPerSecond;
        case TSimTraffic::Packets:
            return bytesPerSecond / kSimPacketSize;
        case TSimTraffic::Other:
            break;
        }
        return 0;
    });
}

// Parses value by an snmpset-style type letter into a fresh TSimVariable, then applies it in one
// of three ways: up-time, counter, or plain add. Returns an empty text, or the error.
QString TSimDevice::SetVariable(const QString& oidText, const QString& type, const QString& value,
                                int64_t nowMs) {
    const std::optional<TSimOid> oid = ParseSimOid(oidText);
    if (!oid)
        return QStringLiteral("\"%1\" is not a dotted OID").arg(oidText);
    auto unsignedValue = [&](uint32_t& out) {
        bool ok = false;
        const qulonglong n = value.toULongLong(&ok);
        out = static_cast<uint32_t>(n);
        // Accepts 0..4294967295; a leading '-' is refused explicitly.
        return ok && n <= 0xFFFFFFFFull && !value.startsWith(u'-');
    };
    TSimVariable* existing = m_mib.Find(*oid);
    TSimVariable v;
    uint32_t number = 0;
    bool ok = false;
    if (type == u"i") {
        const qlonglong n = value.toLongLong(&ok);
        if (!ok || n < INT32_MIN || n > INT32_MAX)
            return QStringLiteral("i wants an integer within 32 bits, not \"%1\"").arg(value);
        v.Type = snmpInteger;
        v.Integer = n;
    } else if (type == u"u" || type == u"c" || type == u"t") {
        if (!unsignedValue(number))
            return QStringLiteral("%1 wants a number from 0 to 4294967295, not \"%2\"")
                .arg(type, value);
        v.Type = type == u"u" ? snmpGauge : type == u"c" ? snmpCounter : snmpTimeTicks;
        v.Integer = number;
    } else if (type == u"s") {
        v.Type = snmpOctetString;
        v.Bytes = value.toUtf8();
    } else if (type == u"x") {
        QString digits = value;
        // ':', '-' and space separators and a 0x prefix are removed first, so "0a:1b" gives the
        // two bytes 0x0A 0x1B. An odd number of digits is rejected.
        digits.remove(u':').remove(u'-').remove(u' ');
        if (digits.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
            digits = digits.mid(2);
        ok = digits.size() % 2 == 0;
        for (const QChar c : digits)
            ok = ok && QStringLiteral("0123456789abcdefABCDEF").contains(c);
        if (!ok)
            return QStringLiteral("x wants hexadecimal octets, not \"%1\"").arg(value);
        v.Type = snmpOctetString;
        v.Bytes = QByteArray::fromHex(digits.toLatin1());
    } else if (type == u"a") {
        const QStringList parts = value.split(u'.');
        ok = parts.size() == 4;
        QByteArray bytes;
        for (const QString& part : parts) {
            bool partOk = false;
            const uint n = part.toUInt(&partOk);
            ok = ok && partOk && n <= 255 && !part.isEmpty() && part.front().isDigit();
            bytes.append(static_cast<char>(n));
        }
        if (!ok)
            return QStringLiteral("a wants a dotted IPv4 address, not \"%1\"").arg(value);
        v.Type = snmpIpAddress;
        v.Bytes = bytes;
    } else if (type == u"o") {
        const std::optional<TSimOid> id = ParseSimOid(value);
        if (!id)
            return QStringLiteral("o wants a dotted OID, not \"%1\"").arg(value);
        v.Type = snmpObjectId;
        v.ObjectId = SimOidText(*id);
    } else {
        return QStringLiteral("unknown type \"%1\" (i, u, c, t, s, x, a or o)").arg(type);
    }

    const uint64_t ticks = ElapsedTicks(nowMs);
    // Only a t value on the up-time variable takes this path. For example, 6000 moves boot to
    // 60000 ms before now, so up-time reads 6000. Counters are rebased from the old tick count to
    // the new one, so their values carry on.
    if (existing && existing->Dynamic == TSimDynamic::UpTime && v.Type == snmpTimeTicks) {
        // The device has been up `value` ticks from now on; its counters run on unchanged.
        m_bootMs = nowMs - static_cast<int64_t>(v.Integer) * 10;
        RebaseCounters(ticks, ElapsedTicks(nowMs), [](const TSimVariable& c) { return c.Rate; });
        return {};
    }
    // The counter reads `number` now and keeps growing at its existing rate. `number` is set here
    // because the matching types are all u, c or t.
    if (existing && existing->Dynamic == TSimDynamic::Counter && v.Type == existing->Type) {
        existing->Integer = SimCounterOffset(number, existing->Rate, ticks);
        return {};
    }
    // Other writes put v into the table; a new OID or a changed type gets TSimVariable's default
    // access and limits.
    if (existing && existing->Type == v.Type) {
        // Same type: the variable keeps its access and limits for writes over SNMP.
        v.Writable = existing->Writable;
        v.Min = existing->Min;
        v.Max = existing->Max;
        v.AcceptsInteger = existing->AcceptsInteger;
    }
    m_mib.Add(*oid, v);
    return {};
}

// Each Set* mode method calls this first, so silent, slow and lossy exclude each other. For
// example, "slow" after "silent" ends the silence.
void TSimDevice::SetNormal() {
    m_silent = false;
    m_slowMs = 0;
    m_lossPercent = 0;
}

void TSimDevice::SetSilent() {
    SetNormal();
    m_silent = true;
}

void TSimDevice::SetSlow(int ms) {
    SetNormal();
    m_slowMs = ms;
}

void TSimDevice::SetLossy(int percent) {
    SetNormal();
    m_lossPercent = percent;
}

// Drops everything while silent or resetting. Otherwise a draw of 0..99 below the percentage drops
// the request, so 30 drops the draws 0..29 and 100 drops all.
bool TSimDevice::DropsRequest(int64_t nowMs) {
    if (m_silent || IsResetting(nowMs))
        return true;
    if (m_lossPercent > 0)
        return static_cast<int>(m_random() % 100) < m_lossPercent;
    return false;
}

// Returns the encoded reply, or nullopt when nothing is to be sent. resetRequested only reports a
// written reset command; starting the reset is left to the caller.
std::optional<QByteArray> TSimDevice::Handle(const char* data, size_t length, int64_t nowMs,
                                             bool& resetRequested) {
    resetRequested = false;
    TSnmpMessage request;
    if (!SnmpCodec::Decode(data, length, request))
        return std::nullopt;
    // Only Get, GetNext and Set are answered; any other PDU type is ignored.
    const bool set = request.PduType == pduSetRequest;
    if (request.PduType != pduGetRequest && request.PduType != pduGetNextRequest && !set)
        return std::nullopt;
    // A v1 agent does not answer a request with a community it does not know.
    if (set ? request.Community != m_writeCommunity
            : request.Community != m_readCommunity && request.Community != m_writeCommunity)
        return std::nullopt;

    TSnmpMessage reply;
    reply.PduType = pduGetResponse;
    reply.RequestId = request.RequestId;
    reply.Community = request.Community;
    const uint64_t ticks = ElapsedTicks(nowMs);
    // Sets the status and the 1-based index, and echoes the request's variables as the reply's.
    auto fail = [&](int status, int index) {
        reply.ErrorStatus = status;
        reply.ErrorIndex = index;
        reply.Variables = request.Variables;
    };

    std::vector<std::pair<TSimOid, TSnmpVariable>> writes;
    // Stops at the first error. For a Set, refused OIDs fail with badValue before anything is
    // written; the other writes are collected and handed to m_mib.Set together.
    for (size_t i = 0; i < request.Variables.size() && reply.ErrorStatus == errNoError; ++i) {
        const TSnmpVariable& asked = request.Variables[i];
        const int index = static_cast<int>(i) + 1;
        const std::optional<TSimOid> oid = ParseSimOid(asked.Oid);
        if (!oid) {
            fail(errNoSuchName, index);
            break;
        }
        if (request.PduType == pduGetRequest) {
            const TSimVariable* v = m_mib.Find(*oid);
            if (!v)
                fail(errNoSuchName, index);
            else
                reply.Variables.push_back(m_mib.WireValue(*oid, *v, ticks, Phase()));
        } else if (request.PduType == pduGetNextRequest) {
            // Takes the first variable after oid in table order; the end of the table answers
            // noSuchName.
            const auto next = m_mib.Next(*oid);
            if (next == m_mib.End())
                fail(errNoSuchName, index);
            else
                reply.Variables.push_back(
                    m_mib.WireValue(next->first, next->second, ticks, Phase()));
        } else if (m_refused.count(*oid) != 0) {
            fail(errBadValue, index);
        } else {
            writes.emplace_back(*oid, asked);
        }
    }
    if (set && reply.ErrorStatus == errNoError) {
        const TSimSetResult result = m_mib.Set(writes);
        if (result.Status != errNoError) {
            fail(result.Status, result.Index);
        } else {
            // A successful Set echoes the request's variables.
            reply.Variables = request.Variables;
            for (const auto& [oid, value] : writes) {
                // Only a written value of "1" triggers a command. Reset is only reported, while
                // load-defaults reseeds the table right away.
                if (value.ValueText.trimmed() != QLatin1String("1"))
                    continue;
                if (oid == m_resetOid)
                    resetRequested = true;
                else if (oid == m_loadDefaultOid)
                    LoadDefaults(nowMs);
            }
            // Both are commands: they read back as 0.
            for (const TSimOid& command : {m_resetOid, m_loadDefaultOid})
                if (TSimVariable* v = m_mib.Find(command))
                    v->Integer = 0;
        }
    }

    try {
        return SnmpCodec::Encode(reply);
    } catch (const ESnmpError&) {
        // Too big for one datagram (or a value the encoder refused): say so in a small answer.
        TSnmpMessage tooBig = reply;
        // The fallback has no variables: tooBig when the failed reply carried some, genErr when it
        // carried none. If even that cannot be encoded, nothing is sent.
        tooBig.ErrorStatus = reply.Variables.empty() ? errGenErr : errTooBig;
        tooBig.ErrorIndex = 0;
        tooBig.Variables.clear();
        try {
            return SnmpCodec::Encode(tooBig);
        } catch (const ESnmpError&) {
            return std::nullopt;
        }
    }
}

// Builds a v1 trap from the read community, the product tree as enterprise and the device's
// address. The specific code is used only for Specific, and the timestamp is the current up-time.
// Link traps carry one ifIndex variable, so linkdown 2 sends 1.3.6.1.2.1.2.2.1.1.2 = 2.
QByteArray TSimDevice::BuildTrap(TSimTrapKind kind, int value, int64_t nowMs) const {
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = m_readCommunity;
    trap.Enterprise = SimOidText(DeviceTree(m_identity.ProductType));
    trap.AgentAddress = m_identity.AddressText();
    trap.GenericTrap = static_cast<int>(kind);
    trap.SpecificTrap = kind == TSimTrapKind::Specific ? value : 0;
    trap.TimeStamp = UpTimeTicks(nowMs);
    if (kind == TSimTrapKind::LinkDown || kind == TSimTrapKind::LinkUp)
        trap.Variables.push_back(
            TSnmpVariable::Text(QStringLiteral("1.3.6.1.2.1.2.2.1.1.%1").arg(value), snmpInteger,
                                QString::number(value)));
    return SnmpCodec::Encode(trap);
}

// False for an OID that does not parse and whenever m_mib.Remove reports false.
bool TSimDevice::Drop(const QString& oidText) {
    const std::optional<TSimOid> oid = ParseSimOid(oidText);
    return oid && m_mib.Remove(*oid);
}

// Only an existing variable can be refused. Handle checks m_refused before collecting Set writes;
// reads are not affected.
bool TSimDevice::Refuse(const QString& oidText) {
    const std::optional<TSimOid> oid = ParseSimOid(oidText);
    if (!oid || !m_mib.Find(*oid))
        return false;
    m_refused.insert(*oid);
    return true;
}

// Formats the value as it would go on the wire now, so dynamic values are current. Octet strings
// print as text when printable, else as 0x plus hex, so bytes 00 1B give "0x001b".
std::optional<QString> TSimDevice::ValueText(const QString& oidText, int64_t nowMs) const {
    const std::optional<TSimOid> oid = ParseSimOid(oidText);
    if (!oid)
        return std::nullopt;
    const TSimVariable* v = m_mib.Find(*oid);
    if (!v)
        return std::nullopt;
    const TSnmpVariable wire = m_mib.WireValue(*oid, *v, ElapsedTicks(nowMs), Phase());
    if (wire.VarType != snmpOctetString)
        return wire.ValueText;
    if (Printable(wire.ValueBytes))
        return QString::fromLatin1(wire.ValueBytes);
    return QStringLiteral("0x") + QString::fromLatin1(wire.ValueBytes.toHex());
}

// Targets the link-quality variable under the product type's tree and forces its type to integer.
// A value fixes it (no range check here); nullopt makes it move again through
// TSimDynamic::CommQuality.
QString TSimDevice::SetCommQuality(std::optional<uint32_t> quality) {
    const std::optional<TSimOid> oid =
        ParseSimOid(QStringLiteral("1.3.6.1.4.1.6923.%1.4.1.10.4.0").arg(m_identity.ProductType));
    TSimVariable* variable = oid ? m_mib.Find(*oid) : nullptr;
    if (!variable)
        return QStringLiteral("the device reports no link quality");
    variable->Type = snmpInteger;
    if (quality) {
        variable->Dynamic = TSimDynamic::None;
        variable->Integer = static_cast<int32_t>(*quality);
    } else {
        variable->Dynamic = TSimDynamic::CommQuality;
    }
    return {};
}
