// The hosts view against the device simulator (and Net-SNMP's snmpd) over loopback:
// discovery intake, identification, reset, the host table file, sorting and closing.

#include "core/common/posted_events.h"
#include "core/hosts/host_file.h"
#include "core/snmp/mib_thread.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/form_main.h"
#include "gui/app/signal_closer.h"
#include "gui/hosts/device_list_view.h"
#include "gui/hosts/form_host_new_edit.h"
#include "gui/hosts/form_list.h"
#include "hosts_test_support.h"
#include "support/devsim_process.h"
#include "support/free_port.h"
#include "support/small_file_system.h"
#include "support/snmpd_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <memory>

using namespace HostsTest;
using TestSupport::DevsimProcess;

namespace {

// Exercises the hosts view against the device simulator, or an snmpd instance on loopback, either
// outside a frame or inside one. The fixture saves the process-wide SNMP options, starts a
// simulator fleet and points every engine made later at its port. It then builds a view with its
// own discovery manager, whose answers are posted to the view as the frame does. Tests drive the
// view through its actions, key presses and posted events, and answer boxes, file questions and
// dialogs through scripted services. They check rows, status text, the poll registry and the
// recorded boxes. These three times are passed to every view made by MakeView.
constexpr int kTimeout = 1000;
constexpr int kDiscovery = 500; // loopback answers come within milliseconds
constexpr int kRefresh = 1000;

class HostsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_savedOptions = SnmpOptions();
    }
    // The view is dropped before the discovery manager because it holds a raw pointer to it; only
    // then are the saved options restored.
    void TearDown() override {
        m_view.reset();
        m_orv.reset();
        SetSnmpOptions(m_savedOptions);
    }

    // The recorded boxes from now on, answered with `answer` where the box offers it.
    TScriptedDialogServices& Boxes(QMessageBox::StandardButton answer = QMessageBox::Yes) {
        // Clearing lets a test count only the boxes its own command raised.
        m_services.Boxes.clear();
        m_services.DefaultButton = answer;
        return m_services;
    }

    // A frame that keeps its settings and trap log in `dir`, binds no trap port and asks
    // its questions of the test's dialog services.
    TFormMain::TOptions PrivateFrameOptions(const QTemporaryDir& dir) {
        TFormMain::TOptions options;
        // The frame keeps this shared pointer, while the fixture reaches the same object through
        // m_services.
        options.Services = m_sharedServices;
        options.Settings =
            std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
        options.TrapLogPath = dir.filePath("traplog.txt");
        options.OpenTrapPort = false;
        return options;
    }

    // Starts the simulator and points every engine made from now on at its port.
    void StartFleet(const QStringList& arguments) {
        ASSERT_TRUE(m_sim.Start(arguments)) << m_sim.ErrorText().toStdString();
        // Built from the options current at this point, which SetUp saved for TearDown to restore.
        TSnmpOptions options = SnmpOptions();
        options.AgentPort = m_sim.Port();
        options.TrapPort = TestSupport::FreeUdpPort();
        options.DiscoveryTarget = QStringLiteral("127.255.255.255");
        SetSnmpOptions(options);
    }

    TFormList& MakeView() {
        // A fresh discovery manager for each view. Its messages are collected so that a test can
        // require there to be none.
        m_orv = std::make_unique<TOrvManager>();
        m_orv->OnMessage = [this](const QString& text, const QString&) { m_orvMessages << text; };
        m_view =
            std::make_unique<TFormList>(kTimeout, kDiscovery, kRefresh, m_orv.get(), m_services);
        // As the frame window does with each discovery answer.
        m_orv->OnDiscoveryResponse = [this](const TORVResponse& response) {
            // The guard drops answers that arrive while no view exists.
            if (m_view)
                QCoreApplication::postEvent(
                    m_view.get(), new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(response));
        };
        // The unique_ptr owns the view, so it must not delete itself when it closes.
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        return *m_view;
    }

    const TestSupport::DevsimDevice& Device(int index) const {
        return m_sim.Devices()[static_cast<size_t>(index)];
    }

    // Null for an address the model does not hold; Online and Settled rely on that.
    THostRow* Row(const QString& address) { return m_view->Hosts().Model().FindRow(address); }
    int RowCount() { return m_view->Hosts().Model().Count(); }
    QStringList Captions() {
        QStringList captions;
        for (int i = 0; i < RowCount(); ++i)
            captions << m_view->Hosts().Model().Row(i)->Caption;
        return captions;
    }
    bool Online(const QString& address) {
        THostRow* row = Row(address);
        return row && row->Device.Status == hsOnline;
    }
    bool Settled(const QString& address) {
        // Online alone can come before identification. A filled Type and a filled Uptime together
        // mean a poll has answered and identified the row.
        THostRow* row = Row(address);
        return row && row->Device.Status == hsOnline && !row->SubItems[siType].isEmpty() &&
               !row->SubItems[siUptime].isEmpty();
    }
    // Every row has exactly one registry entry, with its own address.
    void ExpectRegistryMatchesRows() {
        // Counts must match first, so a stray entry for a removed row fails here.
        const TPollRegistry& polls = m_view->Hosts().Polls();
        ASSERT_EQ(polls.Count(), RowCount());
        for (int i = 0; i < RowCount(); ++i) {
            THostRow* row = m_view->Hosts().Model().Row(i);
            const TPollEntry* entry = polls.Find(row);
            ASSERT_NE(entry, nullptr) << row->Caption.toStdString();
            EXPECT_EQ(entry->Host, row->Caption);
            EXPECT_EQ(entry->Row, row);
            // A row between polls has no thread. When it has one, the thread must point at this
            // row's own Device, which sorting and removal must keep true.
            if (entry->Thread) {
                EXPECT_EQ(entry->Thread->HostInfo().Device, &row->Device);
            }
        }
    }

    // Declared before m_services, so the reference binds to an object that already exists.
    std::shared_ptr<TScriptedDialogServices> m_sharedServices =
        std::make_shared<TScriptedDialogServices>();
    TScriptedDialogServices& m_services = *m_sharedServices;
    DevsimProcess m_sim;
    std::unique_ptr<TOrvManager> m_orv;
    std::unique_ptr<TFormList> m_view;
    QStringList m_orvMessages;

private:
    TSnmpOptions m_savedOptions;
};

TEST_F(HostsViewTest, DiscoveryClearsSilentRowsAndAddsEachNewAgentOnce) {
    // Four devices: two of type 1, one of type 5 and one of type 3.
    StartFleet({"--fleet", "1:2,5:1,3:1"});
    TFormList& view = MakeView();
    view.AddHost(Device(0).Address);
    view.AddHost(Device(1).Address);
    view.AddHost(QStringLiteral("127.0.9.9")); // nobody answers there
    ASSERT_TRUE(WaitFor([&] { return Online(Device(0).Address) && Online(Device(1).Address); }));

    view.acHostAutoDiscovery->trigger();
    EXPECT_TRUE(view.DiscoveryTimer()->isActive());
    EXPECT_EQ(view.StatusText(), QStringLiteral("Attempting to locate agents ..."));
    // Starting discovery removed the row nobody answered for; the answering rows stay.
    EXPECT_FALSE(view.HostExists(QStringLiteral("127.0.9.9")));
    // Each device answers both discovery requests; every address is listed once.
    ASSERT_TRUE(WaitFor([&] { return !view.DiscoveryTimer()->isActive(); }));
    // The two listed rows keep their places, and the two new agents follow, each exactly once.
    EXPECT_EQ(Captions(), (QStringList{Device(0).Address, Device(1).Address, Device(2).Address,
                                       Device(3).Address}));
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 4 Agents."));
    EXPECT_TRUE(m_orvMessages.isEmpty()) << m_orvMessages.join('\n').toStdString();

    // An answer after the discovery period is dropped; so is one without a product type.
    QCoreApplication::postEvent(&view, new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(
                                           TORVResponse{1, QStringLiteral("127.0.9.10")}));
    // Delivered while the discovery timer is stopped, so the answer is dropped.
    QCoreApplication::processEvents();
    // The timer is restarted by hand to reopen a period, so the second answer is refused only for
    // its product type of 0.
    view.DiscoveryTimer()->start(5000);
    QCoreApplication::postEvent(&view, new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(
                                           TORVResponse{0, QStringLiteral("127.0.9.11")}));
    QCoreApplication::processEvents();
    // Stopped so that its timeout cannot fire during the rest of the test.
    view.DiscoveryTimer()->stop();
    EXPECT_EQ(RowCount(), 4);
    // Waits until the rows discovery added have been polled and identified before the registry is
    // compared.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 4; ++i)
            if (!Settled(Device(i).Address))
                return false;
        return true;
    }));
    ExpectRegistryMatchesRows();
}

TEST_F(HostsViewTest, IdentificationFillsTheColumnsForEachProductType) {
    // One device for each of six product types.
    StartFleet({"--fleet", "1:1,3:1,5:1,6:1,2:1,4:1"});
    TFormList& view = MakeView();
    for (const auto& device : m_sim.Devices())
        view.AddHost(device.Address);
    ASSERT_TRUE(WaitFor([&] {
        for (const auto& device : m_sim.Devices())
            if (!Settled(device.Address))
                return false;
        return true;
    }));
    for (const auto& device : m_sim.Devices()) {
        SCOPED_TRACE(device.Address.toStdString());
        const THostRow* row = Row(device.Address);
        // The fleet's product type narrowed to the row's uint8_t type for comparison.
        const uint8_t type = static_cast<uint8_t>(device.ProductType);
        EXPECT_EQ(row->Device.ProductType, type);
        EXPECT_EQ(row->SubItems[siType], ProductTypeName(type));
        EXPECT_EQ(row->SubItems[siMac], device.Mac);
        EXPECT_EQ(row->Device.MacAddress, device.Mac);
        EXPECT_EQ(row->ImageIndex, imgOnline);
        EXPECT_TRUE(row->SubItems[siLoading].isEmpty());
        EXPECT_TRUE(row->SubItems[siStatus].isEmpty());
        // Every type shows its up-time in "Uptime" (Router and KMV from the row list).
        EXPECT_TRUE(row->SubItems[siUptime].count(':') == 3 &&
                    row->SubItems[siUptime] != device.Mac)
            << row->SubItems[siUptime].toStdString();
        // Router and KMV rows leave the Name column empty; the other types show the device's name
        // in the column and in DeviceName.
        if (type == ptRouter || type == ptKMV) {
            EXPECT_TRUE(row->SubItems[siName].isEmpty());
        } else {
            EXPECT_EQ(row->SubItems[siName], device.Name);
            EXPECT_EQ(row->Device.DeviceName, device.Name);
        }
        if (type == ptWEB || type == ptBridge) {
            // Only WEB and Bridge rows are checked for these feature bits.
            EXPECT_EQ(row->Device.Features & 0x1A0, 0x1A0);
        }
    }
    // No callback reached a row the view did not know.
    EXPECT_EQ(m_services.Terminations, 0);
}

TEST_F(HostsViewTest, AForeignAgentAnswersButStaysUntyped) {
    TestSupport::SnmpdProcess agent;
    // A system object ID the view does not map to any product type, as the checks below bear out.
    agent.SetSysObjectId(QStringLiteral("1.3.6.1.4.1.8072.3.2.10"));
    ASSERT_TRUE(agent.Start()) << agent.ErrorText().toStdString();
    TSnmpOptions options = SnmpOptions();
    // Only the agent port is changed; no simulator is started in this test.
    options.AgentPort = agent.Port();
    SetSnmpOptions(options);
    TFormList& view = MakeView();
    THostRow* row = view.AddHost(agent.Address());
    ASSERT_TRUE(WaitFor([&] { return row->ImageIndex == imgOnline; }));
    // Several more cycles: it is read again and again and never gets a type.
    QTest::qWait(300);
    EXPECT_EQ(row->Device.ProductType, ptUnknown);
    EXPECT_EQ(row->Device.Status, hsOnline);
    // Every column stays empty, the up-time included.
    for (const QString& text : row->SubItems)
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
}

TEST_F(HostsViewTest, AResetRowShowsOnResetAndComesBackOnline) {
    // A single type-5 device whose silence after a restart is long enough for the On Reset state
    // to be seen before it answers again.
    StartFleet({"--fleet", "5:1", "--reset-silence", "2500"});
    TFormList& view = MakeView();
    const QString address = Device(0).Address;
    THostRow* row = view.AddHost(address);
    view.AddHost(QStringLiteral("127.0.9.9"));
    ASSERT_TRUE(WaitFor([&] { return Settled(address); }));
    // A silent row is selected as well, and it must not cause an error box.
    view.SelectRows({row, Row(QStringLiteral("127.0.9.9"))});

    TScriptedDialogServices& boxes = Boxes(QMessageBox::Yes);
    view.acHostReset->trigger();
    // The write is out, the window thread is not waiting for it: the view is busy, refuses
    // a second command and closing, and the row changes when the answer comes.
    EXPECT_TRUE(view.CommandBusy());
    EXPECT_NE(row->Device.Status, hsOnReset);
    EXPECT_FALSE(view.acHostReset->isEnabled());
    EXPECT_FALSE(view.acLoadDefault->isEnabled());
    EXPECT_FALSE(view.close());
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }));
    EXPECT_TRUE(view.acHostReset->isEnabled());
    ASSERT_EQ(boxes.Boxes.size(), 1u); // asked once, no error for the silent row
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Restart the selected device ?"));
    EXPECT_EQ(row->Device.Status, hsOnReset);
    EXPECT_EQ(row->SubItems[siStatus], QStringLiteral("On Reset"));
    // While the device restarts, the row shows the silent image.
    EXPECT_EQ(row->ImageIndex, imgSilent);
    // Failed polls during the restart leave it so; then it answers again.
    ASSERT_TRUE(WaitFor([&] { return row->Device.Status == hsOnline; }, 15000));
    EXPECT_TRUE(row->SubItems[siStatus].isEmpty());
    EXPECT_EQ(row->ImageIndex, imgOnline);
}

// Load Default on two rows whose first device has just gone silent: each failure of the first
// row (the load-default write, then the reset that follows it anyway) gets its box, in that
// order, and the second device is restarted.
TEST_F(HostsViewTest, LoadDefaultShowsEachFailureInTheOrderOfTheWrites) {
    // Two devices of type 1.
    StartFleet({"--fleet", "1:2", "--reset-silence", "5000"});
    TFormList& view = MakeView();
    THostRow* a = view.AddHost(Device(0).Address);
    THostRow* b = view.AddHost(Device(1).Address);
    ASSERT_TRUE(WaitFor([&] { return Settled(Device(0).Address) && Settled(Device(1).Address); }));
    view.SelectRows({a, b});
    // Silent from now on; the row still shows the last poll's answer.
    ASSERT_EQ(m_sim.Command("silent " + Device(0).Address), "ok");
    TScriptedDialogServices& boxes = Boxes(QMessageBox::Yes);
    view.acLoadDefault->trigger();
    // Up to 15 s, since both writes to the silent row wait for their timeouts.
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }, 15000));
    const QString timeout = QStringLiteral("Time Out! No Response from Agent...");
    EXPECT_EQ(boxes.BoxTexts(),
              (QStringList{"Load default settings and restart? Restarting process requires 30 "
                           "to 60 seconds to complete.",
                           timeout, timeout}));
    // The first failure box is critical and parented to the view.
    EXPECT_EQ(boxes.Boxes[1].Icon, QMessageBox::Critical);
    EXPECT_EQ(boxes.Boxes[1].Parent, &view);
    // b was restarted, while a never reached On Reset because both writes to it failed.
    EXPECT_EQ(b->Device.Status, hsOnReset);
    EXPECT_NE(a->Device.Status, hsOnReset);
}

// A device renamed (as a Config dialog does) and then restarted shows its new name: its poll
// sees the up-time go back and identifies it again.
TEST_F(HostsViewTest, ARenamedDeviceShowsItsNewNameAfterItsRestart) {
    StartFleet({"--fleet", "1:1,5:1", "--reset-silence", "300"});
    TFormList& view = MakeView();
    const QString address = Device(0).Address;
    THostRow* row = view.AddHost(address);
    THostRow* other = view.AddHost(Device(1).Address);
    // Up for an hour, so that the restart puts its up-time back whenever the poll comes.
    ASSERT_EQ(m_sim.Command("set " + address + " 1.3.6.1.2.1.1.3.0 t 360000"), "ok");
    // Waits until the up-time set above is shown, so the poll after the restart is sure to see it
    // go back.
    ASSERT_TRUE(WaitFor([&] {
        return Settled(address) && Settled(Device(1).Address) &&
               row->SubItems[siUptime].startsWith(QLatin1String("1:0:"));
    }));
    ASSERT_EQ(row->SubItems[siName], Device(0).Name);

    // Changes only the stored name; the row keeps showing the old name until the device is
    // identified again.
    ASSERT_EQ(m_sim.Command("set " + address + " 1.3.6.1.4.1.6923.1.1.6.0 s Lobby-renamed"), "ok");
    view.SelectRows({row});
    Boxes(QMessageBox::Yes);
    // The restart is written beside the window thread; the row is "On Reset" once it is.
    bool onReset = false;
    // Connected for this test body only: the view outlives it, and its rows' last changes
    // (when it closes) must not reach the locals captured here.
    QObject watching;
    QObject::connect(
        &view.Hosts(), &THostList::RowStatusChanged, &watching, [&](THostRow* changed) {
            // Latched, so a later status change of the row cannot clear it.
            onReset = onReset || (changed == row && changed->Device.Status == hsOnReset);
        });
    view.acHostReset->trigger();
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }));
    // The On Reset state had been reached by the time the command finished.
    ASSERT_TRUE(onReset);
    ASSERT_TRUE(WaitFor([&] { return row->SubItems[siName] == QLatin1String("Lobby-renamed"); }))
        << row->SubItems[siName].toStdString();
    EXPECT_EQ(row->Device.DeviceName, QStringLiteral("Lobby-renamed"));
    EXPECT_EQ(row->Device.ProductType, ptLX310);
    EXPECT_EQ(row->SubItems[siType], QStringLiteral("LX310/320"));
    EXPECT_EQ(row->SubItems[siMac], Device(0).Mac);
    EXPECT_EQ(row->Device.Status, hsOnline);
    EXPECT_TRUE(row->SubItems[siStatus].isEmpty());
    // The other row was not restarted and keeps its identification.
    EXPECT_EQ(other->SubItems[siName], Device(1).Name);
    // Identifying the row again kept one registry entry per row.
    ExpectRegistryMatchesRows();
}

// F5 again: a listed device that answers discovery is identified again (its new name shows),
// once for the period although it answers each request; the rows stay as they were listed.
TEST_F(HostsViewTest, ARenamedDeviceShowsItsNewNameWhenItAnswersDiscoveryAgain) {
    // Two devices, of types 1 and 6, listed by discovery alone.
    StartFleet({"--fleet", "1:1,6:1"});
    TFormList& view = MakeView();
    view.acHostAutoDiscovery->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return RowCount() == 2 && Settled(Device(0).Address) && Settled(Device(1).Address) &&
               !view.DiscoveryTimer()->isActive();
    }));
    const QStringList listed = Captions();
    THostRow* row = Row(Device(0).Address);
    ASSERT_EQ(row->SubItems[siName], Device(0).Name);

    // Each device is renamed under its own type's subtree, 1 and 6, as the OID strings show.
    ASSERT_EQ(m_sim.Command("set " + Device(0).Address + " 1.3.6.1.4.1.6923.1.1.6.0 s Hall"), "ok");
    ASSERT_EQ(m_sim.Command("set " + Device(1).Address + " 1.3.6.1.4.1.6923.6.1.6.0 s Yard"), "ok");
    view.acHostAutoDiscovery->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return Row(Device(0).Address)->SubItems[siName] == QLatin1String("Hall") &&
               Row(Device(1).Address)->SubItems[siName] == QLatin1String("Yard") &&
               !view.DiscoveryTimer()->isActive();
    })) << Row(Device(0).Address)->SubItems[siName].toStdString();
    // The second discovery neither reordered nor duplicated any row.
    EXPECT_EQ(Captions(), listed);
    EXPECT_EQ(Row(Device(1).Address)->SubItems[siType], QStringLiteral("LX4810"));
    // Still one engine entry per device, although each device answered both discovery requests.
    EXPECT_EQ(view.Hosts().Engine().Count(), 2);
    ExpectRegistryMatchesRows();
}

TEST_F(HostsViewTest, ResetAndLoadDefaultWithOnlySilentRowsAskNothing) {
    // The fleet is started only for its port; the rows below are at addresses nobody answers at.
    StartFleet({"--fleet", "1:1"});
    TFormList& view = MakeView();
    THostRow* a = view.AddHost(QStringLiteral("127.0.9.9"));
    THostRow* b = view.AddHost(QStringLiteral("127.0.9.10"));
    view.SelectRows({a, b});
    // The actions are enabled for silent rows, yet both commands below ask nothing and restart
    // nothing.
    EXPECT_TRUE(view.acHostReset->isEnabled());
    TScriptedDialogServices& boxes = Boxes(QMessageBox::Yes);
    view.acHostReset->trigger();
    view.acLoadDefault->trigger();
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_NE(a->Device.Status, hsOnReset);
}

TEST_F(HostsViewTest, ExportThenImportKeepsRowsAndStartsTheirPolls) {
    StartFleet({"--fleet", "1:1,3:1,4:1,5:1"});
    TFormList& view = MakeView();
    // Added in reverse order, so the model holds devices 3, 2, 1, 0 and the round trip must keep
    // that order.
    for (int i = 3; i >= 0; --i)
        view.AddHost(Device(i).Address);
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 4; ++i)
            if (!Settled(Device(i).Address))
                return false;
        return true;
    }));
    view.Hosts().Model().Row(1)->Device.SnmpTimeout = 7000; // values of their own survive
    view.Hosts().Model().Row(2)->Device.RefreshInterval = 9000;
    // A snapshot of each row's device data and type text, taken before the round trip.
    QList<TDeviceInfo> before;
    QStringList typeTexts;
    for (int i = 0; i < RowCount(); ++i) {
        before << view.Hosts().Model().Row(i)->Device;
        typeTexts << view.Hosts().Model().Row(i)->SubItems[siType];
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("fleet.hst");
    // The same path answers Export's save question and Import's open question, in that order.
    m_services.FileAnswers = {path, path};
    view.acHostExport->trigger();
    view.acHostImport->trigger();
    QStringList titles;
    for (const auto& question : m_services.FileQuestions) {
        titles << question.Title;
        EXPECT_EQ(question.Filter, QStringLiteral("Hosts File (*.hst)"));
        EXPECT_EQ(question.Suffix, QStringLiteral("hst"));
    }
    EXPECT_EQ(titles, (QStringList{"Select Hosts File to Export", "Select Hosts File to Import"}));
    // Export asks a save question and Import an open one.
    EXPECT_TRUE(m_services.FileQuestions.at(0).Save);
    EXPECT_FALSE(m_services.FileQuestions.at(1).Save);

    // Until the devices answer, the rows show the file's texts and carry no product type.
    ASSERT_EQ(RowCount(), before.size());
    for (int i = 0; i < RowCount(); ++i) {
        const THostRow* row = view.Hosts().Model().Row(i);
        SCOPED_TRACE(row->Caption.toStdString());
        EXPECT_EQ(row->Caption, before[i].Address);
        EXPECT_EQ(row->SubItems[siName], before[i].DeviceName);
        EXPECT_EQ(row->SubItems[siType], typeTexts[i]);
        EXPECT_EQ(row->SubItems[siMac], before[i].MacAddress);
        EXPECT_EQ(row->Device.DeviceName, before[i].DeviceName);
        EXPECT_EQ(row->Device.MacAddress, before[i].MacAddress);
        EXPECT_EQ(row->Device.SnmpTimeout, before[i].SnmpTimeout);
        EXPECT_EQ(row->Device.RefreshInterval, before[i].RefreshInterval);
        EXPECT_EQ(row->Device.Features, before[i].Features);
        EXPECT_EQ(row->Device.ProductType, ptUnknown);
        EXPECT_EQ(row->Device.Status, hsNew);
        EXPECT_EQ(row->ImageIndex, imgNew);
    }
    EXPECT_TRUE(typeTexts.contains("WEB"));
    EXPECT_TRUE(typeTexts.contains("KMV"));
    // The polls start after the import has returned, so this waits until every row is registered.
    ASSERT_TRUE(WaitFor([&] { return view.Hosts().Polls().Count() == RowCount(); }));
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 4 Agents."));
    ExpectRegistryMatchesRows();
    // Row 1's own timeout of 7000 has reached its registry entry.
    EXPECT_EQ(view.Hosts().Polls().Find(view.Hosts().Model().Row(1))->Timeout, 7000);
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < 4; ++i)
            if (!Online(Device(i).Address))
                return false;
        return true;
    }));
}

// Exporting onto a full disk: an error box names the file and the reason; the old table is
// kept whole.
TEST_F(HostsViewTest, AnExportOntoAFullDiskIsReportedAndKeepsTheOldTable) {
    using TestSupport::SmallFileSystem;
    // No simulator here: the rows are imported directly, and their polls find nobody.
    TFormList& view = MakeView();
    // 150 rows are added without any dialog, giving the export something to write.
    for (int i = 1; i <= 150; ++i) {
        TDeviceInfo device;
        device.Address = QStringLiteral("127.0.9.%1").arg(i);
        device.DeviceName = QStringLiteral("Device %1").arg(i);
        device.SnmpTimeout = kTimeout;
        device.RefreshInterval = kRefresh;
        view.Hosts().AddImportedRow(device);
    }
    // Each mode SmallFileSystem offers is tried in turn, each on its own disk.
    for (const SmallFileSystem::TMode mode : SmallFileSystem::Modes()) {
        SmallFileSystem disk(mode);
        ASSERT_TRUE(disk.IsValid()) << disk.ErrorText().toStdString();
        SCOPED_TRACE(disk.What().toStdString());
        const QString path = disk.FilePath(QStringLiteral("site.hst"));
        // An old one-line table that the failed export must leave whole.
        WriteHostFile(path, {QStringLiteral("127.0.0.1\told\tUnknown\t\t1000\t1000\t0")});
        ASSERT_TRUE(disk.Fill());
        TScriptedDialogServices& boxes = Boxes();
        boxes.FileAnswers = {path};
        view.acHostExport->trigger();
        // Released once the export has failed, before the old table is read back.
        disk.Release();
        ASSERT_EQ(boxes.Boxes.size(), 1u);
        EXPECT_EQ(boxes.Boxes[0].Icon, QMessageBox::Critical);
        EXPECT_TRUE(boxes.Boxes[0].Text.startsWith(
            QStringLiteral("Cannot write the file \"%1\": ").arg(path)))
            << boxes.Boxes[0].Text.toStdString();
        EXPECT_EQ(ReadHostFile(path),
                  QStringList{QStringLiteral("127.0.0.1\told\tUnknown\t\t1000\t1000\t0")});
    }
}

TEST_F(HostsViewTest, AnInvalidLineStopsTheImportAndTheEarlierRowsArePolled) {
    StartFleet({"--fleet", "1:2"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("broken.hst");
    WriteHostFile(path, {Device(0).Address + "\tA\tLX310/320\t\t1000\t1000\t0",
                         Device(1).Address + "\tB\tLX310/320\t\t1000\t1000\t0",
                         Device(1).Address + "\tC\tLX310/320\t\t1000\t1000\t", // six fields
                         "127.0.9.9\tD\tWEB\t\t1000\t1000\t0"});
    TFormList& view = MakeView();
    // A row that exists before the import; the import replaces the view's rows.
    view.AddHost(QStringLiteral("127.0.9.20")); // removed by the import
    m_services.FileAnswers = {path};
    TScriptedDialogServices& boxes = Boxes();
    view.acHostImport->trigger();
    ASSERT_EQ(boxes.Boxes.size(), 1u);
    // The box gives the 1-based number of the bad line, here 3, and names the file.
    EXPECT_EQ(boxes.Boxes[0].Text,
              QStringLiteral("File format is invalid!\nLine 3 of \"%1\".").arg(path));
    EXPECT_EQ(Captions(), (QStringList{Device(0).Address, Device(1).Address}));
    ASSERT_TRUE(WaitFor([&] { return Online(Device(0).Address) && Online(Device(1).Address); }));
    ExpectRegistryMatchesRows();

    // A file that does not exist empties the view and says nothing.
    m_services.FileAnswers = {dir.filePath("missing.hst")};
    view.acHostImport->trigger();
    EXPECT_EQ(RowCount(), 0);
    // Still only the one box from before.
    EXPECT_EQ(boxes.Boxes.size(), 1u);
}

TEST_F(HostsViewTest, SortingMovesRowsWithTheirPolls) {
    // Ten devices of type 1.
    StartFleet({"--fleet", "1:10"});
    TFormList& view = MakeView();
    // 127.0.1.10 sorts before 127.0.1.2 by text.
    const QString ten = Device(9).Address;
    const QString two = Device(1).Address;
    const QString three = Device(2).Address;
    view.AddHost(two);
    view.AddHost(three);
    view.AddHost(ten);
    ASSERT_TRUE(WaitFor([&] { return Settled(two) && Settled(three) && Settled(ten); }));
    view.SortByColumn(THostRowsModel::colAddress);
    EXPECT_EQ(Captions(), (QStringList{ten, two, three}));
    ExpectRegistryMatchesRows();

    // The silenced device's own row goes silent, wherever it now stands.
    ASSERT_EQ(m_sim.Command("silent " + two), QStringLiteral("ok"));
    // The row is looked up by address, not by the position it had before sorting.
    ASSERT_TRUE(WaitFor([&] { return Row(two)->Device.Status == hsOffline; }));
    EXPECT_EQ(Row(two)->SubItems[siStatus], QStringLiteral("Disconnected"));
    EXPECT_EQ(Row(ten)->Device.Status, hsOnline);
    EXPECT_EQ(Row(three)->Device.Status, hsOnline);

    // Removing the sorted row stops that row's poll only.
    auto* tenThread = view.Hosts().PollThread(Row(ten));
    view.SelectRows({Row(two)});
    view.acHostRemove->trigger();
    EXPECT_EQ(Captions(), (QStringList{ten, three}));
    EXPECT_EQ(view.Hosts().PollThread(Row(ten)), tenThread);
    ExpectRegistryMatchesRows();
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 2 Agents."));
    EXPECT_EQ(m_services.Terminations, 0);
}

TEST_F(HostsViewTest, KeysRunTheirCommandsWhateverTheEnabledState) {
    StartFleet({"--fleet", "1:1"});
    TFormList& view = MakeView();
    // Shown so that the key clicks reach the list.
    view.show();
    THostRow* a = view.AddHost(QStringLiteral("127.0.9.1"));
    THostRow* b = view.AddHost(QStringLiteral("127.0.9.2"));
    view.AddHost(QStringLiteral("127.0.9.3"));
    // Keys go to whichever item view the device list currently shows.
    QAbstractItemView* list = view.DeviceList()->CurrentView();

    QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view.SelectedRows().size(), 3);

    // Enter with several rows selected edits the first one, although Edit is disabled.
    view.SelectRows({b, a});
    EXPECT_FALSE(view.acHostEdit->isEnabled());
    TScriptedDialogServices& boxes = Boxes();
    QStringList edited;
    QStringList typed = {"127.0.9.4", "127.0.9.5"};
    // Each dialog records the address it opened with, types the next address from typed, and
    // accepts.
    const auto typeAndAccept = [&](QDialog& shown) {
        auto& dialog = dynamic_cast<TFormHostNewEdit&>(shown);
        edited << dialog.GetAddressText();
        dialog.show();
        dialog.SetFieldsText(typed.takeFirst());
        dialog.accept();
        return dialog.result();
    };
    m_services.DialogScripts = {typeAndAccept, typeAndAccept};
    QTest::keyClick(list, Qt::Key_Return);
    // The selection was given as b, a, yet a was edited: a, the earlier row in the list, is the
    // one Enter acts on.
    EXPECT_EQ(edited, QStringList{QStringLiteral("127.0.9.1")});
    EXPECT_EQ(a->Caption, QStringLiteral("127.0.9.4"));
    EXPECT_EQ(a->Device.Address, QStringLiteral("127.0.9.4"));
    // The edit reaches the caption, the device address and the host info alike.
    EXPECT_EQ(a->HostInfo.Host, QStringLiteral("127.0.9.4"));
    ExpectRegistryMatchesRows();

    // Insert adds a host through the dialog.
    QTest::keyClick(list, Qt::Key_Insert);
    EXPECT_EQ(m_services.Dialogs, (QStringList{"TFormHostNewEdit", "TFormHostNewEdit"}));
    EXPECT_TRUE(view.HostExists(QStringLiteral("127.0.9.5")));
    EXPECT_EQ(edited.last(), QStringLiteral("0.0.0.0"));
    EXPECT_EQ(RowCount(), 4);
    EXPECT_TRUE(boxes.Boxes.empty());
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 4 Agents."));

    // Delete removes every selected row.
    view.SelectRows({a, b});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(RowCount(), 2);
    // Delete with nothing selected removes nothing, so the count stays at 2.
    view.SelectRows({});
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 2 Agents."));
    ExpectRegistryMatchesRows();
}

TEST_F(HostsViewTest, ClosingDuringPollsShowsTheWaitWindowAndRefusesASecondClose) {
    StartFleet({"--fleet", "1:2"});
    TFormList& view = MakeView();
    view.show();
    view.AddHost(Device(0).Address);
    view.AddHost(Device(1).Address);
    view.AddHost(QStringLiteral("127.0.9.9")); // its poll is waiting for an answer
    ASSERT_TRUE(WaitFor([&] { return Settled(Device(0).Address) && Settled(Device(1).Address); }));

    QStringList shownHosts;
    bool secondCloseRefused = false;
    // A zero-interval timer fires on each pass of the event loops that close() runs. It samples
    // the wait window and sends a second close event while the view is closing.
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (!view.Closing())
            return;
        // Each host the wait window shows is recorded once, in the order it was shown.
        if (m_services.WaitVisible && !m_services.WaitHosts.isEmpty() &&
            !shownHosts.contains(m_services.WaitHosts.last()))
            shownHosts << m_services.WaitHosts.last();
        if (!secondCloseRefused) {
            // A second close event sent during the first close must be refused.
            QCloseEvent second;
            QCoreApplication::sendEvent(&view, &second);
            secondCloseRefused = !second.isAccepted();
        }
    });
    probe.start(0);
    EXPECT_TRUE(view.close());
    probe.stop();
    EXPECT_TRUE(secondCloseRefused);
    EXPECT_FALSE(m_services.WaitVisible);
    // The wait window was shown once for the whole close.
    EXPECT_EQ(m_services.WaitShows, 1);
    EXPECT_FALSE(view.Closing());
    // Last entry first.
    EXPECT_EQ(shownHosts, (QStringList{"127.0.9.9", Device(1).Address, Device(0).Address}));
    EXPECT_EQ(m_services.WaitHosts, shownHosts);
    // When close() returns, no row and no registry entry remain.
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(view.Hosts().Polls().Count(), 0);
}

TEST_F(HostsViewTest, MenusActionsAndEnablingRules) {
    StartFleet({"--fleet", "1:1"});
    TFormList& view = MakeView();
    QStringList menus;
    for (QMenu* menu : view.MergedMenus())
        menus << menu->title();
    EXPECT_EQ(menus, (QStringList{"&File", "&Edit", "H&ost", "&View"}));
    // The sort submenu is the View menu's entry that carries a submenu.
    QMenu* sort = nullptr;
    for (QAction* action : view.MergedMenus().last()->actions())
        if (action->menu())
            sort = action->menu();
    ASSERT_NE(sort, nullptr);
    QStringList sortEntries;
    for (QAction* action : sort->actions())
        sortEntries << action->text();
    EXPECT_EQ(sortEntries, (QStringList{"By IP Address", "By Name", "By Type", "By MAC Address",
                                        "By Uptime", "By Loading", "By Status"}));
    EXPECT_EQ(view.acHostAutoDiscovery->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(view.acHostMointor->toolTip(), QStringLiteral("Mointor Device"));

    // View styles are radio items.
    view.acViewList->trigger();
    // List style is index 2 in both the view and its device list.
    EXPECT_EQ(view.ViewStyle(), 2);
    EXPECT_EQ(view.DeviceList()->ViewStyle(), 2);
    EXPECT_TRUE(view.acViewList->isChecked());
    EXPECT_FALSE(view.acViewReport->isChecked());
    // Back to Report style for the rest of the test.
    view.acViewReport->trigger();

    struct Case {
        QList<uint8_t> types;
        bool monitor, config, upgrade, edit, remove;
    };
    // Reset and Load Default follow the Monitor flag in every case. Config and Edit are enabled
    // only for the single-row case. Upgrade needs rows of one type, and two unknown rows count as
    // one type. Remove needs at least one row.
    const Case cases[] = {
        {{}, false, false, false, false, false},
        {{ptLX310}, true, true, true, true, true},
        {{ptLX310, ptLX310}, true, false, true, false, true},
        {{ptLX310, ptLX4810}, true, false, false, false, true},
        {{ptUnknown, ptUnknown}, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        QList<THostRow*> rows;
        for (int i = 0; i < c.types.size(); ++i) {
            THostRow* row = view.AddHost(QStringLiteral("127.0.8.%1").arg(i + 1));
            rows << row;
        }
        // The polls answer nothing here; the types are set as an identification would.
        for (int i = 0; i < rows.size(); ++i)
            rows[i]->Device.ProductType = c.types[i];
        view.SelectRows(rows);
        EXPECT_EQ(view.acHostMointor->isEnabled(), c.monitor);
        EXPECT_EQ(view.acHostConfig->isEnabled(), c.config);
        EXPECT_EQ(view.acHostReset->isEnabled(), c.monitor);
        EXPECT_EQ(view.acLoadDefault->isEnabled(), c.monitor);
        EXPECT_EQ(view.acUpgradeFirmware->isEnabled(), c.upgrade);
        EXPECT_EQ(view.acHostEdit->isEnabled(), c.edit);
        EXPECT_EQ(view.acHostRemove->isEnabled(), c.remove);
        EXPECT_TRUE(view.acHostNew->isEnabled());
        // Removes the case's rows so the next case starts from an empty view.
        view.acHostRemove->trigger();
    }
    EXPECT_EQ(view.StatusText(), QStringLiteral(" 0 Agents."));
    // Asking for the count explicitly, with zero agents, gives the other wording.
    view.ShowAgentCount();
    EXPECT_EQ(view.StatusText(), QStringLiteral("No Agents found."));
}

} // namespace

namespace {

TEST_F(HostsViewTest, NewSettingsReIdentifyEveryRowWithTheNewTimes) {
    StartFleet({"--fleet", "3:1,5:1"});
    TFormList& view = MakeView();
    view.AddHost(Device(0).Address);
    view.AddHost(Device(1).Address);
    ASSERT_TRUE(WaitFor([&] { return Settled(Device(0).Address) && Settled(Device(1).Address); }));
    // Timeout 4000, discovery period 2000 and a third value of 2000, which each new poll reports
    // as its Interval().
    view.ApplySettings(4000, 2000, 2000);
    EXPECT_EQ(view.FTimeout, 4000);
    EXPECT_EQ(view.FDiscoveryTimeout, 2000);
    // Every poll stopped at once; the restart arrives through a posted event.
    for (int i = 0; i < RowCount(); ++i)
        EXPECT_EQ(view.Hosts().PollThread(view.Hosts().Model().Row(i)), nullptr);
    // The restart is posted: every row gets a fresh identifying poll with the new times,
    // while the rows keep their own stored times.
    ASSERT_TRUE(WaitFor([&] {
        for (int i = 0; i < RowCount(); ++i)
            if (!view.Hosts().PollThread(view.Hosts().Model().Row(i)))
                return false;
        return true;
    }));
    for (int i = 0; i < RowCount(); ++i) {
        THostRow* row = view.Hosts().Model().Row(i);
        EXPECT_EQ(view.Hosts().PollThread(row)->Timeout(), 4000);
        EXPECT_EQ(view.Hosts().PollThread(row)->Interval(), 2000);
        // The registry holds the new timeout, while the rows' stored times below keep the
        // fixture's values.
        EXPECT_EQ(view.Hosts().Polls().Find(row)->Timeout, 4000);
        EXPECT_EQ(row->Device.SnmpTimeout, kTimeout);
        EXPECT_EQ(row->Device.RefreshInterval, kRefresh);
    }
    // A 4000 timeout gives a wait of 4 seconds for one row.
    EXPECT_EQ(view.Hosts().PollWaitSeconds({view.Hosts().Model().Row(0)}), 4);
    ExpectRegistryMatchesRows();
    // The fresh polls identify the devices again: type 3 as WEB and type 5 as Bridge.
    ASSERT_TRUE(WaitFor([&] {
        return Row(Device(0).Address)->Device.ProductType == ptWEB &&
               Row(Device(1).Address)->Device.ProductType == ptBridge;
    }));
}

TEST_F(HostsViewTest, ACallbackForAnUnknownRowEndsTheProgramWithAnError) {
    StartFleet({"--fleet", "1:1"});
    TFormList& view = MakeView();
    TScriptedDialogServices& boxes = Boxes();
    // A device and host info that belong to no row of the view.
    TDeviceInfo stranger;
    THostInfo info{2, QStringLiteral("127.0.9.9"), &stranger};
    TMibArray mibs;
    bool settled = false;
    // Each callback for an unknown row counts one termination and shows one box, so two calls give
    // two of each.
    view.Hosts().RowPollDone(info, mibs, settled);
    view.Hosts().RowPollFailed(info, QStringLiteral("Time Out! No Response from Agent..."));
    EXPECT_EQ(m_services.Terminations, 2);
    ASSERT_EQ(boxes.Boxes.size(), 2u);
    EXPECT_EQ(boxes.Boxes[0].Text, QStringLiteral("Asynchronous UI Error"));
}

} // namespace

namespace {

TEST_F(HostsViewTest, TheFrameOpensOneHostsViewAndHandsItDiscoveryAnswers) {
    // Two devices of type 6.
    StartFleet({"--fleet", "6:2"});
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TFormMain::TOptions options = PrivateFrameOptions(dir);
    TFormMain frame(options);
    // The frame's network settings would replace ours; put the fleet's back.
    TSnmpOptions network = SnmpOptions();
    network.AgentPort = m_sim.Port();
    network.TrapPort = TestSupport::FreeUdpPort();
    network.DiscoveryTarget = QStringLiteral("127.255.255.255");
    SetSnmpOptions(network);
    // The factory is static on TFormMain and outlives this test, so it is cleared at the end.
    TFormMain::SetHostsViewFactory([](TFormMain& main) -> QWidget* {
        return new TFormList(main.Timeout(), main.DiscoveryTimeout(), main.RefreshInterval(),
                             &main.OrvManager(), main.Services());
    });
    frame.show();
    frame.acDeviceList->trigger();
    // qobject_cast gives null if the frame's view is not a TFormList.
    auto* view = qobject_cast<TFormList*>(frame.HostsView());
    ASSERT_NE(view, nullptr);
    // The Device List action stays disabled while its view is open.
    EXPECT_FALSE(frame.acDeviceList->isEnabled());
    EXPECT_EQ(view->windowTitle(), QStringLiteral("Hosts View"));

    view->acHostAutoDiscovery->trigger();
    ASSERT_TRUE(WaitFor(
        [&] { return view->Hosts().Model().Count() == 2 && !view->DiscoveryTimer()->isActive(); }));
    ASSERT_TRUE(WaitFor([&] {
        // The second row is identified as a type-6 device once its poll answers.
        return view->Hosts().Model().Row(1)->SubItems[siType] == QStringLiteral("LX4810");
    }));
    // Closing its MDI window closes the view (which stops its polls first).
    ASSERT_NE(view->parentWidget(), nullptr);
    EXPECT_TRUE(view->parentWidget()->close());
    ASSERT_TRUE(WaitFor([&] { return frame.HostsView() == nullptr; }));
    // The action is enabled again once the view has gone.
    EXPECT_TRUE(WaitFor([&] { return frame.acDeviceList->isEnabled(); }, 2000));
    TFormMain::SetHostsViewFactory({});
}

} // namespace

// SIGTERM while the host address dialog is open: the dialog ends as if cancelled and the
// frame closes after the handler that opened it has returned (closing at once would
// delete the view under its own handler).
TEST_F(HostsViewTest, TerminationSignalWhileADialogIsOpenClosesCleanly) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const TFormMain::TOptions options = PrivateFrameOptions(dir);
    auto frame = std::make_unique<TFormMain>(options);
    TFormMain::SetHostsViewFactory([](TFormMain& main) -> QWidget* {
        return new TFormList(main.Timeout(), main.DiscoveryTimeout(), main.RefreshInterval(),
                             nullptr, main.Services());
    });
    // Installs the termination-signal handling that closes the frame.
    TSignalCloser closer(frame.get());
    frame->show();
    frame->acDeviceList->trigger();
    auto* view = qobject_cast<TFormList*>(frame->HostsView());
    ASSERT_NE(view, nullptr);

    // The real modal dialog, its own event loop included.
    m_services.DialogScripts = {TScriptedDialogServices::RealExec};
    bool dialogShown = false;
    // After 300 ms the dialog is expected to be up; the check records whether a modal widget is
    // active before the signal is raised.
    QTimer::singleShot(300, [&] {
        dialogShown = QApplication::activeModalWidget() != nullptr;
        ::raise(SIGTERM);
    });
    view->acHostNew->trigger(); // returns once the signal has ended the dialog
    EXPECT_TRUE(dialogShown);
    EXPECT_TRUE(WaitFor([&] { return !frame->isVisible(); }, 5000));
    EXPECT_EQ(frame->HostsView(), nullptr);
    // The signal path counted no termination of the kind an unknown-row callback causes.
    EXPECT_EQ(m_services.Terminations, 0);
    // Cleared so the static factory does not carry over into later tests.
    TFormMain::SetHostsViewFactory({});
}
