/*
 * Runs the trap-port engine. The constructor wires the base engine's OnResponse, OnTrap and
 * OnError events to the public callbacks. A TDatagramReader thread reads the bound port, keeps
 * what AcceptUnsolicited passes, and posts DeliverQueued to the owner thread through m_context.
 * DeliverQueued hands at most kDeliverBatch datagrams per turn to Deliver and posts itself again
 * while more are waiting. OpenTrapPort must bind the port before Discover can send, and Discover
 * switches Timeout to 0, which also turns on the display of asynchronous errors.
 */
#include "core/snmp/orv_manager.h"

#include "core/snmp/discovery_target.h"
#include "core/snmp/mib.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/trap_line.h"
#include "core/traps/trap_text.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMetaObject>
#include <deque>

// m_context is created on the constructing thread, so queued deliveries aimed at it run on that
// thread.
TOrvManager::TOrvManager() : m_context(std::make_unique<QObject>()) {
    TManager& engine = *this; // a private base: the reader gets it here, nobody else can
    // The reader gets the engine, the static filter for unasked datagrams, and a callback that
    // only posts a delivery to the owner thread.
    m_reader = std::make_unique<TDatagramReader>(engine, &TOrvManager::AcceptUnsolicited,
                                                 [this] { ScheduleDelivery(); });

    // Without a discovery handler, the answer is not even read.
    OnResponse = [this](TManager&) {
        if (!OnDiscoveryResponse)
            return;
        TORVResponse response;
        ReadResponse(response);
        OnDiscoveryResponse(response);
    };
    // A trap with empty text is neither logged nor classified; otherwise OnTrapLine runs before
    // OnTrapClassified.
    OnTrap = [this](TManager&) {
        const QString text = TrapText();
        if (text.isEmpty())
            return;
        if (OnTrapLine)
            OnTrapLine(TrapLine(m_batchTime.isValid() ? m_batchTime : QDateTime::currentDateTime(),
                                AgentName, text));
        if (OnTrapClassified)
            OnTrapClassified(AgentName, TrapClassOf(CurrentMessage()), text);
    };
    // Errors are shown only once discovery has made this engine asynchronous.
    OnError = [this](TManager&, int, const QString& description) {
        if (Timeout == 0)
            Report(description, QStringLiteral("Asynchronous Error"));
    };
}

TOrvManager::~TOrvManager() {
    // Runs this class's Close, so the reader stops before the base releases the port.
    Close();
}

void TOrvManager::Report(const QString& text, const QString& caption) const {
    if (OnMessage)
        OnMessage(text, caption);
}

bool TOrvManager::OpenTrapPort() {
    if (State() != 0)
        return true;
    // Timeout stays 1000 until Discover sets it to 0, so errors raised in between are not shown by
    // OnError.
    Timeout = 1000;
    const quint16 port = SnmpOptions().TrapPort;
    try {
        Open(port, 0);
    } catch (const ESnmpError& error) {
        if (error.Number() == ESnmpError::errAddressInUse) {
            Report(QStringLiteral("Port %1 is in use. Check to to see if another manager is "
                                  "running, then restart this one.")
                       .arg(port),
                   QStringLiteral("Error!"));
        } else if (error.Number() == ESnmpError::errAccessDenied) {
            QString program = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                           : QStringLiteral("<program>");
            Report(QStringLiteral("Port %1 cannot be opened: this system lets only privileged "
                                  "programs bind ports below 1024.\nRun the program with the "
                                  "capability to bind low ports (sudo setcap "
                                  "'cap_net_bind_service=+ep' %2), or choose another trap port "
                                  "in Preferences.")
                       .arg(port)
                       .arg(program),
                   QStringLiteral("Error!"));
        } else {
            // Any other ESnmpError shows its own message, with an empty caption for the standard
            // error display.
            Report(error.Message(), QString());
        }
        return false;
    }
    // The notice is given at most once per manager, and only if a status handler exists at that
    // moment. A smaller buffer does not stop the bind from succeeding.
    if (!SetReceiveBufferSize(kReceiveBufferBytes) && !m_bufferNoticeGiven) {
        m_bufferNoticeGiven = true;
        if (OnStatus)
            OnStatus(ReceiveBufferNotice(kReceiveBufferBytes, ReceiveBufferSize(),
                                         TUdpSocket::SystemReceiveBufferLimit()));
    }
    // The reader starts only after a successful bind.
    m_reader->Start();
    return true;
}

QString TOrvManager::ReceiveBufferNotice(int askedBytes, int grantedBytes, int limitBytes) {
    // The kernel reports twice what it grants for data.
    const int granted = grantedBytes / 2;
    // For example, asking 67108864 bytes and a reported 4194304 give "2048 KiB, not the 65536
    // KiB"; integer division turns anything under 1 KiB into 0.
    QString text = QStringLiteral("The trap port receives into %1 KiB, not the %2 KiB asked "
                                  "for: a large burst of traps may be cut short.")
                       .arg(granted / 1024)
                       .arg(askedBytes / 1024);
    // The limit is named only when it is positive. The sysctl command suggests exactly the size
    // that was asked for.
    const QString limit = limitBytes > 0 ? QStringLiteral(" (now %1)").arg(limitBytes) : QString();
    text += QStringLiteral(" The system's limit net.core.rmem_max%1 sets it; raise it with "
                           "\"sysctl -w net.core.rmem_max=%2\" to keep bursts whole.")
                .arg(limit)
                .arg(askedBytes);
    return text;
}

void TOrvManager::Close() {
    if (m_reader)
        m_reader->Stop();
    TManager::Close();
}

void TOrvManager::Discover() {
    // This engine lives for the whole run: take the settings as they are now.
    const TSnmpOptions options = SnmpOptions();
    AgentPort = options.AgentPort;
    ReadCommunity = options.ReadCommunity;
    Timeout = 0; // answers come through the response event from now on
    QString error;
    // An empty list means the target gave no addresses; error holds the reason and is passed on
    // unchanged.
    const QStringList addresses = DiscoveryAddresses(options.DiscoveryTarget, &error);
    if (addresses.isEmpty()) {
        if (OnError)
            OnError(*this, 0, error);
        return;
    }
    if (!IsOpen()) {
        if (OnError)
            OnError(*this, 0, QStringLiteral("The trap port is not open"));
        return;
    }
    try {
        for (const QString& address : addresses) {
            AgentName = address;
            // The same shared message is cleared and refilled for both requests; ProductTypeOf
            // tells the answers apart by their RequestIds.
            TSnmpMessage& message = CurrentMessage();
            message.Clear();
            message.RequestId = DISCOVERY_REQUEST_ID;
            message.Variables.push_back(
                TSnmpVariable::Null(QString::fromLatin1(kDiscoveryProductOid)));
            Send();
            message.Clear();
            message.RequestId = FEATURE_REQUEST_ID;
            message.Variables.push_back(
                TSnmpVariable::Null(QString::fromLatin1(kDiscoveryFeatureOid)));
            Send();
        }
    } catch (const ESnmpError&) {
        // Already shown through OnError; the rest of a sweep would fail the same way.
    }
}

// 0 means no product: an error status, a missing first variable, a non-numeric value or an unknown
// request id.
int TOrvManager::ProductTypeOf(const TSnmpMessage& message) {
    if (message.ErrorStatus != 0)
        return 0;
    if (message.RequestId == DISCOVERY_REQUEST_ID) {
        const TSnmpVariable* value = message.Item(1);
        if (!value)
            return 0;
        bool ok = false;
        // For example, " 12 " trims to 12 and is passed on, while "12a" gives 0.
        const int number = value->ValueText.trimmed().toInt(&ok);
        // A value that is not a whole number names no product.
        return ok ? ProductTypeFromValue(number) : 0;
    }
    // Any error-free answer to the feature request counts as product type 1, whatever its value.
    if (message.RequestId == FEATURE_REQUEST_ID)
        return 1;
    return 0;
}

void TOrvManager::ReadResponse(TORVResponse& response) const {
    response.ProductType = ProductTypeOf(CurrentMessage());
    response.Agent = AgentName;
}

QString TOrvManager::TrapText() const {
    return TrapTextOf(CurrentMessage());
}

bool TOrvManager::AcceptUnsolicited(const TSnmpMessage& message) {
    if (message.PduType != pduTrap && message.PduType != pduGetResponse)
        return false;
    for (const TSnmpVariable& variable : message.Variables) {
        // Values are limited to kMaxValueLength, and OIDs and the enterprise to four times that;
        // one oversized variable refuses the whole datagram.
        if (variable.ValueText.size() > kMaxValueLength ||
            variable.ValueBytes.size() > kMaxValueLength ||
            variable.Oid.size() > 4 * kMaxValueLength)
            return false;
    }
    return message.Enterprise.size() <= 4 * kMaxValueLength;
}

void TOrvManager::ScheduleDelivery() {
    // Runs on the reader thread; the delivery itself runs in the owner's event loop.
    QMetaObject::invokeMethod(
        m_context.get(), [this] { DeliverQueued(); }, Qt::QueuedConnection);
}

void TOrvManager::DeliverQueued() {
    // Posting again instead of looping lets other events run between batches: with 600 waiting,
    // the turns deliver 256, 256 and 88, and the short batch ends the chain.
    if (ProcessQueued(kDeliverBatch) >= kDeliverBatch && m_reader->Queued() > 0)
        ScheduleDelivery(); // more waiting: continue after other events had their turn
}

int TOrvManager::ProcessQueued(int limit) {
    std::deque<TReceivedDatagram> batch;
    m_reader->Take(batch, limit);
    // The traps of one batch arrived together: one reading of the clock serves them all.
    m_batchTime = QDateTime::currentDateTime();
    for (const TReceivedDatagram& datagram : batch)
        Deliver(datagram.Message, datagram.Sender, datagram.SenderPort);
    // Resetting to invalid makes a trap delivered outside a batch stamp its own time.
    m_batchTime = QDateTime();
    // The count lets DeliverQueued tell a full batch from a drained queue.
    return static_cast<int>(batch.size());
}

quint64 TOrvManager::DroppedDatagrams() const {
    return m_reader->Dropped();
}
quint64 TOrvManager::ReceivedDatagrams() const {
    return m_reader->Received();
}
