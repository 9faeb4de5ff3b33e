// The hosts view's writes (restart, factory defaults) against the simulator: the request
// leaves the calling thread at once, its outcome comes back on it from the event loop, one
// write at a time, and nothing is sent for product types the commands do not serve.

#include "core/hosts/host_writes.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/traps_test_support.h"
#include "support/devsim_process.h"

#include <QThread>
#include <gtest/gtest.h>

using TestSupport::DevsimProcess;
using TrapTests::App;
using TrapTests::WaitUntil;

namespace {

const QString kUpTime = QStringLiteral("1.3.6.1.2.1.1.3.0");

class HostWrites : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        TOidManager::InitPseudoTypes();
        m_saved = SnmpOptions();
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,3:1"),
                                 QStringLiteral("--reset-silence"), QStringLiteral("5000")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = m_sim.Port();
        SetSnmpOptions(options);
    }
    void TearDown() override { SetSnmpOptions(m_saved); }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }

    DevsimProcess m_sim;

private:
    TSnmpOptions m_saved;
};

} // namespace

TEST_F(HostWrites, TheListsAreTheCommandsVariablesWithTheValueOne) {
    const TMibArray reset = THostWrites::WriteList(THostWriteKind::Reset, 3);
    ASSERT_EQ(reset.size(), 1);
    EXPECT_EQ(reset[0].Name, "AP Reset");
    EXPECT_EQ(reset[0].Oid, "1.3.6.1.4.1.6923.3.1.1.0");
    EXPECT_EQ(reset[0].Value.toString(), "1");
    const TMibArray defaults = THostWrites::WriteList(THostWriteKind::LoadDefault, 1);
    ASSERT_EQ(defaults.size(), 1);
    EXPECT_EQ(defaults[0].Oid, "1.3.6.1.4.1.6923.1.1.7.0");
}

// The write returns at once; `done` runs later on this thread; the device restarts.
TEST_F(HostWrites, AResetIsWrittenOffTheCallingThread) {
    THostWrites writes;
    QThread* const owner = QThread::currentThread();
    std::optional<std::optional<QString>> outcome;
    QThread* doneOn = nullptr;
    ASSERT_TRUE(
        writes.Write(Host(1), 3, THostWriteKind::Reset, [&](const std::optional<QString>& error) {
            doneOn = QThread::currentThread();
            outcome = error;
        }));
    EXPECT_TRUE(writes.Busy());
    EXPECT_FALSE(outcome.has_value()); // not before the event loop runs
    // One at a time.
    EXPECT_FALSE(writes.Write(Host(0), 1, THostWriteKind::Reset, [](const auto&) {}));
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }, 5000));
    EXPECT_FALSE(outcome->has_value()) << outcome->value_or("").toStdString();
    EXPECT_EQ(doneOn, owner);
    EXPECT_FALSE(writes.Busy());
    // Restarting: silent for the reset silence.
    TOidManager manager;
    manager.Open();
    TMibArray upTime{TMib{QStringLiteral("up"), kUpTime, mibTimeTicks, {}}};
    EXPECT_THROW(manager.GetMibs(Host(1), upTime), EError);
}

TEST_F(HostWrites, ASilentDeviceComesBackAsTheTimeOutText) {
    ASSERT_EQ(m_sim.Command("silent " + Host(0)), "ok");
    THostWrites writes;
    std::optional<std::optional<QString>> outcome;
    ASSERT_TRUE(writes.Write(Host(0), 1, THostWriteKind::LoadDefault,
                             [&](const std::optional<QString>& error) { outcome = error; }));
    ASSERT_TRUE(WaitUntil([&] { return outcome.has_value(); }, 10000));
    EXPECT_EQ(outcome->value_or(""), "Time Out! No Response from Agent...");
}

TEST_F(HostWrites, TypesTheCommandsDoNotServeGetNothing) {
    THostWrites writes;
    for (uint8_t type : {0, 2, 4})
        EXPECT_FALSE(writes.Write(Host(0), type, THostWriteKind::Reset, [](const auto&) {}))
            << int(type);
    EXPECT_FALSE(writes.Busy());
}
