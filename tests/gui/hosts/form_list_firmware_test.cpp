// The hosts view's Upgrade Firmware command against the device simulator: which rows the
// upgrade window gets, the rows' polls suspended around it and resumed afterwards, the header
// constants of the frame's settings, and a model that cannot be read.

#include "core/firmware/firmware_image.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/form_main.h"
#include "gui/firmware/form_update_firmware.h"
#include "gui/hosts/form_list.h"
#include "hosts_test_support.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

using namespace HostsTest;
using TestSupport::DevsimProcess;

namespace {

// Runs the Upgrade Firmware command of a hosts view against three simulated devices of one product
// type, with the simulator also serving TFTP. The fixture starts the simulator on demand,
// optionally with extra arguments. It points the process-wide SNMP options at the simulator's
// agent and TFTP ports and builds a view with a row for each device. Tests script the upgrade
// window, trigger the action, and check what the window received, the boxes shown, each row's Cut
// flag and poll thread, and the per-device upgrade count the simulator reports. kCapabilityOid is
// the value the simulator is told to drop so that a device's model cannot be read.
const QString kCapabilityOid = QStringLiteral("1.3.6.1.4.1.6923.1.1.17.0");

// SetUp only saves the options. Each test then calls StartFleet, so it can add simulator
// arguments, and then either MakeView or builds its own frame.
class HostsFirmwareTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_saved = SnmpOptions();
    }
    void TearDown() override {
        m_view.reset();
        SetSnmpOptions(m_saved);
    }

    // Three devices of type 1. The TFTP port the simulator ends up on is read back with TftpPort()
    // below, and any extra arguments are appended after the defaults.
    void StartFleet(const QStringList& more = {}) {
        QStringList args = {QStringLiteral("--fleet"),         QStringLiteral("1:3"),
                            QStringLiteral("--tftp-port"),     QStringLiteral("0"),
                            QStringLiteral("--reset-silence"), QStringLiteral("300")};
        ASSERT_TRUE(m_sim.Start(args << more)) << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        options.TrapPort = TestSupport::FreeUdpPort();
        options.DiscoveryTarget = QStringLiteral("127.255.255.255");
        SetSnmpOptions(options);
    }

    // A view outside a frame with a row for every device, all answering.
    TFormList& MakeView() {
        m_view = std::make_unique<TFormList>(1000, 1500, 1000, nullptr, m_services);
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        for (const auto& device : m_sim.Devices())
            m_view->AddHost(device.Address);
        // EXPECT rather than ASSERT: gtest's ASSERT macros return from the enclosing function,
        // which a function returning a reference cannot do.
        EXPECT_TRUE(WaitFor([this] { return AllOnline(*m_view); }));
        return *m_view;
    }
    bool AllOnline(TFormList& view) {
        for (const auto& device : m_sim.Devices()) {
            // A row not yet in the model counts as not online.
            THostRow* row = view.Hosts().Model().FindRow(device.Address);
            if (!row || row->Device.Status != hsOnline || row->SubItems[siUptime].isEmpty())
                return false;
        }
        return true;
    }

    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }
    THostRow* Row(TFormList& view, int i) { return view.Hosts().Model().FindRow(Host(i)); }

    // Writes into the fixture's temporary directory, and QFile closes the file when it is
    // destroyed, before the path is used. A failed open is recorded as a failure, but the path is
    // still returned.
    QString WriteImage(const QString& name, const QByteArray& image) {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(image);
        return path;
    }
    // Takes the text after " upgrades=" in the simulator's reply, up to the next space, so "...
    // upgrades=1 x" gives "1". A reply without that key gives an empty string, which fails any
    // comparison with a count.
    QString Upgrades(int device) {
        const QString reply = m_sim.Command(QStringLiteral("firmware %1").arg(Host(device)));
        return reply.section(QStringLiteral(" upgrades="), 1).section(u' ', 0, 0);
    }

    TScriptedDialogServices m_services;
    DevsimProcess m_sim;
    QTemporaryDir m_dir;
    std::unique_ptr<TFormList> m_view;

private:
    TSnmpOptions m_saved;
};

} // namespace

// A silent first row and two answering ones: the window gets the two, the first of them the
// reference; every selected row's poll stops while it is open and starts again afterwards.
TEST_F(HostsFirmwareTest, UpgradeRunsTheWindowForTheAnsweringRowsAroundSuspendedPolls) {
    StartFleet();
    TFormList& view = MakeView();
    // Silenced after the rows came online, so the first row leaves the online state and must be
    // left out of the window's host list.
    ASSERT_EQ(m_sim.Command("silent " + Host(0)), "ok");
    ASSERT_TRUE(WaitFor([&] { return Row(view, 0)->Device.Status != hsOnline; }));
    const QList<THostRow*> rows = {Row(view, 0), Row(view, 1), Row(view, 2)};
    view.SelectRows(rows);
    ASSERT_TRUE(view.acUpgradeFirmware->isEnabled());

    // A 4000-byte body built with the built-in header constants, which this simulator, started
    // without --header-mask, accepts.
    const QByteArray image =
        BuildFirmwareImage(QByteArray(4000, 'x'), 0x11, "2.6.0", TFirmwareHeaderKey::Default());
    const QString path = WriteImage(QStringLiteral("AP.DWN"), image);
    bool suspended = false;
    // Runs while the window is open. It checks the host list, the reference host, the address text
    // and the title. It then records whether every selected row, the silent one included, is cut
    // with no poll thread at that moment.
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        auto& form = dynamic_cast<TFormUpdateFirmware&>(dialog);
        EXPECT_EQ(form.HostList(), (QStringList{Host(1), Host(2)}));
        EXPECT_EQ(form.HostInfo().Address, Host(1));
        EXPECT_EQ(form.edtAddress->text(), Host(1) + ", " + Host(2));
        EXPECT_EQ(form.windowTitle(), "Upgrade LX310/320 Firmware");
        suspended = true;
        for (THostRow* row : rows) {
            // Combined with &&, so a single row that is still polled makes the flag false.
            suspended = suspended && row->Cut && view.Hosts().PollThread(row) == nullptr;
        }
        form.Upgrade().VerifyInterval = 50;
        form.edtFilePath->setText(path);
        form.bbtnUpgrade->click();
        // The upgrade works on while this waits; the 60 s bound covers the transfer and the
        // verification.
        EXPECT_TRUE(WaitFor([&] { return !form.Busy(); }, 60000));
        EXPECT_EQ(form.LastOutcome(), TUpgradeOutcome::Complete);
        // Cancel closes the finished window, and its result becomes the script's return value.
        form.bbtnCancel->click();
        return form.result();
    });
    view.acUpgradeFirmware->trigger();
    // Work can still be pending after trigger returns, so the checks below wait for the command to
    // finish.
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }, 60000));
    EXPECT_EQ(m_services.Dialogs, QStringList{"TFormUpdateFirmware"});
    EXPECT_TRUE(suspended);
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"Upgrade complete."});
    // The silent device received nothing, while each answering device got exactly one upgrade.
    EXPECT_EQ(Upgrades(0), "0");
    EXPECT_EQ(Upgrades(1), "1");
    EXPECT_EQ(Upgrades(2), "1");
    // Resumed: no row greyed, every row polled again; the upgraded ones answer after their
    // restart, the silent one once it answers again.
    for (THostRow* row : rows) {
        EXPECT_FALSE(row->Cut);
        EXPECT_NE(view.Hosts().PollThread(row), nullptr);
    }
    // Device 0 is made to answer again; otherwise AllOnline could never hold.
    ASSERT_EQ(m_sim.Command("normal " + Host(0)), "ok");
    EXPECT_TRUE(WaitFor([&] { return AllOnline(view); }));
}

// A device that does not tell its model: the error box, no window, the polls resumed.
TEST_F(HostsFirmwareTest, AModelThatCannotBeReadIsShownAndTheWindowIsNotOpened) {
    StartFleet();
    TFormList& view = MakeView();
    // With the capability value dropped, device 1 cannot report its model.
    ASSERT_EQ(m_sim.Command("drop " + Host(1) + " " + kCapabilityOid), "ok");
    view.SelectRows({Row(view, 1)});
    view.acUpgradeFirmware->trigger();
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }));
    EXPECT_TRUE(m_services.Dialogs.isEmpty());
    EXPECT_EQ(m_services.BoxTexts(), QStringList{"The OID can not be found in the agents MIB."});
    // The row is resumed even though no window was opened.
    EXPECT_FALSE(Row(view, 1)->Cut);
    EXPECT_NE(view.Hosts().PollThread(Row(view, 1)), nullptr);
}

// The frame's "Firmware" settings reach the window: an image made with other header
// constants is accepted with them and refused with the built-in ones.
TEST_F(HostsFirmwareTest, TheWindowUsesTheConfiguredHeaderConstants) {
    // This simulator expects images built with these header constants rather than the built-in
    // ones.
    StartFleet({QStringLiteral("--header-mask"), QStringLiteral("0x33"),
                QStringLiteral("--header-swaps"),
                QStringLiteral("0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15")});
    QTemporaryDir dir;
    // A settings file that gives the frame the same constants under its Firmware group.
    auto settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    settings->setValue(QStringLiteral("Firmware/Header Mask"), QStringLiteral("0x33"));
    settings->setValue(QStringLiteral("Firmware/Header Swaps"),
                       QStringLiteral("0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15"));
    settings->sync();
    // The key parsed from the same two strings. The image is built with it, and the frame's
    // FirmwareHeaderKey() must equal it only in the configured pass.
    const TFirmwareHeaderKey key = ParseFirmwareHeaderKey(
        QStringLiteral("0x33"), QStringLiteral("0-1,2-3,4-5,6-7,8-9,10-11,12-13,14-15"));
    const QString path = WriteImage(QStringLiteral("ap.dwn"),
                                    BuildFirmwareImage(QByteArray(3000, 'y'), 0x11, "2.7.0", key));

    // The built-in pass runs first, on device 0, and the configured pass on device 1. Each pass's
    // upgrade count is therefore read from a device the other pass never touched.
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured ? "configured" : "built-in");
        TFormMain::TOptions options;
        // The no-op deleter leaves the fixture's own services to the fixture when the frame
        // releases its pointer.
        options.Services = std::shared_ptr<TDialogServices>(&m_services, [](TDialogServices*) {});
        options.Settings = configured ? settings
                                      : std::make_shared<QSettings>(dir.filePath("plain.ini"),
                                                                    QSettings::IniFormat);
        options.TrapLogPath = dir.filePath("traplog.txt");
        options.OpenTrapPort = false;
        TFormMain frame(options);
        // The frame's settings carry the test's ports.
        TSnmpOptions ports = SnmpOptions();
        ports.AgentPort = m_sim.Port();
        ports.TftpPort = m_sim.TftpPort();
        SetSnmpOptions(ports);
        EXPECT_EQ(frame.FirmwareHeaderKey() == key, configured);
        // Created with new and handed to the frame through AddChild; it is not deleted here.
        auto* view = new TFormList(1000, 1500, 1000, nullptr, m_services);
        frame.AddChild(view);
        THostRow* row = view->AddHost(Host(configured ? 1 : 0));
        // Only one row is added, so the command works on a single device.
        ASSERT_TRUE(WaitFor([&] { return row->Device.Status == hsOnline; }));
        view->SelectRows({row});
        m_services.Boxes.clear();
        m_services.DialogScripts.push_back([&](QDialog& dialog) {
            auto& form = dynamic_cast<TFormUpdateFirmware&>(dialog);
            form.Upgrade().VerifyInterval = 50;
            form.edtFilePath->setText(path);
            form.bbtnUpgrade->click();
            EXPECT_TRUE(WaitFor([&] { return !form.Busy(); }, 60000));
            // Rejected in both passes; whether the upgrade took is read from the box text and from
            // the simulator.
            return int(QDialog::Rejected);
        });
        view->acUpgradeFirmware->trigger();
        ASSERT_TRUE(WaitFor([&] { return !view->CommandBusy(); }, 60000));
        EXPECT_EQ(m_services.BoxTexts(),
                  QStringList{configured ? "Upgrade complete." : "Invalid firmware file!"});
        // The refused image leaves device 0's count at 0, and the accepted one raises device 1's
        // count to 1.
        EXPECT_EQ(Upgrades(configured ? 1 : 0), configured ? "1" : "0");
        // Closed before the frame is destroyed at the end of the pass.
        frame.close();
    }
}

// A device slow to answer: the command returns at once with the model read still out; the
// view is busy (no second command, no closing) until the window has been shown and closed.
TEST_F(HostsFirmwareTest, TheModelIsReadWhileTheViewWorksOn) {
    StartFleet();
    TFormList& view = MakeView();
    view.SelectRows({Row(view, 0)});
    // Delays device 0's answers, so the model read is still out when trigger returns.
    ASSERT_EQ(m_sim.Command("slow " + Host(0) + " 600"), "ok");
    bool shown = false;
    m_services.DialogScripts.push_back([&](QDialog& dialog) {
        shown = true;
        auto& form = dynamic_cast<TFormUpdateFirmware&>(dialog);
        // The model code read from this type-1 device equals the code the first test builds its
        // image with.
        EXPECT_EQ(form.Upgrade().ModelCode(), std::optional<uint8_t>(0x11));
        return int(QDialog::Rejected);
    });
    view.acUpgradeFirmware->trigger();
    // trigger has returned, but the script has not run yet.
    EXPECT_FALSE(shown);
    EXPECT_TRUE(view.CommandBusy());
    EXPECT_FALSE(view.acUpgradeFirmware->isEnabled());
    EXPECT_FALSE(view.acHostReset->isEnabled());
    EXPECT_FALSE(view.close());
    // The row is already suspended while its model is being read.
    EXPECT_TRUE(Row(view, 0)->Cut);
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }));
    EXPECT_TRUE(shown);
    // The delayed read raised no error box.
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
    EXPECT_FALSE(Row(view, 0)->Cut);
    EXPECT_TRUE(view.acUpgradeFirmware->isEnabled());
}
