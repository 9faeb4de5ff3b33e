#pragma once
// The SNMP engine: one UDP endpoint that sends SNMP v1 requests and receives answers and
// traps. TOidManager (waited requests) and TOrvManager (discovery, traps) derive from it.
// It is used by one thread only; nothing in it is shared.

#include "core/net/udp_socket.h"
#include "core/snmp/snmp_error.h"
#include "core/snmp/snmp_message.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>

class TManager {
public:
    TManager();
    virtual ~TManager();
    TManager(const TManager&) = delete;
    TManager& operator=(const TManager&) = delete;

    // Agent address (dotted IPv4) for the next send; during an event, the sender's address.
    QString AgentName;
    // Agent port for the next send; during an event, the sender's port.
    quint16 AgentPort;
    // Wait for an answer in ms; 0 sends without waiting (answers arrive as events).
    int Timeout = 1000;
    // Sends of one waited request within its Timeout: reads go out again with the same id at
    // even steps (lost datagrams), writes once.
    static int SendsOf(int pduType) { return pduType == pduSetRequest ? 1 : 3; }
    // Communities: reads use the first, SetRequests the second. Defaults come from SnmpOptions().
    QByteArray ReadCommunity;
    QByteArray WriteCommunity;

    // Nonzero while the local endpoint is open.
    int State() const { return m_socket.IsOpen() ? 1 : 0; }
    bool IsOpen() const { return m_socket.IsOpen(); }
    // Binds a UDP endpoint on every local address at localPort (0 = any free port).
    // Throws ESnmpError; a taken port has Number() 10048, a refused one 10013.
    void Open(quint16 localPort, int reserved = 0);
    void Close();
    quint16 LocalPort() const { return m_socket.LocalPort(); }
    int SocketDescriptor() const { return m_socket.Descriptor(); }

    // The request being built; after a waited Send, the answer; during an event, what arrived.
    TSnmpMessage& CurrentMessage() { return m_message; }
    const TSnmpMessage& CurrentMessage() const { return m_message; }

    // Sends the current message to AgentName:AgentPort. With Timeout > 0 the engine gives the
    // message a fresh request id, waits at most Timeout ms for the answer with that id from
    // that agent (anything else that arrives meanwhile is dropped) and stores it as the
    // current message; it throws ESnmpError (Number() 10060) when none came in time.
    // Reads are sent again with the same id at thirds of Timeout (lost datagrams); writes once.
    // With Timeout 0 the message goes out with its own request id and Send returns at once.
    // While a reader thread takes this endpoint's datagrams (ReaderAttached) a waited Send
    // would race it for the answer: it throws before anything is sent.
    void Send();
    // Waited single-variable SetRequest. Throws ESnmpError with the engine's description when
    // no answer came or the answer carries an error status.
    void SetVariable(const QString& oid, const TSnmpVariable& variable);

    // Events, delivered by ProcessPending on the calling thread.
    std::function<void(TManager&)> OnResponse;
    std::function<void(TManager&)> OnTrap;
    std::function<void(TManager&, int number, const QString& description)> OnError;

    // Reads every datagram waiting at the endpoint without blocking (at most `limit`,
    // negative = no limit) and delivers each well-formed one: answers to OnResponse, traps to
    // OnTrap. Malformed datagrams are dropped silently. Returns the number of datagrams read.
    int ProcessPending(int limit = -1);
    // Reads one waiting datagram without blocking into `message`, with its sender. Returns
    // false when nothing is waiting; `decoded` tells whether it was a well-formed message.
    bool ReceiveOne(TSnmpMessage& message, QString& sender, quint16& senderPort, bool& decoded);
    // Hands a message that arrived by other means (a reader thread) to the events, as
    // ProcessPending would.
    void Deliver(const TSnmpMessage& message, const QString& sender, quint16 senderPort);

    // Takes the datagrams waiting at the endpoint, up to the batch's capacity, in one system
    // call without waiting; returns how many (0 when none or closed).
    int ReceiveBatch(TDatagramBatch& batch);

    // Asks the kernel for a receive buffer of this size (bursts of traps or answers), beyond
    // the system's limit where the process may and `mayForce` allows. False when it granted
    // less (ReceiveBufferSize tells what it kept).
    bool SetReceiveBufferSize(int bytes, bool mayForce = true);
    int ReceiveBufferSize() const { return m_socket.ReceiveBufferSize(); }

    // Set by a reader thread (TDatagramReader) for as long as it takes the datagrams that
    // arrive here; waited requests are refused meanwhile.
    void SetReaderAttached(bool attached) { m_readerAttached.store(attached); }
    bool ReaderAttached() const { return m_readerAttached.load(); }

protected:
    void SendDatagram(const QByteArray& datagram);
    void RaiseError(int number, const QString& description);

private:
    int32_t NextRequestId();

    TUdpSocket m_socket;
    std::atomic<bool> m_readerAttached{false};
    int32_t m_nextRequestId;
    TSnmpMessage m_message;
};
