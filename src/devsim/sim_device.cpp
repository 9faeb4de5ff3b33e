#include "devsim/sim_device.h"

#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_error.h"

namespace {

bool Printable(const QByteArray& bytes) {
    for (char c : bytes)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
            return false;
    return true;
}

} // namespace

TSimDevice::TSimDevice(const TDeviceIdentity& identity, const QByteArray& readCommunity,
                       const QByteArray& writeCommunity, int64_t nowMs)
    : m_identity(identity), m_readCommunity(readCommunity), m_writeCommunity(writeCommunity),
      m_bootMs(nowMs), m_random(identity.Address) {
    SeedDeviceMib(m_mib, m_identity);
    m_resetOid = SimOidJoin(DeviceTree(identity.ProductType), QStringLiteral("1.1.0"));
    m_loadDefaultOid = SimOidJoin(DeviceTree(identity.ProductType), QStringLiteral("1.7.0"));
}

void TSimDevice::LoadDefaults() {
    SeedDeviceMib(m_mib, m_identity);
    if (!m_firmwareVersion.isEmpty())
        InstallFirmware(m_firmware, m_firmwareVersion);
}

QByteArray TSimDevice::UpgradeFile() const {
    const TSimVariable* v = m_mib.Find(SimOidJoin(DeviceTree(m_identity.ProductType), "1.5.0"));
    return v ? v->Bytes : QByteArray();
}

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

uint32_t TSimDevice::UpTimeTicks(int64_t nowMs) const {
    return nowMs <= m_bootMs ? 0 : static_cast<uint32_t>((nowMs - m_bootMs) / 10);
}

void TSimDevice::StartReset(int64_t nowMs, int silenceMs) {
    m_resetUntil = nowMs + silenceMs;
    m_bootMs = m_resetUntil;
}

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

bool TSimDevice::DropsRequest(int64_t nowMs) {
    if (m_silent || IsResetting(nowMs))
        return true;
    if (m_lossPercent > 0)
        return static_cast<int>(m_random() % 100) < m_lossPercent;
    return false;
}

std::optional<QByteArray> TSimDevice::Handle(const char* data, size_t length, int64_t nowMs,
                                             bool& resetRequested) {
    resetRequested = false;
    TSnmpMessage request;
    if (!SnmpCodec::Decode(data, length, request))
        return std::nullopt;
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
    const uint32_t ticks = UpTimeTicks(nowMs);
    auto fail = [&](int status, int index) {
        reply.ErrorStatus = status;
        reply.ErrorIndex = index;
        reply.Variables = request.Variables;
    };

    std::vector<std::pair<TSimOid, TSnmpVariable>> writes;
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
                reply.Variables.push_back(m_mib.WireValue(*oid, *v, ticks));
        } else if (request.PduType == pduGetNextRequest) {
            const auto next = m_mib.Next(*oid);
            if (next == m_mib.End())
                fail(errNoSuchName, index);
            else
                reply.Variables.push_back(m_mib.WireValue(next->first, next->second, ticks));
        } else {
            writes.emplace_back(*oid, asked);
        }
    }
    if (set && reply.ErrorStatus == errNoError) {
        const TSimSetResult result = m_mib.Set(writes);
        if (result.Status != errNoError) {
            fail(result.Status, result.Index);
        } else {
            reply.Variables = request.Variables;
            for (const auto& [oid, value] : writes) {
                if (value.ValueText.trimmed() != QLatin1String("1"))
                    continue;
                if (oid == m_resetOid)
                    resetRequested = true;
                else if (oid == m_loadDefaultOid)
                    LoadDefaults();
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

QByteArray TSimDevice::BuildTrap(TTrapKind kind, int value, int64_t nowMs) const {
    TSnmpMessage trap;
    trap.PduType = pduTrap;
    trap.Community = m_readCommunity;
    trap.Enterprise = SimOidText(DeviceTree(m_identity.ProductType));
    trap.AgentAddress = m_identity.AddressText();
    trap.GenericTrap = static_cast<int>(kind);
    trap.SpecificTrap = kind == TTrapKind::Specific ? value : 0;
    trap.TimeStamp = UpTimeTicks(nowMs);
    if (kind == TTrapKind::LinkDown || kind == TTrapKind::LinkUp)
        trap.Variables.push_back(
            TSnmpVariable::Text(QStringLiteral("1.3.6.1.2.1.2.2.1.1.%1").arg(value), snmpInteger,
                                QString::number(value)));
    return SnmpCodec::Encode(trap);
}

std::optional<QString> TSimDevice::ValueText(const QString& oidText, int64_t nowMs) const {
    const std::optional<TSimOid> oid = ParseSimOid(oidText);
    if (!oid)
        return std::nullopt;
    const TSimVariable* v = m_mib.Find(*oid);
    if (!v)
        return std::nullopt;
    const TSnmpVariable wire = m_mib.WireValue(*oid, *v, UpTimeTicks(nowMs));
    if (wire.VarType != snmpOctetString)
        return wire.ValueText;
    if (Printable(wire.ValueBytes))
        return QString::fromLatin1(wire.ValueBytes);
    return QStringLiteral("0x") + QString::fromLatin1(wire.ValueBytes.toHex());
}
