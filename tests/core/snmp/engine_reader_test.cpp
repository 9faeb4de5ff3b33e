// A reader thread takes every datagram of the trap-port engine. A waited request on that
// engine would race it: the reader could take the answer (the request times out) and the
// request's wait would drop the traps that arrive meanwhile. The listener therefore offers
// no waited request at all, and an engine with a reader attached refuses one.

#include "core/snmp/manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/datagram_reader.h"
#include "core/traps/traps_test_support.h"
#include "support/fake_agent.h"

#include <QElapsedTimer>
#include <QThread>
#include <deque>
#include <gtest/gtest.h>
#include <type_traits>

using TestSupport::FakeAgent;

namespace {

template <typename T>
concept CanSendWaited = requires(T& engine) {
    engine.Send();
};
template <typename T>
concept CanSetVariable = requires(T& engine, const TSnmpVariable& variable) {
    engine.SetVariable(QString(), variable);
};
template <typename T>
concept CanReadTheSocket = requires(T& engine, TSnmpMessage& message, QString& sender,
                                    quint16& port, bool& decoded) {
    engine.ReceiveOne(message, sender, port, decoded);
};
template <typename T>
concept CanProcessPending = requires(T& engine) {
    engine.ProcessPending();
};
template <typename T>
concept CanAttachReaders = requires(T& engine) {
    engine.SetReaderAttached(false);
};

// The probes do see these members where they are offered ...
static_assert(CanSendWaited<TManager> && CanSetVariable<TManager> && CanReadTheSocket<TManager> &&
              CanProcessPending<TManager> && CanAttachReaders<TManager>);
// ... and the listener offers none of them, nor a way to its engine.
static_assert(!CanSendWaited<TOrvManager>);
static_assert(!CanSetVariable<TOrvManager>);
static_assert(!CanReadTheSocket<TOrvManager>);
static_assert(!CanProcessPending<TOrvManager>);
static_assert(!CanAttachReaders<TOrvManager>);
static_assert(!std::is_convertible_v<TOrvManager*, TManager*>);
static_assert(!std::is_convertible_v<TOrvManager&, TManager&>);

const QString kOid = QStringLiteral("1.3.6.1.2.1.1.5.0");

TSnmpMessage Get(const QString& oid) {
    TSnmpMessage message;
    message.PduType = pduGetRequest;
    message.Variables.push_back(TSnmpVariable::Null(oid));
    return message;
}

bool WaitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 5000)
            return false;
        QThread::msleep(2);
    }
    return true;
}

} // namespace

TEST(EngineReader, WaitedRequestsAreRefusedWhileAReaderTakesTheDatagrams) {
    FakeAgent agent(FakeAgent::Echo());
    TManager engine;
    engine.Open(0);
    engine.AgentName = agent.Address();
    engine.AgentPort = agent.Port();
    TDatagramReader reader(engine, nullptr, nullptr);
    EXPECT_FALSE(engine.ReaderAttached());
    reader.Start();
    EXPECT_TRUE(engine.ReaderAttached());

    engine.Timeout = 1000;
    engine.CurrentMessage() = Get(kOid);
    try {
        engine.Send();
        FAIL() << "a waited Send went out while the reader runs";
    } catch (const ESnmpError& e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("reader thread")))
            << e.Message().toStdString();
    }
    EXPECT_THROW(engine.SetVariable(kOid, TSnmpVariable::Text(kOid, snmpOctetString, "x")),
                 ESnmpError);
    // An unwaited request still goes out and its answer reaches the reader's queue. Datagrams
    // on loopback keep their order: had a refused request gone out, the agent would have
    // seen it first.
    engine.Timeout = 0;
    engine.CurrentMessage() = Get(kOid);
    engine.CurrentMessage().RequestId = 4242;
    engine.Send();
    ASSERT_TRUE(WaitFor([&] { return reader.Queued() >= 1; }));
    const std::vector<TSnmpMessage> received = agent.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].RequestId, 4242);
    std::deque<TReceivedDatagram> answers;
    reader.Take(answers);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].Message.RequestId, 4242);

    // Without the reader the engine waits for its own answers again.
    reader.Stop();
    EXPECT_FALSE(engine.ReaderAttached());
    engine.Timeout = 2000;
    engine.CurrentMessage() = Get(kOid);
    engine.Send();
    EXPECT_EQ(engine.CurrentMessage().PduType, pduGetResponse);
    EXPECT_EQ(agent.Received().size(), 2u);
}

TEST(EngineReader, TheListenerDiscoversWithoutWaitingWhileItsReaderRuns) {
    // The listener's one send path: Discover, unwaited, with the reader attached.
    FakeAgent agent(FakeAgent::Echo());
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = agent.Port();
    options.DiscoveryTarget = agent.Address();
    options.TrapPort = 0; // any free port will do here
    SetSnmpOptions(options);
    TrapTests::App(); // answers are delivered from the event loop
    TOrvManager listener;
    QStringList messages;
    std::vector<TORVResponse> answers;
    listener.OnMessage = [&](const QString& text, const QString&) { messages << text; };
    listener.OnDiscoveryResponse = [&](const TORVResponse& r) { answers.push_back(r); };
    ASSERT_TRUE(listener.OpenTrapPort()) << messages.join('\n').toStdString();
    EXPECT_EQ(listener.Timeout, 1000);
    listener.Discover();
    EXPECT_EQ(listener.Timeout, 0);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('\n').toStdString();
    ASSERT_TRUE(TrapTests::WaitUntil([&] { return answers.size() >= 2; }, 5000));
    EXPECT_EQ(agent.Received().size(), 2u);
    EXPECT_EQ(answers[0].Agent, agent.Address());
    EXPECT_EQ(answers[1].ProductType, 1); // the feature request answered without error
}
