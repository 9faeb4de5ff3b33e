#pragma once
// Shared pieces of the device monitor tests: a fixture that starts the simulator, points
// every request manager made from now on at it and opens monitors (alone or in a frame
// window), and a wait that keeps the event loop running.

#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/form_main.h"
#include "gui/hosts/host_monitors.h"
#include "gui/monitor/form_device_info.h"
#include "support/devsim_process.h"
#include "support/free_port.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>


namespace MonitorTest {

// Monitors wait longer than most: a poll round spans several requests.
inline bool WaitFor(const std::function<bool()>& done, int ms = 15000) {
    return VantorelTest::WaitFor(done, ms);
}

class MonitorFixture : public ::testing::Test {
protected:
    static constexpr int kTimeout = 1000;
    // Polls of the tests run at this interval (ms), far below the operator's 1 s.
    static constexpr int kFastPoll = 200;

    void SetUp() override {
        TOidManager::InitPseudoTypes();
        m_savedOptions = SnmpOptions();
    }
    void TearDown() override {
        m_monitors.clear();
        m_frame.reset();
        SetMonitorFactory({});
        SetSnmpOptions(m_savedOptions);
    }

    // Starts the simulator and points every engine made from now on at its port.
    void StartFleet(const QStringList& arguments) {
        ASSERT_TRUE(m_sim.Start(arguments)) << m_sim.ErrorText().toStdString();
        UseAgentPort(m_sim.Port());
    }
    void UseAgentPort(quint16 port) {
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = port;
        options.TrapPort = TestSupport::FreeUdpPort();
        options.DiscoveryTarget = QStringLiteral("127.255.255.255");
        SetSnmpOptions(options);
    }

    // Device `index` of the fleet as the hosts view records it.
    TDeviceInfo Device(int index, int32_t features) const {
        const TestSupport::DevsimDevice& d = m_sim.Devices()[static_cast<size_t>(index)];
        TDeviceInfo device;
        device.Address = d.Address;
        device.ProductType = static_cast<uint8_t>(d.ProductType);
        device.DeviceName = d.Name;
        device.MacAddress = d.Mac;
        device.Status = hsOnline;
        device.Features = features;
        return device;
    }

    // A monitor outside any frame, shown; its first reads are running.
    TFormDeviceInfo& Open(const TDeviceInfo& device, int pollTimeout = kTimeout) {
        m_monitors.push_back(std::make_unique<TFormDeviceInfo>(device, pollTimeout, m_services));
        TFormDeviceInfo& monitor = *m_monitors.back();
        monitor.resize(700, 480);
        monitor.show();
        return monitor;
    }
    // Opens a monitor and waits for its summary and station reads.
    TFormDeviceInfo& OpenLoaded(const TDeviceInfo& device, int pollTimeout = kTimeout) {
        TFormDeviceInfo& monitor = Open(device, pollTimeout);
        EXPECT_TRUE(WaitFor([&] { return !monitor.Requesting(); }));
        return monitor;
    }

    // A frame window on private settings, asking its questions of the test's services. Its
    // settings would point engines at port 161: the fleet's port is put back.
    TFormMain& MakeFrame() {
        TFormMain::TOptions options;
        options.Services = m_sharedServices;
        options.Settings =
            std::make_shared<QSettings>(m_dir.filePath("settings.ini"), QSettings::IniFormat);
        options.TrapLogPath = m_dir.filePath("traplog.txt");
        options.OpenTrapPort = false;
        const quint16 port = SnmpOptions().AgentPort;
        m_frame = std::make_unique<TFormMain>(options);
        UseAgentPort(port);
        m_frame->resize(1000, 700);
        m_frame->show();
        return *m_frame;
    }

    void Set(const QString& address, const QString& oid, const QString& type,
             const QString& value) {
        ASSERT_EQ(m_sim.Command(QStringLiteral("set %1 %2 %3 %4").arg(address, oid, type, value)),
                  QStringLiteral("ok"));
    }

    std::shared_ptr<TScriptedDialogServices> m_sharedServices =
        std::make_shared<TScriptedDialogServices>();
    TScriptedDialogServices& m_services = *m_sharedServices;
    TestSupport::DevsimProcess m_sim;
    QTemporaryDir m_dir;
    std::vector<std::unique_ptr<TFormDeviceInfo>> m_monitors;
    std::unique_ptr<TFormMain> m_frame;

private:
    TSnmpOptions m_savedOptions;
};

} // namespace MonitorTest
