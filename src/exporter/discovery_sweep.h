#pragma once
// The exporter's discovery: the station's two discovery requests (request ids 8881 and 8882,
// the product-type and feature variables) sent to every address of the --target ranges,
// then, for each device that answered with a type the exporter reads, one GetRequest of its
// name, so that the service discovery can label it. Like the probes' scheduler it has no
// socket or clock of its own; the engine routes the answers that are not a probe's here.
//
// Sends are paced (the requests of a /16 go out over a few seconds, not in one burst that
// the kernel's buffers would drop); answers are taken until a while after the last send.

#include "core/net/udp_socket.h"
#include "core/poll/poll_scheduler.h"
#include "core/snmp/snmp_message.h"

#include <QByteArray>
#include <QString>
#include <map>
#include <optional>
#include <vector>

// The request id of the name requests (one for all devices; the answer's sender tells which).
inline constexpr int32_t kDiscoveryNameRequestId = 8883;

struct TDiscoveredDevice {
    quint32 Address = 0;
    uint8_t ProductType = 0; // 0 when its answers named none
    QString Name;
    bool Named = false; // the name was read this round
};

class TDiscoverySweep {
public:
    static constexpr int kListenMs = 3000;     // answers taken after the last request
    static constexpr int kNameListenMs = 1500; // name answers taken after the last request
    static constexpr double kSendsPerSecond = 20000;
    static constexpr double kSendBurst = 512;
    static constexpr int kMaxDevices = 65536;

    TDiscoverySweep(quint16 agentPort, QByteArray community);

    // Starts a round over the addresses (a broadcast address may stand among them); a round
    // already running is dropped.
    void Start(std::vector<quint32> addresses, int64_t now);
    bool Running() const { return m_phase != Idle; }

    // An answer that arrived at the engine's endpoint; true when it was one of the round's.
    bool Receive(const TSnmpMessage& answer, const TUdpPeer& from, int64_t now);
    void RunDue(int64_t now);
    int64_t NextDue(int64_t now) const;
    std::vector<TPollDatagram> TakeOutgoing();
    // The devices of the round that ended, in address order; nullopt while none ended.
    std::optional<std::vector<TDiscoveredDevice>> TakeResult();

private:
    enum TPhase { Idle, Sweeping, Listening, Naming, NameListening };

    void Refill(int64_t now);
    void StartNaming(int64_t now);
    void Finish();

    quint16 m_agentPort;
    QByteArray m_community;
    QByteArray m_typeRequest; // the same datagrams go to every address
    QByteArray m_featureRequest;
    TPhase m_phase = Idle;
    std::vector<quint32> m_addresses;
    size_t m_next = 0;
    std::map<quint32, TDiscoveredDevice> m_found;
    std::vector<std::pair<quint32, QByteArray>> m_nameRequests;
    int64_t m_listenUntil = 0;
    double m_tokens = kSendBurst;
    int64_t m_refilled = -1;
    std::vector<TPollDatagram> m_outgoing;
    std::optional<std::vector<TDiscoveredDevice>> m_result;
};
