#pragma once
// A scripted SNMP agent on loopback for what a real agent cannot be made to do: answer with
// a wrong request id, from another port, not at all, or with a row index that does not grow.
//
// It binds a UDP socket on `address` (a free port unless one is given) and serves it from
// its own thread. Every well-formed datagram is decoded with SnmpCodec and recorded; the
// test's handler, called on the agent's thread, tells what to send back.
//
//   TestSupport::FakeAgent agent([](const TSnmpMessage& request) {
//       TestSupport::FakeReply reply{TestSupport::FakeAgent::ResponseTo(request)};
//       reply.Message.Variables[0] = TSnmpVariable::Text(request.Variables[0].Oid,
//                                                        snmpInteger, "7");
//       return std::vector<TestSupport::FakeReply>{reply};
//   });
//   ... send to agent.Address():agent.Port() ...
//   EXPECT_EQ(agent.Received().size(), 1u);
//
// The handler must be thread-safe with respect to the test (capture by value, or use
// atomics); the recorded requests are guarded by the agent.

#include "core/snmp/snmp_message.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace TestSupport {

// One datagram to send back.
struct FakeReply {
    TSnmpMessage Message;
    // Sent as is instead of Message when not empty (malformed replies).
    QByteArray Raw;
    // Wait this long before sending (later replies of the same request wait after it).
    int DelayMs = 0;
    // Send from another socket: this address (empty = the agent's) and port (0 = any free).
    bool FromOtherSocket = false;
    QString FromAddress;
};

class FakeAgent {
public:
    using Handler = std::function<std::vector<FakeReply>(const TSnmpMessage& request)>;

    // Binds and starts serving at once; throws std::runtime_error when it cannot bind.
    explicit FakeAgent(Handler handler, const QString& address = QStringLiteral("127.0.0.1"),
                       quint16 port = 0);
    ~FakeAgent();
    FakeAgent(const FakeAgent&) = delete;
    FakeAgent& operator=(const FakeAgent&) = delete;

    QString Address() const { return m_address; }
    quint16 Port() const { return m_port; }

    // The requests received so far, in arrival order (well-formed ones only). A copy: keep it
    // in a variable before taking a reference into it (`const auto& m = Received()[0]` dangles).
    std::vector<TSnmpMessage> Received() const;
    int MalformedCount() const { return m_malformed.load(); }
    // Waits until at least `count` requests arrived; false after `timeoutMs`.
    bool WaitForRequests(size_t count, int timeoutMs) const;
    void ClearReceived();

    // A GetResponse to `request`: same request id and community, the request's variables
    // (with their values), error status 0.
    static TSnmpMessage ResponseTo(const TSnmpMessage& request);
    // A handler that answers every request with ResponseTo (an echo agent).
    static Handler Echo();
    // A handler that never answers (a silent agent).
    static Handler Silent();

private:
    void Run();
    void SendReply(const FakeReply& reply, const void* peer, unsigned peerLength);

    Handler m_handler;
    QString m_address;
    quint16 m_port = 0;
    int m_socket = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_malformed{0};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::vector<TSnmpMessage> m_received;
    std::thread m_thread;
};

} // namespace TestSupport
