// Events from the hosts view against the device simulator: discovery's new devices, the
// view's menu entries (watch, mute), and the configuration dialog as an operation: its host is
// muted while it works, the store is an event, and the restart that follows does not notify.

#include "core/common/posted_events.h"
#include "core/events/event_station.h"
#include "core/firmware/firmware_image.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/config/form_cfg_dialog.h"
#include "gui/config/pages/form_cfg_ip.h"
#include "gui/controls/ph_ip_address.h"
#include "gui/firmware/form_update_firmware.h"
#include "gui/hosts/form_list.h"
#include "gui/monitor/form_device_info.h"
#include "support/devsim_process.h"
#include "support/event_loop.h"
#include "support/free_port.h"
#include "support/scripted_dialog_services.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using TestSupport::DevsimProcess;
using VantorelTest::WaitFor;

namespace {

// Fixture that runs the device simulator as a separate process and points the global SNMP options
// at its ports. It builds an event station and a hosts view attached to it, and records every
// opened event in m_opened in order, for the tests to count.
class EventsHostsTest : public ::testing::Test {
protected:
    void SetUp() override {
        TOidManager::InitPseudoTypes();
        // The global options are saved before they are changed and restored in TearDown, so later
        // tests see the originals.
        m_saved = SnmpOptions();
        ASSERT_TRUE(m_sim.Start(FleetArguments())) << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        SetSnmpOptions(options);
        TEventRules rules;
        // Two missed polls make a host offline, which the AddHost test waits for.
        rules.OfflinePolls = 2;
        m_station = std::make_unique<TEventStation>(rules, TEventStation::TOptions{});
        // Count and Last read only this list, so every assertion about events goes through this
        // connection.
        QObject::connect(&m_station->Engine(), &TEventEngine::EventOpened,
                         [this](const TEventRecord& r) { m_opened.push_back(r); });
        m_view = std::make_unique<TFormList>(1000, 1500, 500, nullptr, m_services);
        // Without this, closing the view could delete it while the unique_ptr still owns it.
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        m_view->AttachEvents(*m_station);
    }
    // Virtual so a derived fixture can start another fleet; the tests using this default index its
    // devices 0 to 2 and expect three new devices.
    virtual QStringList FleetArguments() const {
        return {QStringLiteral("--fleet"), QStringLiteral("1:1,5:1,3:1")};
    }
    void TearDown() override {
        // The view is attached to the station, so it is dropped before the station, and the
        // options are restored last.
        m_view.reset();
        m_station.reset();
        SetSnmpOptions(m_saved);
    }
    // Posts one discovery response per simulator device, then waits until every device's row is
    // online with an up-time read, so polling has answered at least once.
    void Discover() {
        // Discovery answers as the frame hands them over, within the discovery period.
        m_view->DiscoveryTimer()->start(5000);
        for (const auto& device : m_sim.Devices())
            QCoreApplication::postEvent(m_view.get(),
                                        new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(
                                            TORVResponse{device.ProductType, device.Address}));
        ASSERT_TRUE(WaitFor([this] {
            for (const auto& device : m_sim.Devices()) {
                THostRow* row = Row(device.Address);
                if (!row || row->Device.Status != hsOnline || row->SubItems[siUptime].isEmpty())
                    return false;
            }
            return true;
        }));
        // The discovery period is stopped once all rows are up, so later tests see no further
        // discovery.
        m_view->DiscoveryTimer()->stop();
    }
    // Returns null for an address with no row.
    THostRow* Row(const QString& address) { return m_view->Hosts().Model().FindRow(address); }
    // An empty host counts that kind of event over all hosts.
    int Count(TEventKind kind, const QString& host = {}) const {
        int n = 0;
        for (const TEventRecord& r : m_opened)
            n += r.Kind == kind && (host.isEmpty() || r.Host == host) ? 1 : 0;
        return n;
    }
    // Scans from the end, so the most recent event of the kind is returned. It returns null when
    // there is none, so callers check a count first.
    const TEventRecord* Last(TEventKind kind) const {
        for (auto it = m_opened.rbegin(); it != m_opened.rend(); ++it)
            if (it->Kind == kind)
                return &*it;
        return nullptr;
    }

    TScriptedDialogServices m_services;
    DevsimProcess m_sim;
    std::unique_ptr<TEventStation> m_station;
    std::unique_ptr<TFormList> m_view;
    std::vector<TEventRecord> m_opened;

private:
    TSnmpOptions m_saved;
};

} // namespace

TEST_F(EventsHostsTest, DiscoveryRaisesNewDevicesAndAnAddedHostDoesNot) {
    Discover();
    EXPECT_EQ(Count(TEventKind::NewDevice), 3);
    EXPECT_EQ(Last(TEventKind::NewDevice)->Text, "Found by discovery");
    m_view->AddHost(QStringLiteral("127.0.0.77"));
    // Gives any event the added host might raise time to arrive before the count is checked.
    VantorelTest::Spin(200);
    EXPECT_EQ(Count(TEventKind::NewDevice), 3);
    // The new row never answers: offline after two missed polls.
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::Offline, "127.0.0.77") == 1; }, 15000));
}

TEST_F(EventsHostsTest, TheViewsMenusWatchAndMuteTheSelectedHosts) {
    Discover();
    const QString bridge = m_sim.Devices()[1].Address;
    auto* watch = m_view->findChild<QAction*>(QStringLiteral("acHostWatch"));
    auto* mute = m_view->findChild<QAction*>(QStringLiteral("acHostMute"));
    ASSERT_NE(watch, nullptr);
    ASSERT_NE(mute, nullptr);
    EXPECT_TRUE(m_view->ppmHost->actions().contains(watch));
    m_view->SelectRows({Row(bridge)});
    // Emitting aboutToShow runs the menu's update of its action states without showing the menu.
    emit m_view->ppmHost->aboutToShow();
    EXPECT_TRUE(watch->isEnabled());
    EXPECT_FALSE(watch->isChecked());
    QSignalSpy rulesChanged(m_station.get(), &TEventStation::RulesChanged);
    // Watching puts the host into the station's rules and reports that with one RulesChanged. It
    // also starts link polling for the host.
    watch->trigger();
    EXPECT_TRUE(m_station->Watched(bridge));
    EXPECT_EQ(rulesChanged.count(), 1);
    EXPECT_TRUE(m_station->LinkPoller().Polling(bridge));
    // "15" answers the mute prompt. Times are in milliseconds, so the mute must still hold 14
    // minutes ahead (14 × 60000).
    m_services.InputAnswers.push_back(QStringLiteral("15"));
    mute->trigger();
    EXPECT_TRUE(
        m_station->Engine().Mutes().IsMuted(bridge, m_station->Engine().Now() + 14 * 60000));
    // "silent" stops the simulator answering for this host, so it goes offline while muted; the
    // event is recorded as muted and not to be notified.
    ASSERT_EQ(m_sim.Command("silent " + bridge), "ok");
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::Offline, bridge) == 1; }, 15000));
    EXPECT_TRUE(Last(TEventKind::Offline)->Muted);
    EXPECT_FALSE(Last(TEventKind::Offline)->Notify);
}

TEST_F(EventsHostsTest, AConfigurationStoreIsAnEventAndItsRestartDoesNotNotify) {
    Discover();
    const QString ap = m_sim.Devices()[0].Address;
    THostRow* row = Row(ap);
    m_view->SelectRows({row});
    bool mutedWhileOpen = false;
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        auto& config = dynamic_cast<TFormCfgDialog&>(dialog);
        // The IP page is read once the event loop runs, as the dialog opens.
        EXPECT_TRUE(WaitFor([&] { return config.PageLoaded(0); }, 5000));
        // Checked inside the script, so this is the mute state while the dialog is open.
        mutedWhileOpen = m_station->Engine().Mutes().IsMuted(ap, m_station->Engine().Now());
        auto* ip = dynamic_cast<TFormCfgIP*>(config.Pages()[0]);
        const QStringList parts = QStringLiteral("127.0.0.254").split('.');
        for (int i = 0; i < 4; ++i)
            ip->edtIPGateway->FieldEdit(i)->setText(parts[i]);
        // Queued before OK is clicked, so the confirmation box the store raises gets Yes.
        m_services.BoxAnswers.push_back(QMessageBox::Yes);
        WaitFor([&] { return config.bbtnOK->isEnabled(); }, 2000);
        config.bbtnOKClick();
        WaitFor([&] { return config.result() != 0; }, 5000);
        return config.result();
    });
    m_view->acHostConfig->trigger();
    EXPECT_TRUE(mutedWhileOpen);
    ASSERT_EQ(Count(TEventKind::ConfigStored), 1);
    EXPECT_EQ(Last(TEventKind::ConfigStored)->Text, "Configuration stored: IP");
    EXPECT_EQ(Last(TEventKind::ConfigStored)->Host, ap);
    // The device restarts (the simulator is silent for a while); the row says "On Reset".
    ASSERT_TRUE(WaitFor([&] { return row->Device.Status == hsOnReset; }, 10000));
    // On failure, the streamed lambda lists every opened event's kind, host and text.
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::Restarted, ap) == 1; }, 20000)) << [&] {
        std::string text;
        for (const TEventRecord& r : m_opened)
            text += (EventKindKey(r.Kind) + " " + r.Host + " " + r.Text + "\n").toStdString();
        return text;
    }();
    const TEventRecord* restarted = Last(TEventKind::Restarted);
    // The restart that follows a store is not notified and is marked as after a reset. No Offline
    // event appears for the silent spell either.
    EXPECT_FALSE(restarted->Notify);
    EXPECT_TRUE(restarted->Text.endsWith("(after Reset)")) << restarted->Text.toStdString();
    EXPECT_EQ(Count(TEventKind::Offline, ap), 0);

    // A dialog closed without storing records nothing and lets the host notify again.
    m_services.DialogScripts.push_back([](QDialog&) { return int(QDialog::Rejected); });
    m_view->SelectRows({row});
    m_view->acHostConfig->trigger();
    // The rejected dialog adds no ConfigStored or ConfigFailed event, so the sum stays at the
    // first store's one.
    EXPECT_EQ(Count(TEventKind::ConfigStored) + Count(TEventKind::ConfigFailed), 1);
}

TEST_F(EventsHostsTest, AStoreThatFailsIsAnEventNamingThePage) {
    Discover();
    const QString bridge = m_sim.Devices()[1].Address;
    m_view->SelectRows({Row(bridge)});
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        auto& config = dynamic_cast<TFormCfgDialog&>(dialog);
        // The IP page is read once the event loop runs, as the dialog opens.
        EXPECT_TRUE(WaitFor([&] { return config.PageLoaded(0); }, 5000));
        auto* ip = dynamic_cast<TFormCfgIP*>(config.Pages()[0]);
        // Only the last gateway field changes, so the IP page is the one to be written.
        ip->edtIPGateway->FieldEdit(3)->setText(QStringLiteral("253"));
        WaitFor([&] { return config.bbtnOK->isEnabled(); }, 2000);
        // The simulator goes silent after the page has loaded, so reading has succeeded and only
        // the write fails.
        EXPECT_EQ(m_sim.Command("silent " + bridge), "ok");
        m_services.BoxAnswers.push_back(QMessageBox::Yes);
        config.bbtnOKClick();
        // A longer wait than for a successful store, because the write must fail against a host
        // that does not answer.
        WaitFor([&] { return config.result() != 0; }, 15000);
        return config.result();
    });
    m_view->acHostConfig->trigger();
    ASSERT_EQ(Count(TEventKind::ConfigFailed, bridge), 1);
    EXPECT_EQ(Last(TEventKind::ConfigFailed)->Text,
              "Configuration store failed: page IP (to be written: IP)");
    EXPECT_EQ(Count(TEventKind::ConfigStored), 0);
    // No restart follows a failed store: the host notifies again at once.
    EXPECT_FALSE(m_station->Engine().Mutes().IsMuted(bridge, m_station->Engine().Now()));
}

TEST_F(EventsHostsTest, AMonitorsWirelessPollFeedsLinkQualityAndRestarts) {
    Discover();
    TEventRules rules = m_station->Rules();
    // A zero hold lets LinkDegraded and LinkRecovered open as soon as a poll sees the quality
    // cross the threshold.
    rules.LinkHoldSeconds = 0;
    m_station->SetRules(rules);
    const QString web = m_sim.Devices()[2].Address;
    ASSERT_EQ(m_sim.Command("quality " + web + " 3"), "ok"); // 20 %
    TFormDeviceInfo monitor(Row(web)->Device, 1000, m_services);
    monitor.AttachEvents(*m_station);
    // A 200 ms interval keeps the wireless and statistics polls quick enough for the waits below.
    monitor.SetPollInterval(200);
    monitor.StartPoll(TFormDeviceInfo::pkWireless);
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::LinkDegraded, web) == 1; }, 10000));
    EXPECT_EQ(Last(TEventKind::LinkDegraded)->Name, m_sim.Devices()[2].Name);
    EXPECT_EQ(Last(TEventKind::LinkDegraded)->Text, "Link quality 20% (lowest 20%), below 40%");
    // Raising the quality above the threshold must open one LinkRecovered event.
    ASSERT_EQ(m_sim.Command("quality " + web + " 15"), "ok");
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::LinkRecovered, web) == 1; }, 10000));
    // The statistics poll reads the up-time too: a restart seen by the monitor alone.
    m_view.reset(); // no row polls from here on
    // This is the standard SNMP sysUpTime object. It is set high, the monitor reads it during the
    // 600 ms spin, and then it is set low so the drop reads as a restart.
    ASSERT_EQ(m_sim.Command("set " + web + " 1.3.6.1.2.1.1.3.0 t 9000000"), "ok");
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    VantorelTest::Spin(600);
    ASSERT_EQ(m_sim.Command("set " + web + " 1.3.6.1.2.1.1.3.0 t 10"), "ok");
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::Restarted, web) == 1; }, 10000));
    monitor.StopPolls();
}

namespace {

// Reuses the fixture with a two-device fleet, passing the simulator a TFTP port and a
// reset-silence option.
class EventsFirmwareTest : public EventsHostsTest {
protected:
    QStringList FleetArguments() const override {
        return {QStringLiteral("--fleet"),         QStringLiteral("1:2"),
                QStringLiteral("--tftp-port"),     QStringLiteral("0"),
                QStringLiteral("--reset-silence"), QStringLiteral("300")};
    }
};

} // namespace

TEST_F(EventsFirmwareTest, AnUpgradeMutesItsHostsAndEachHostIsAnEvent) {
    Discover();
    const QString first = m_sim.Devices()[0].Address;
    const QString second = m_sim.Devices()[1].Address;
    m_view->SelectRows({Row(first), Row(second)});
    QTemporaryDir dir;
    const QString path = dir.filePath("AP.DWN");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Writes a firmware image with the default header key into the temporary directory for the
        // dialog to upload.
        file.write(BuildFirmwareImage(QByteArray(4000, 'x'), 0x11, "2.6.0",
                                      TFirmwareHeaderKey::Default()));
    }
    bool muted = false;
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFormUpdateFirmware&>(dialog);
        // Sampled as the dialog opens, before the upgrade starts, so it shows that both selected
        // hosts were muted beforehand.
        const qint64 now = m_station->Engine().Now();
        muted = m_station->Engine().Mutes().IsMuted(first, now) &&
                m_station->Engine().Mutes().IsMuted(second, now);
        form.Upgrade().VerifyInterval = 50;
        form.edtFilePath->setText(path);
        form.bbtnUpgrade->click();
        // The upgrade runs inside the script. Cancel is clicked only once the form is no longer
        // busy, which closes the dialog.
        EXPECT_TRUE(WaitFor([&] { return !form.Busy(); }, 60000));
        form.bbtnCancel->click();
        return form.result();
    });
    m_view->acUpgradeFirmware->trigger();
    // The view's command stays busy until every selected host is done, so the event counts are
    // checked only after this.
    ASSERT_TRUE(WaitFor([&] { return !m_view->CommandBusy(); }, 60000));
    EXPECT_TRUE(muted);
    // Each host sent, seen restarting and read again: upgraded and verified.
    ASSERT_TRUE(WaitFor([&] { return Count(TEventKind::FirmwareUpgraded) == 2; }, 5000));
    EXPECT_EQ(Count(TEventKind::FirmwareUpgraded, first), 1);
    // The upgrade event itself is recorded as muted, because the host's mute was set before the
    // upgrade.
    EXPECT_TRUE(Last(TEventKind::FirmwareUpgraded)->Muted);
    EXPECT_TRUE(
        Last(TEventKind::FirmwareUpgraded)->Text.startsWith("Firmware upgraded and verified"))
        << Last(TEventKind::FirmwareUpgraded)->Text.toStdString();
    // Still muted for the restart that follows.
    EXPECT_TRUE(m_station->Engine().Mutes().IsMuted(first, m_station->Engine().Now() + 60000));
}
