/*
 * Runs one UDP endpoint for SNMP v1. Open binds it. Send encodes the current message and either
 * sends it without waiting or waits for the matching answer. ProcessPending or Deliver hand
 * unwaited answers and traps to the callbacks. The current message is shared by all of these: a
 * waited Send replaces it with the answer, and Deliver replaces it with each arriving message and
 * AgentName/AgentPort with its sender. A handler must read what it needs before the next receive,
 * and Open must come before any send.
 */
#include "core/snmp/manager.h"

#include "core/common/ipv4.h"
#include "core/snmp/snmp_codec.h"
#include "core/snmp/snmp_options.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

QString ErrnoText(int error) {
    // strerror's text is converted from the local 8-bit encoding.
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TManager::TManager()
    : m_nextRequestId(static_cast<int32_t>(QRandomGenerator::global()->bounded(1, 0x3FFFFFFF))) {
    // Defaults are read once here; options changed later do not reach an engine that already
    // exists.
    const TSnmpOptions options = SnmpOptions();
    AgentPort = options.AgentPort;
    ReadCommunity = options.ReadCommunity;
    WriteCommunity = options.WriteCommunity;
    SnmpCodec::Initialize();
}

TManager::~TManager() {
    Close();
}

void TManager::Open(quint16 localPort, int /*reserved*/) {
    // A second Open on an open endpoint does nothing, and its localPort is ignored.
    if (m_socket.IsOpen())
        return;
    try {
        m_socket.Open(QString(), localPort);
    } catch (const ESocketError& error) {
        // A taken or refused port gets the engine's own codes; any other errno passes through as
        // it is.
        const int number = error.Number() == EADDRINUSE ? ESnmpError::errAddressInUse
                           : error.Number() == EACCES   ? ESnmpError::errAccessDenied
                                                        : error.Number();
        throw ESnmpError(error.Message(), number);
    }
    // Broadcast is enabled so a send to a broadcast address is not refused. Non-blocking mode
    // keeps receives from stalling the thread.
    m_socket.SetBroadcast(true);
    m_socket.SetNonBlocking(true);
}

void TManager::Close() {
    m_socket.Close();
}

bool TManager::SetReceiveBufferSize(int bytes, bool mayForce) {
    return m_socket.SetReceiveBufferSize(bytes, mayForce);
}

int TManager::ReceiveBatch(TDatagramBatch& batch) {
    if (!m_socket.IsOpen())
        return 0;
    return m_socket.ReceiveBatch(batch);
}

int32_t TManager::NextRequestId() {
    // The id wraps to 1 after 0x7FFFFFF0, so ids stay positive and never reach the int32 limit.
    m_nextRequestId = m_nextRequestId >= 0x7FFFFFF0 ? 1 : m_nextRequestId + 1;
    return m_nextRequestId;
}

void TManager::RaiseError(int number, const QString& description) {
    // Only an unwaited engine (Timeout 0) reports through OnError. The exception is thrown either
    // way.
    if (OnError && Timeout == 0)
        OnError(*this, number, description);
    throw ESnmpError(description, number);
}

void TManager::SendDatagram(const QByteArray& datagram) {
    if (!m_socket.IsOpen())
        throw ESnmpError(QStringLiteral("The SNMP endpoint is not open"));
    TUdpPeer to{0, AgentPort};
    // AgentName is parsed on every send, so an invalid name fails before anything goes out.
    if (!TUdpSocket::ParseAddress(AgentName, to.Address))
        RaiseError(0, QStringLiteral("Invalid agent address \"%1\"").arg(AgentName));
    try {
        m_socket.SendTo(datagram, to);
    } catch (const ESocketError& error) {
        RaiseError(error.Number(), QStringLiteral("Cannot send to %1:%2: %3")
                                       .arg(AgentName)
                                       .arg(AgentPort)
                                       .arg(ErrnoText(error.Number())));
    }
}

void TManager::Send() {
    TSnmpMessage& message = m_message;
    const bool waited = Timeout > 0;
    if (waited && ReaderAttached())
        throw ESnmpError(QStringLiteral("A waited request cannot be sent from an endpoint whose "
                                        "datagrams a reader thread takes"));
    // A SetRequest carries the write community; every other PDU carries the read community.
    message.Community = message.PduType == pduSetRequest ? WriteCommunity : ReadCommunity;
    // An unwaited message keeps the request id the caller gave it, so the caller can match answers
    // by that id.
    if (waited)
        message.RequestId = NextRequestId();
    const QByteArray datagram = SnmpCodec::Encode(message);
    SendDatagram(datagram);
    if (!waited)
        return;

    TUdpPeer expected{0, AgentPort};
    // The result is not checked, because SendDatagram above already rejected an address that does
    // not parse.
    TUdpSocket::ParseAddress(AgentName, expected.Address);
    const int32_t requestId = message.RequestId;
    // A lost datagram should not cost the whole wait: reads, harmless to repeat, go out again
    // with the same request id at even steps within Timeout. Writes go out once.
    const int sends = SendsOf(message.PduType);
    // With Timeout 1000 and a read, the step is 333 ms, so repeats go out at about 333 and 666 ms
    // elapsed.
    const qint64 step = Timeout / sends;
    int sent = 1;
    QElapsedTimer clock;
    clock.start();
    // One receive buffer per thread: a fresh 64 KiB per request costs more than the request.
    static thread_local QByteArray buffer(TUdpSocket::kMaxDatagram, Qt::Uninitialized);
    for (;;) {
        const qint64 elapsed = clock.elapsed();
        const qint64 left = Timeout - elapsed;
        if (left <= 0)
            break;
        qint64 wait = left;
        if (sent < sends) {
            // The wait stops at the next repeat time. Once that time has passed, the datagram goes
            // out again before any more waiting.
            wait = std::min(wait, sent * step - elapsed);
            if (wait <= 0) {
                SendDatagram(datagram);
                ++sent;
                continue;
            }
        }
        // An empty wait loops back so the clock and the repeat schedule are checked again.
        if (!m_socket.WaitReadable(static_cast<int>(wait)))
            continue;
        // Everything waiting is read before the clock is looked at again.
        TUdpPeer from;
        while (m_socket.Receive(buffer, from, 0)) {
            // Only the answer to this request, from the agent it was sent to, is the answer.
            if (from != expected)
                continue;
            TSnmpMessage reply;
            if (!SnmpCodec::Decode(buffer.constData(), static_cast<size_t>(buffer.size()), reply))
                continue;
            if (reply.PduType != pduGetResponse || reply.RequestId != requestId)
                continue;
            // The answer replaces the request as the current message.
            m_message = std::move(reply);
            return;
        }
    }
    throw ESnmpError(QStringLiteral("No response from %1 within %2 ms").arg(AgentName).arg(Timeout),
                     ESnmpError::errTimeout);
}

void TManager::SetVariable(const QString& oid, const TSnmpVariable& variable) {
    // The message is cleared first so that only this one variable is sent.
    m_message.Clear();
    m_message.PduType = pduSetRequest;
    TSnmpVariable v = variable;
    v.Oid = oid;
    m_message.Variables.push_back(v);
    const int saved = Timeout;
    // A SetRequest is always waited: a Timeout of 0 or less becomes 1000 ms for this call only.
    if (Timeout <= 0)
        Timeout = 1000;
    try {
        Send();
    } catch (...) {
        // The caller's Timeout is restored on failure as well as on success.
        Timeout = saved;
        throw;
    }
    Timeout = saved;
    // An answer that arrived but carries an error status still throws, with errNone as the number
    // and the agent's status in the third argument.
    if (m_message.ErrorStatus != 0)
        throw ESnmpError(
            QStringLiteral("The agent refused the SetRequest (error status %1, index %2)")
                .arg(m_message.ErrorStatus)
                .arg(m_message.ErrorIndex),
            ESnmpError::errNone, m_message.ErrorStatus);
}

bool TManager::ReceiveOne(TSnmpMessage& message, QString& sender, quint16& senderPort,
                          bool& decoded) {
    if (!m_socket.IsOpen())
        return false;
    static thread_local QByteArray buffer(TUdpSocket::kMaxDatagram, Qt::Uninitialized);
    if (!m_socket.Receive(buffer, sender, senderPort, 0))
        return false;
    // A datagram that fails to decode still returns true, so the caller counts it and moves on.
    decoded = SnmpCodec::Decode(buffer.constData(), static_cast<size_t>(buffer.size()), message);
    return true;
}

void TManager::Deliver(const TSnmpMessage& message, const QString& sender, quint16 senderPort) {
    m_message = message;
    // The sender becomes the agent, so a handler that calls Send replies to whoever sent the
    // message.
    AgentName = sender;
    AgentPort = senderPort;
    // Any other PDU type is stored but raises no event.
    if (message.PduType == pduTrap) {
        if (OnTrap)
            OnTrap(*this);
    } else if (message.PduType == pduGetResponse) {
        if (OnResponse)
            OnResponse(*this);
    }
}

int TManager::ProcessPending(int limit) {
    int count = 0;
    TSnmpMessage message;
    QString sender;
    quint16 port = 0;
    bool decoded = false;
    // A limit of 0 reads nothing. Malformed datagrams count toward the limit and the result.
    while ((limit < 0 || count < limit) && ReceiveOne(message, sender, port, decoded)) {
        ++count;
        if (decoded)
            Deliver(message, sender, port);
    }
    return count;
}
