/*
 * Runs one discovery round as a phase machine, Idle, Sweeping, Listening, Naming, NameListening
 * and back to Idle, which RunDue advances and NextDue times. Receive records answers into m_found,
 * keyed by sender address. Datagrams to send pile up in m_outgoing for TakeOutgoing, and the
 * finished device list waits in m_result for TakeResult. Every send spends a token from a bucket
 * that Refill tops up at kSendsPerSecond, holding at most kSendBurst.
 */
#include "exporter/discovery_sweep.h"

#include "core/snmp/mib_tables.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_codec.h"
#include "exporter/probe_module.h"

#include <algorithm>
#include <cmath>

namespace {

// A GetRequest for one variable, with a Null value as requests carry.
QByteArray Request(int32_t id, const QByteArray& community, const QString& oid) {
    TSnmpMessage message;
    message.PduType = pduGetRequest;
    message.RequestId = id;
    message.Community = community;
    message.Variables.push_back(TSnmpVariable::Null(oid));
    return SnmpCodec::Encode(message);
}

// The OID of the variable named "Name" among the type's host status MIBs; empty when the type has
// none, and then StartNaming skips the device.
QString NameOid(uint8_t productType) {
    for (const TMib& mib : DeviceMibs(HostStatusMibs, productType))
        if (mib.Name == QLatin1String("Name"))
            return mib.Oid;
    return {};
}

} // namespace

TDiscoverySweep::TDiscoverySweep(quint16 agentPort, QByteArray community)
    : m_agentPort(agentPort), m_community(std::move(community)) {
    // Both discovery datagrams are encoded once here and sent unchanged to every address.
    m_typeRequest =
        Request(DISCOVERY_REQUEST_ID, m_community, QString::fromLatin1(kDiscoveryProductOid));
    m_featureRequest =
        Request(FEATURE_REQUEST_ID, m_community, QString::fromLatin1(kDiscoveryFeatureOid));
}

// Queued datagrams and the token count carry over from a dropped round; the first batch of sends
// is queued before Start returns.
void TDiscoverySweep::Start(std::vector<quint32> addresses, int64_t now) {
    m_addresses = std::move(addresses);
    m_next = 0;
    m_found.clear();
    m_nameRequests.clear();
    m_result.reset();
    m_phase = Sweeping;
    m_listenUntil = now + kListenMs;
    Refill(now);
    RunDue(now);
}

void TDiscoverySweep::Refill(int64_t now) {
    // The first call, or a clock that went back, only sets the stamp and adds no tokens.
    if (m_refilled < 0 || now < m_refilled) {
        m_refilled = now;
        return;
    }
    // Example: 10 ms at 20000 per second adds 200 tokens, and the total is capped at 512.
    m_tokens = std::min(kSendBurst, m_tokens + static_cast<double>(now - m_refilled) *
                                                   kSendsPerSecond / 1000.0);
    m_refilled = now;
}

bool TDiscoverySweep::Receive(const TSnmpMessage& answer, const TUdpPeer& from, int64_t now) {
    Q_UNUSED(now);
    // Returning false lets the engine hand the answer to someone else.
    if (m_phase == Idle || answer.PduType != pduGetResponse || from.Port != m_agentPort)
        return false;
    if (answer.RequestId == DISCOVERY_REQUEST_ID || answer.RequestId == FEATURE_REQUEST_ID) {
        // A late answer is still taken as the round's, so it goes nowhere else, but it changes
        // nothing.
        if (m_phase != Sweeping && m_phase != Listening)
            return true; // late: the round has moved on
        auto it = m_found.find(from.Address);
        if (it == m_found.end()) {
            if (m_found.size() >= static_cast<size_t>(kMaxDevices))
                return true;
            it = m_found.emplace(from.Address, TDiscoveredDevice{from.Address, 0, {}, false}).first;
        }
        // The first type an agent names counts (a type-1 device may name it only through
        // the feature request).
        if (it->second.ProductType == 0)
            it->second.ProductType = static_cast<uint8_t>(TOrvManager::ProductTypeOf(answer));
        return true;
    }
    if (answer.RequestId == kDiscoveryNameRequestId) {
        const auto it = m_found.find(from.Address);
        // A name answer counts only from an address that already answered the discovery requests
        // and only when it carries an OCTET STRING.
        if (it == m_found.end() || answer.ErrorStatus != errNoError || answer.Variables.empty() ||
            answer.Variables.front().VarType != snmpOctetString)
            return true;
        QByteArray bytes = answer.Variables.front().ValueBytes;
        // Trailing NUL bytes are trimmed before the bytes are read as Latin-1.
        while (!bytes.isEmpty() && bytes.back() == '\0')
            bytes.chop(1);
        it->second.Name = QString::fromLatin1(bytes);
        it->second.Named = true;
        return true;
    }
    return false;
}

void TDiscoverySweep::StartNaming(int64_t now) {
    m_phase = Naming;
    m_next = 0;
    m_nameRequests.clear();
    // Only managed product types with a name OID get a request; m_next is reused as the index into
    // m_nameRequests.
    for (const auto& [address, device] : m_found) {
        if (!IsManagedProductType(device.ProductType))
            continue;
        const QString oid = NameOid(device.ProductType);
        if (!oid.isEmpty())
            m_nameRequests.emplace_back(address,
                                        Request(kDiscoveryNameRequestId, m_community, oid));
    }
    m_listenUntil = now + kNameListenMs;
}

void TDiscoverySweep::Finish() {
    std::vector<TDiscoveredDevice> devices;
    devices.reserve(m_found.size());
    // m_found is a std::map, so the result comes out in address order.
    for (const auto& [address, device] : m_found)
        devices.push_back(device);
    m_result = std::move(devices);
    m_phase = Idle;
    m_addresses.clear();
    m_nameRequests.clear();
}

void TDiscoverySweep::RunDue(int64_t now) {
    Refill(now);
    if (m_phase == Sweeping) {
        // Each address costs two tokens because two datagrams go to it; a name request costs one.
        while (m_next < m_addresses.size() && m_tokens >= 2.0) {
            const TUdpPeer to{m_addresses[m_next++], m_agentPort};
            m_outgoing.push_back(TPollDatagram{to, m_typeRequest, DISCOVERY_REQUEST_ID});
            m_outgoing.push_back(TPollDatagram{to, m_featureRequest, FEATURE_REQUEST_ID});
            m_tokens -= 2.0;
        }
        // Listening starts from the last send, so answers are taken for kListenMs after it.
        if (m_next >= m_addresses.size()) {
            m_phase = Listening;
            m_listenUntil = now + kListenMs;
        }
    }
    if (m_phase == Listening && now >= m_listenUntil)
        StartNaming(now);
    if (m_phase == Naming) {
        while (m_next < m_nameRequests.size() && m_tokens >= 1.0) {
            const auto& [address, datagram] = m_nameRequests[m_next++];
            m_outgoing.push_back(
                TPollDatagram{TUdpPeer{address, m_agentPort}, datagram, kDiscoveryNameRequestId});
            m_tokens -= 1.0;
        }
        if (m_next >= m_nameRequests.size()) {
            m_phase = NameListening;
            // With no name requests the deadline is `now`, so Finish runs later in this same call.
            m_listenUntil = m_nameRequests.empty() ? now : now + kNameListenMs;
        }
    }
    if (m_phase == NameListening && now >= m_listenUntil)
        Finish();
}

int64_t TDiscoverySweep::NextDue(int64_t now) const {
    switch (m_phase) {
    case Idle:
        return -1;
    case Sweeping:
    case Naming: {
        // Works out the wait until two tokens are back: 0.5 tokens miss 1.5, and ceil(1.5 * 1000 /
        // 20000) gives 1 ms; with two or more tokens it is `now`.
        const double missing = std::max(0.0, 2.0 - m_tokens);
        return now + static_cast<int64_t>(std::ceil(missing * 1000.0 / kSendsPerSecond));
    }
    case Listening:
    case NameListening:
        return m_listenUntil;
    }
    return -1;
}

std::vector<TPollDatagram> TDiscoverySweep::TakeOutgoing() {
    // Leaves the queue empty, so each datagram is handed over once.
    return std::exchange(m_outgoing, {});
}

std::optional<std::vector<TDiscoveredDevice>> TDiscoverySweep::TakeResult() {
    // The result is handed over once; the next call gives nullopt until another round ends.
    return std::exchange(m_result, std::nullopt);
}
