// One profile onto a fleet of simulated devices: the preview of each device (matching, one key
// different, a page it lacks, another type, silent), the apply of the changed pages with a
// device that refuses in the middle of the fleet, the IP page guard, the device's own name,
// and the events of a run.

#include "core/config/cfg_dialog_model.h"
#include "core/config/config_host.h"
#include "core/config/fleet_apply.h"
#include "core/config/fleet_apply_run.h"
#include "core/config/profile_file.h"
#include "core/events/event_engine.h"
#include "core/events/event_model.h"
#include "core/events/operation_events.h"
#include "core/snmp/oid_manager.h"
#include "support/devsim_process.h"
#include "support/event_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

using TestSupport::DevsimProcess;

namespace {

// OID of the SSID variable that the tests set, refuse and read back on the simulated devices.
const QString kSsid = QStringLiteral("1.3.6.1.4.1.6923.1.4.1.1.17.0");
// OID of the device's own name, read back to show that an apply leaves it untouched.
const QString kName = QStringLiteral("1.3.6.1.4.1.6923.1.1.6.0");

// Returns the process's one application object, creating it on the first call; argc and argv are
// static because the application object keeps referring to them for its whole life.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "fleet_apply_test";
    static char* argv[] = {name, nullptr};
    // An application that already exists is reused, so a second one is never built.
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

// Devices: 0..3 access points with every feature, 4 an access point without features (no MAC
// access page), 5 a Bridge.
class FleetApply : public ::testing::Test {
protected:
    // Runs once for the suite, before SetUp makes any manager.
    static void SetUpTestSuite() { TOidManager::InitPseudoTypes(); }

    void SetUp() override {
        App();
        // Starts a fresh simulator for each test, so a silent, refuse or set command from one test
        // never reaches the next; a failed start stops the test with the simulator's error text.
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:4,1:1:0,5:1")}))
            << m_sim.ErrorText().toStdString();
        m_manager = NewManager();
    }

    // Each call opens a separate manager on the simulator's port, with the same community for
    // reading and writing, so every worker of a parallel run can have a session of its own.
    std::unique_ptr<TOidManager> NewManager() const {
        auto manager = std::make_unique<TOidManager>();
        manager->AgentPort = m_sim.Port();
        manager->ReadCommunity = "public";
        manager->WriteCommunity = "public";
        manager->Open();
        manager->SetTimeout(1000);
        return manager;
    }
    // The factory captures this, so the fixture, and with it the simulator, must outlive any run
    // that calls it.
    TOidManagerFactory Managers() const {
        return [this] { return NewManager(); };
    }
    // The index is a position in the simulator's device list, 0 to 5 as the comment on the class
    // lists them.
    QString Address(int device) const { return m_sim.Devices()[device].Address; }
    QStringList Addresses(std::initializer_list<int> devices) const {
        QStringList list;
        for (int device : devices)
            list.append(Address(device));
        return list;
    }
    // What device 0's pages hold, as its configuration file.
    TProfileFile Profile() {
        // Identifies device 0, builds the dialog for its product type and exports every page
        // through the plain loader, so the profile holds exactly what device 0 stores now.
        const TDeviceInfo host = IdentifyHost(*m_manager, Address(0));
        TCfgDialogModel pages(*CfgDialogFor(host.ProductType), host, m_manager.get());
        TProfileFile file;
        pages.ExportPages(file, pages.PlainLoader());
        return file;
    }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or(QStringLiteral("<none>"));
    }

    DevsimProcess m_sim;
    std::unique_ptr<TOidManager> m_manager;
};

} // namespace

TEST_F(FleetApply, ThePreviewTellsEachDeviceWhatItWouldGetAndWritesNothing) {
    TProfileFile profile = Profile();
    TFleetApplyOptions options;
    // Only these two pages are compared, so the IP page and every other page stay out of the
    // preview.
    options.Pages = {QStringLiteral("Wireless"), QStringLiteral("Mac Acces Control")};
    // The simulator's devices differ in their channel and MAC list: device 0's pages onto
    // devices 1 and 2 first.
    for (const TFleetDeviceResult& result :
         RunFleetApply(Addresses({1, 2}), profile, options, true, Managers()))
        ASSERT_EQ(result.State, TFleetDeviceState::Written) << result.Text.toStdString();
    // After the apply, devices 1 and 2 match device 0. Changing device 2's SSID makes it the one
    // device that differs, and silencing device 3 makes it answer nothing.
    ASSERT_EQ(m_sim.Command("set " + Address(2) + " " + kSsid + " s other-net"), "ok");
    ASSERT_EQ(m_sim.Command("silent " + Address(3)), "ok");
    // The argument false asks for a preview: each result says what would change, and nothing is
    // sent.
    const QList<TFleetDeviceResult> results =
        RunFleetApply(Addresses({0, 1, 2, 3, 4, 5}), profile, options, false, Managers());
    ASSERT_EQ(results.size(), 6);

    // Each case is the expected outcome for the device at the same position in the address list.
    // An empty text is contained in any Text, so an empty text checks nothing.
    struct Case {
        TFleetDeviceState state;
        QStringList lines;
        QString text; // a part of Text
    };
    // A change line gives section and key, then the device's value, then the profile's value:
    // "other-net -> " followed by device 0's SSID.
    const QString ssidLine = QStringLiteral("Wireless/SSID: other-net -> ") +
                             profile.ReadString("Wireless", "SSID", QString());
    const Case cases[] = {
        {TFleetDeviceState::Matching, {}, {}},
        // Its own name differs from device 0's: a key of its own, left out.
        {TFleetDeviceState::Matching, {}, {}},
        {TFleetDeviceState::Differs, {ssidLine}, {}},
        {TFleetDeviceState::Silent, {}, "no answer"},
        {TFleetDeviceState::MissingPage, {}, "Mac Acces Control"},
        {TFleetDeviceState::WrongType, {}, "Wireless"},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The states are compared by name, so a failure prints words instead of numbers.
        EXPECT_EQ(FleetDeviceStateName(results[i].State), FleetDeviceStateName(cases[i].state))
            << results[i].Text.toStdString();
        EXPECT_EQ(results[i].ChangeLines(), cases[i].lines);
        EXPECT_TRUE(results[i].Text.contains(cases[i].text)) << results[i].Text.toStdString();
        // A preview lists no written pages, whatever the state.
        EXPECT_TRUE(results[i].WrittenPages.isEmpty());
    }
    // Only the Wireless page differs on device 2, so only it would be written. Ok is false for a
    // device that differs and true for one that matches.
    EXPECT_EQ(results[2].ChangedPages, QStringList{"Wireless"});
    EXPECT_FALSE(results[2].Ok());
    EXPECT_TRUE(results[0].Ok());
    // Device 2 still holds the value set above, which shows that the preview wrote nothing.
    EXPECT_EQ(Stored(2, kSsid), "other-net");
}

TEST_F(FleetApply, TheDevicesOwnNameIsAppliedOnlyWhenAskedAndSecretsAreNotShown) {
    TProfileFile profile = Profile();
    TFleetApplyOptions options;
    options.Pages = {QStringLiteral("Wireless")};
    // Name is a key that belongs to the device, so a changed name in the profile alone does not
    // count as a difference.
    profile.WriteString("Wireless", "Name", "renamed");
    TFleetDeviceResult result =
        ApplyProfileToDevice(*m_manager, Address(0), profile, options, false);
    EXPECT_EQ(result.State, TFleetDeviceState::Matching)
        << result.ChangeLines().join(", ").toStdString();
    options.DeviceKeys = true;
    // With DeviceKeys the name is compared too, and the change line shows the simulator's name for
    // device 0 becoming "renamed".
    result = ApplyProfileToDevice(*m_manager, Address(0), profile, options, false);
    EXPECT_EQ(
        result.ChangeLines(),
        QStringList{QStringLiteral("Wireless/Name: %1 -> renamed").arg(m_sim.Devices()[0].Name)});

    // A WEP key that differs is named, its bytes never shown.
    options = {};
    // The options are reset first, so DeviceKeys set above does not carry over.
    options.Pages = {QStringLiteral("Encryption")};
    // The device never tells its keys ("**"): a key in the file is always a change.
    const QString section = QStringLiteral("WEP");
    // Key 0 to Key 4 get one byte each. "9A" is checked below to prove that no change line shows a
    // byte.
    const QString changed[] = {"12", "34", "56", "78", "9A"};
    for (int i = 0; i < 5; ++i) {
        // Guards the premise: each key written must be one that the comparison treats as secret.
        ASSERT_TRUE(IsSecretConfigKey(section, QStringLiteral("Key %1").arg(i)));
        profile.WriteString(section, QStringLiteral("Key %1").arg(i), changed[i]);
    }
    result = ApplyProfileToDevice(*m_manager, Address(0), profile, options, false);
    ASSERT_EQ(result.State, TFleetDeviceState::Differs) << result.Text.toStdString();
    ASSERT_FALSE(result.ChangeLines().isEmpty());
    // The change line of a secret carries only the marker, never the value.
    for (const QString& line : result.ChangeLines()) {
        EXPECT_TRUE(line.endsWith("(secret changed)")) << line.toStdString();
        EXPECT_FALSE(line.contains("9A"));
    }
}

TEST_F(FleetApply, AFailureInTheMiddleOfTheFleetLeavesTheOthersWrittenAndSaysWhere) {
    TProfileFile profile = Profile();
    // Changing the SSID makes every reachable device differ from the profile, so each one gets
    // written.
    profile.WriteString("Wireless", "SSID", "fleet-net");
    // Device 2 now refuses a set of the SSID variable, which makes its Wireless page fail in the
    // middle of the fleet.
    ASSERT_EQ(m_sim.Command("refuse " + Address(2) + " " + kSsid), "ok");
    TFleetApplyOptions options;
    options.Pages = {QStringLiteral("Wireless")};
    // Two devices are worked on at once. The order list only counts the callbacks, since the
    // finishing order may vary.
    options.Jobs = 2;
    QList<int> order;
    const QList<TFleetDeviceResult> results =
        RunFleetApply(Addresses({0, 1, 2, 3}), profile, options, true, Managers(),
                      [&order](int index, const TFleetDeviceResult&) { order.append(index); });
    EXPECT_EQ(order.size(), 4);
    for (int i : {0, 1, 3}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].State, TFleetDeviceState::Written) << results[i].Text.toStdString();
        EXPECT_EQ(results[i].WrittenPages, QStringList{"Wireless"});
        // Checked on the simulator itself, so the write truly reached the device and not just the
        // result.
        EXPECT_EQ(Stored(i, kSsid), "fleet-net");
        // The device kept its own name.
        EXPECT_EQ(Stored(i, kName), m_sim.Devices()[i].Name);
    }
    // The refusal fails device 2 alone. Its result names the failing page, records no page as
    // written, and its SSID stays its own.
    EXPECT_EQ(results[2].State, TFleetDeviceState::Failed);
    EXPECT_TRUE(results[2].Text.contains("Wireless failed")) << results[2].Text.toStdString();
    EXPECT_TRUE(results[2].WrittenPages.isEmpty());
    EXPECT_NE(Stored(2, kSsid), "fleet-net");

    // Once written, the same profile finds them matching; the refusing one still differs.
    const QList<TFleetDeviceResult> again =
        RunFleetApply(Addresses({0, 1, 2, 3}), profile, options, false, Managers());
    EXPECT_EQ(again[0].State, TFleetDeviceState::Matching);
    EXPECT_EQ(again[3].State, TFleetDeviceState::Matching);
    EXPECT_EQ(again[2].State, TFleetDeviceState::Differs);
}

TEST_F(FleetApply, TheIpPageGoesToOneDeviceAtMostAndNeverByDefault) {
    TProfileFile profile = Profile();
    // The profile now differs on the IP page.
    profile.WriteString("IP", "IP Address", "127.0.1.99");
    TFleetApplyOptions options;
    options.Pages = {QStringLiteral("IP"), QStringLiteral("Wireless")};
    int sent = 0;
    // With IP among the pages and two addresses, the run throws before it reaches any device, so
    // the callback never fires.
    EXPECT_THROW(RunFleetApply(Addresses({0, 1}), profile, options, true, Managers(),
                               [&sent](int, const TFleetDeviceResult&) { ++sent; }),
                 EError);
    EXPECT_EQ(sent, 0);
    // For a single device the same options pass the check.
    EXPECT_NO_THROW(CheckFleetApply(profile, options, 1));

    // Without --pages the IP page is not among the pages, whatever the file holds.
    options.Pages.clear();
    const TFleetDeviceResult result =
        ApplyProfileToDevice(*m_manager, Address(0), profile, options, false);
    // The file holds a changed IP address, yet no change of that section appears and the device
    // matches.
    for (const TConfigDifference& change : result.Changes)
        EXPECT_NE(change.Section, "IP");
    EXPECT_EQ(result.State, TFleetDeviceState::Matching)
        << result.ChangeLines().join(", ").toStdString();

    // A page name that no page has is refused by the check.
    options.Pages = {QStringLiteral("Nowhere")};
    EXPECT_THROW(CheckFleetApply(profile, options, 1), EError);
    TProfileFile bridgeless;
    // A header naming a device type that does not exist is refused, even with default options.
    bridgeless.WriteString("Header", "Device", "Toaster");
    EXPECT_THROW(CheckFleetApply(bridgeless, {}, 1), EError);
}

TEST_F(FleetApply, TheRunObjectMutesItsDevicesAndRecordsAnEventPerDevice) {
    TEventModel model;
    TEventEngine engine(model);
    // The operation events record through the engine into the model; the run is given them below.
    TOperationEvents operations(engine);
    TProfileFile profile = Profile();
    profile.WriteString("Wireless", "SSID", "run-net");
    ASSERT_EQ(m_sim.Command("refuse " + Address(1) + " " + kSsid), "ok");

    // Collects every event the engine opens during the run; they are checked after the run has
    // finished.
    std::vector<TEventRecord> opened;
    QObject::connect(&engine, &TEventEngine::EventOpened,
                     [&opened](const TEventRecord& record) { opened.push_back(record); });
    // Unlike RunFleetApply, the run object works in the background and reports through callbacks,
    // so an event loop must spin until OnFinished quits it.
    TFleetApplyRun run(Managers());
    run.SetOperationEvents(&operations);
    QEventLoop loop;
    int delivered = 0;
    // Each device callback checks that device 0 is muted while the run is busy; after the run, the
    // mute is checked to be lifted.
    run.OnDeviceDone = [&](int, const TFleetDeviceResult&) {
        ++delivered;
        EXPECT_TRUE(engine.Mutes().IsMuted(Address(0), engine.Now()));
    };
    run.OnFinished = [&loop] { loop.quit(); };
    TFleetApplyOptions options;
    options.Pages = {QStringLiteral("Wireless")};
    options.Jobs = 3;
    ASSERT_TRUE(run.Start(Addresses({0, 1, 2}), profile, options, true));
    EXPECT_TRUE(run.Busy());
    // Ends the loop after a minute if OnFinished never comes, so a hung run fails the checks below
    // instead of blocking.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_FALSE(run.Busy());
    EXPECT_EQ(delivered, 3);
    EXPECT_FALSE(engine.Mutes().IsMuted(Address(0), engine.Now()));

    int stored = 0;
    int failed = 0;
    // Devices 0 and 2 are written and each opens a stored event naming the page. Device 1 refuses
    // and opens the one failed event, which carries its address.
    for (const TEventRecord& record : opened) {
        if (record.Kind == TEventKind::ConfigStored) {
            ++stored;
            EXPECT_EQ(record.Text, "Configuration stored: Wireless");
        }
        if (record.Kind == TEventKind::ConfigFailed) {
            ++failed;
            EXPECT_EQ(record.Host, Address(1));
        }
    }
    EXPECT_EQ(stored, 2);
    EXPECT_EQ(failed, 1);
}

TEST_F(FleetApply, AManagerThatCannotOpenFailsItsDevicesNotTheRun) {
    // A factory that always throws, standing in for a manager that cannot open.
    const TOidManagerFactory broken = []() -> std::unique_ptr<TOidManager> {
        throw EError(QStringLiteral("no socket"));
    };
    TFleetApplyOptions options;
    options.Jobs = 2;
    // No pages are given, so the default pages are used. The exception does not escape the run; it
    // becomes each device's result.
    const QList<TFleetDeviceResult> results =
        RunFleetApply(Addresses({0, 1, 2}), Profile(), options, false, broken);
    ASSERT_EQ(results.size(), 3);
    for (const TFleetDeviceResult& result : results) {
        EXPECT_EQ(result.State, TFleetDeviceState::Failed);
        // The text of each failure is the exception's message, unchanged.
        EXPECT_EQ(result.Text, "no socket");
    }
}
