#pragma once
// Discovery and trap listening: the program's one engine bound to the trap port. It sends
// the two discovery requests from that port and turns what arrives there unasked (discovery
// answers, traps) into events on the thread that created it (the GUI thread), in arrival
// order. A reader thread keeps the socket's buffer empty, so bursts lose nothing while the
// GUI thread is busy; the events still run one at a time on the owner thread.

#include "core/snmp/manager.h"
#include "core/traps/datagram_reader.h"
#include "core/traps/trap_kind.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>

// One discovery answer.
struct TORVResponse {
    int ProductType = 0; // 0 when the answer names none
    QString Agent;       // the answering agent's address
};

inline constexpr int32_t DISCOVERY_REQUEST_ID = 8881;
inline constexpr int32_t FEATURE_REQUEST_ID = 8882;
inline constexpr const char* kDiscoveryProductOid = "1.3.6.1.4.1.6923.100.2.0";
inline constexpr const char* kDiscoveryFeatureOid = "1.3.6.1.4.1.6923.1.1.17.0";

// The engine is a private base: a reader thread takes every datagram of this endpoint, so a
// waited request (a Send with a Timeout, SetVariable) could never see its answer and would
// steal traps meanwhile. Only the parts that cannot wait are public; Discover sends without
// waiting.
class TOrvManager : private TManager {
public:
    using TManager::Deliver;
    using TManager::IsOpen;
    using TManager::LocalPort;
    using TManager::ReadCommunity;
    using TManager::State;
    using TManager::Timeout; // 1000 once the port is bound, 0 from the first discovery on
    using TManager::WriteCommunity;

    // Kernel receive buffer asked for at the trap port: room for a burst of some fifty
    // thousand traps from one sender while the reader drains it.
    static constexpr int kReceiveBufferBytes = 64 * 1024 * 1024;
    // A variable value longer than this makes an unasked datagram be dropped.
    static constexpr int kMaxValueLength = 1024;
    // Datagrams handed to the events per turn of the event loop, so the GUI stays live.
    static constexpr int kDeliverBatch = 256;

    TOrvManager();
    ~TOrvManager() override;

    // Messages for the operator (text, caption); the core shows no windows. An empty caption
    // asks for the application's standard error display.
    std::function<void(const QString& text, const QString& caption)> OnMessage;
    // Notes for the operator that need no answer (the frame's status bar): that the system
    // keeps the trap port's receive buffer smaller than asked, said once per run.
    std::function<void(const QString& text)> OnStatus;
    // The frame window's handlers, wired by the constructor to the engine's events:
    // each discovery answer (the receiver copies what it keeps) ...
    std::function<void(const TORVResponse& response)> OnDiscoveryResponse;
    // ... and the trap line of each trap that is logged.
    std::function<void(const QString& line)> OnTrapLine;
    // Then, for the same trap, its sender, kind and description (the event engine's input).
    std::function<void(const QString& agent, const TTrapClass& trap, const QString& text)>
        OnTrapClassified;

    // Binds the trap port (SnmpOptions().TrapPort) unless already bound. Failures are
    // reported through OnMessage and give false.
    bool OpenTrapPort();
    // Stops the reader and releases the port (hides TManager::Close: close through this).
    void Close();
    // Sends the two discovery requests to SnmpOptions().DiscoveryTarget at
    // SnmpOptions().AgentPort; a CIDR target ("10.0.0.0/24") is swept host by host.
    // Failures go to OnError (shown, as Timeout is 0 from here on).
    void Discover();
    // Only inside the response event: the answer being delivered.
    void ReadResponse(TORVResponse& response) const;
    // Only inside the trap event: the trap's description, empty when it is not logged.
    QString TrapText() const;

    // Delivers queued datagrams now, on the calling thread (normally the event loop does it).
    int ProcessQueued(int limit = -1);
    quint64 DroppedDatagrams() const;
    quint64 ReceivedDatagrams() const;

    // The note for a receive buffer the system granted smaller than asked (bytes as the
    // kernel reports them, the system's limit net.core.rmem_max; 0 when unknown).
    static QString ReceiveBufferNotice(int askedBytes, int grantedBytes, int limitBytes);

    // The rules behind the events, for any message.
    static int ProductTypeOf(const TSnmpMessage& message);
    // Whether an unasked datagram is worth delivering: an answer or a v1 trap without
    // oversized values.
    static bool AcceptUnsolicited(const TSnmpMessage& message);

private:
    void ScheduleDelivery();
    void DeliverQueued();
    void Report(const QString& text, const QString& caption) const;

    std::unique_ptr<QObject> m_context; // lives in the owner thread; queued deliveries go there
    std::unique_ptr<TDatagramReader> m_reader;
    bool m_bufferNoticeGiven = false;
    QDateTime m_batchTime; // while a batch is delivered: its moment of reception
};
