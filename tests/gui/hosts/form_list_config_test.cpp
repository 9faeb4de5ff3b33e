// The hosts view's Config command against the device simulator: the dialog of the row's
// product type opens for an answering row, and OK restarts the device without a further
// question.

#include "core/snmp/snmp_options.h"
#include "gui/config/form_cfg_dialog.h"
#include "gui/config/pages/form_cfg_ip.h"
#include "gui/controls/ph_ip_address.h"
#include "gui/hosts/form_list.h"
#include "hosts_test_support.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

using namespace HostsTest;
using TestSupport::DevsimProcess;

namespace {

// Drives the Config command of a hosts view over five simulated devices, each answering on
// loopback. SetUp saves the process-wide SNMP options and starts the simulator. It points the
// options at the simulator's agent port, with a free trap port and a loopback broadcast discovery
// target. It then builds a view outside a frame, adds every device and waits until each row is
// online and shows an up-time. Tests select a row, queue dialog scripts and box answers on the
// scripted services, trigger the action, and read the recorded dialogs and boxes and the
// simulator's stored values. TearDown drops the view before it puts the saved options back.
class HostsConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        // Saved so TearDown can restore the options, which every engine made afterwards reads.
        m_saved = SnmpOptions();
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:1,5:1,3:1,6:1,2:1")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        options.AgentPort = m_sim.Port();
        options.TrapPort = TestSupport::FreeUdpPort();
        options.DiscoveryTarget = QStringLiteral("127.255.255.255");
        SetSnmpOptions(options);
        // The times follow the argument order HostsViewTest's MakeView passes as kTimeout,
        // kDiscovery and kRefresh. No discovery manager is given, so this view does no discovery.
        m_view = std::make_unique<TFormList>(1000, 1500, 1000, nullptr, m_services);
        // The unique_ptr owns the view; if delete-on-close were left on, closing the view would
        // delete it under that pointer.
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        for (const auto& device : m_sim.Devices())
            m_view->AddHost(device.Address);
        ASSERT_TRUE(WaitFor([this] {
            for (const auto& device : m_sim.Devices()) {
                THostRow* row = Row(device.Address);
                // The up-time text is waited for as well as the status, so a row only counts once
                // its poll has filled the Uptime column.
                if (!row || row->Device.Status != hsOnline || row->SubItems[siUptime].isEmpty())
                    return false;
            }
            return true;
        }));
    }
    void TearDown() override {
        m_view.reset();
        SetSnmpOptions(m_saved);
    }

    // Returns null for an address not in the model, which the wait in SetUp treats as not ready
    // yet.
    THostRow* Row(const QString& address) { return m_view->Hosts().Model().FindRow(address); }
    const TestSupport::DevsimDevice& Device(int index) const {
        return m_sim.Devices()[static_cast<size_t>(index)];
    }

    TScriptedDialogServices m_services;
    DevsimProcess m_sim;
    std::unique_ptr<TFormList> m_view;

private:
    TSnmpOptions m_saved;
};

TEST_F(HostsConfigTest, ConfigOpensTheDialogOfTheTypeAndResetsTheDeviceAfterOk) {
    // Devices 0 to 3 each have a configuration dialog; device 4 is covered by the other test.
    for (int device : {0, 1, 2, 3}) {
        const QString address = Device(device).Address;
        SCOPED_TRACE(address.toStdString());
        THostRow* row = Row(address);
        m_view->SelectRows({row});
        EXPECT_TRUE(m_view->acHostConfig->isEnabled());
        // Cleared on each pass so the checks below see only this pass's dialog and box.
        m_services.Boxes.clear();
        m_services.Dialogs.clear();
        const QString gateway = QStringLiteral("127.0.0.%1").arg(240 + device);
        // Stands in for the dialog's own loop. It fills the four octet fields of the first page's
        // gateway, clicks OK once that is enabled (waiting up to 2 s), then waits up to 5 s for a
        // non-zero result and returns it.
        m_services.DialogScripts.push_back([&](QDialog& dialog) {
            auto& config = dynamic_cast<TFormCfgDialog&>(dialog);
            auto* ip = dynamic_cast<TFormCfgIP*>(config.Pages()[0]);
            const QStringList parts = gateway.split('.');
            for (int i = 0; i < 4; ++i)
                ip->edtIPGateway->FieldEdit(i)->setText(parts[i]);
            // Queued before the OK click, because the reset question is asked from inside
            // bbtnOKClick.
            m_services.BoxAnswers.push_back(QMessageBox::Yes);
            WaitFor([&] { return config.bbtnOK->isEnabled(); }, 2000);
            config.bbtnOKClick();
            WaitFor([&] { return config.result() != 0; }, 5000);
            return config.result();
        });
        m_view->acHostConfig->trigger();
        // Class names indexed by device in fleet order; devices 0 and 3 share the same dialog
        // class.
        const char* expected[] = {"TFormAPCfg", "TFormBridgeCfg", "TFormWebCfg", "TFormAPCfg"};
        EXPECT_EQ(m_services.Dialogs, QStringList({expected[device]}));
        // The reset question of the dialog, and no other.
        ASSERT_EQ(m_services.Boxes.size(), 1u) << m_services.BoxLines().join('\n').toStdString();
        EXPECT_TRUE(m_services.Boxes[0].Text.startsWith("You must reset the"));
        // The row's product type picks the subtree: a device of type 5 gives
        // "1.3.6.1.4.1.6923.5.", and "1.4.0" is appended. value_or("") turns a missing value into
        // a plain mismatch.
        const QString tree = QStringLiteral("1.3.6.1.4.1.6923.%1.").arg(Device(device).ProductType);
        EXPECT_EQ(m_sim.Get(address, tree + "1.4.0").value_or(""), gateway);
        // The restart is written off the window thread.
        EXPECT_TRUE(WaitFor([&] { return !m_view->CommandBusy(); }));
        // Read only after CommandBusy clears, since the row changes when the restart's answer
        // arrives.
        EXPECT_EQ(row->Device.Status, hsOnReset);
        EXPECT_EQ(row->SubItems[siStatus], QStringLiteral("On Reset"));
    }
}

TEST_F(HostsConfigTest, NoResetWithoutOkAndNoDialogForOtherRows) {
    THostRow* ap = Row(Device(0).Address);
    m_view->SelectRows({ap});
    // Rejected is returned without touching the dialog, so no write and no reset box may follow.
    m_services.DialogScripts.push_back([](QDialog&) { return int(QDialog::Rejected); });
    m_view->acHostConfig->trigger();
    EXPECT_EQ(m_services.Dialogs, QStringList({"TFormAPCfg"}));
    // The row is left exactly as it was: still online, with an empty Status text.
    EXPECT_EQ(ap->Device.Status, hsOnline);
    EXPECT_TRUE(ap->SubItems[siStatus].isEmpty());

    // A router has no configuration dialog; a silent row gets none either.
    m_services.Dialogs.clear();
    // Device 4 is the router; triggering Config on it must record no dialog.
    m_view->SelectRows({Row(Device(4).Address)});
    m_view->acHostConfig->trigger();
    // Silences the bridge so that its row leaves the online state before it is selected.
    ASSERT_EQ(m_sim.Command("silent " + Device(1).Address), "ok");
    THostRow* bridge = Row(Device(1).Address);
    ASSERT_TRUE(WaitFor([&] { return bridge->Device.Status != hsOnline; }));
    m_view->SelectRows({bridge});
    m_view->acHostConfig->trigger();
    EXPECT_TRUE(m_services.Dialogs.isEmpty());
    // Neither the router nor the silent row produced any box.
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}

} // namespace
