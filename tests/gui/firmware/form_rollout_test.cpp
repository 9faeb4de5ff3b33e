// The Roll Out Firmware window offscreen against the device simulator: the hosts view's
// command (a selection of more than one type refused), the live table and its counts, the
// report beside the image, Pause and Resume, Retry failed, and closing while a rollout runs.

#include "../hosts/hosts_test_support.h"
#include "core/firmware/background_rollout.h"
#include "core/firmware/firmware_image.h"
#include "core/firmware/rollout_table_model.h"
#include "core/snmp/snmp_options.h"
#include "gui/firmware/form_rollout.h"
#include "gui/firmware/rollout_action.h"
#include "gui/hosts/form_list.h"
#include "support/devsim_process.h"
#include "support/free_port.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolBar>

using namespace HostsTest;
using TestSupport::DevsimProcess;

namespace {

// SetUp saves the global SNMP options and TearDown restores them, because StartFleet points them
// at the simulator's ports.
class RolloutForm : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        m_saved = SnmpOptions();
    }
    void TearDown() override {
        // The form is deleted before the view it was opened from; if the form has already deleted
        // itself, the QPointer is null and delete does nothing.
        delete m_form.data();
        m_view.reset();
        SetSnmpOptions(m_saved);
    }

    void StartFleet(const QString& fleet) {
        // Port 0 lets the simulator choose its TFTP port, which is read back below.
        ASSERT_TRUE(m_sim.Start({"--fleet", fleet, "--tftp-port", "0", "--reset-silence", "300"}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        options.AgentPort = m_sim.Port();
        options.TftpPort = m_sim.TftpPort();
        // Traps go to a free UDP port, and discovery targets the loopback broadcast address.
        options.TrapPort = TestSupport::FreeUdpPort();
        options.DiscoveryTarget = QStringLiteral("127.255.255.255");
        SetSnmpOptions(options);
    }

    // A view outside a frame with a row for every device, all answering.
    TFormList& MakeView() {
        m_view = std::make_unique<TFormList>(1000, 1500, 1000, nullptr, m_services);
        // With delete-on-close off, the unique_ptr stays the view's only owner.
        m_view->setAttribute(Qt::WA_DeleteOnClose, false);
        for (const auto& device : m_sim.Devices())
            m_view->AddHost(device.Address);
        // Each device must be online with its product type read (0 means not yet read) before rows
        // can be selected for a rollout.
        EXPECT_TRUE(WaitFor([this] {
            for (const auto& device : m_sim.Devices()) {
                THostRow* row = m_view->Hosts().Model().FindRow(device.Address);
                if (!row || row->Device.Status != hsOnline || row->Device.ProductType == 0)
                    return false;
            }
            return true;
        }));
        return *m_view;
    }

    // Host(i) is the i-th simulator device's address, in fleet order.
    QString Host(int i) const { return m_sim.Devices()[static_cast<size_t>(i)].Address; }
    void Select(const QList<int>& devices) {
        QList<THostRow*> rows;
        for (int i : devices)
            rows << m_view->Hosts().Model().FindRow(Host(i));
        m_view->SelectRows(rows);
    }

    QString Image() {
        // A 20000-byte filler payload for model 0x11 with version 3.0.0, which the After column
        // shows later; the report name is built from the file name.
        QByteArray payload(20000, 'p');
        const QString path = m_dir.filePath(QStringLiteral("AP_V300.DWN"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(BuildFirmwareImage(payload, 0x11, QStringLiteral("3.0.0"),
                                      TFirmwareHeaderKey::Default()));
        return path;
    }

    // The window for the selected rows, with short waits, the image chosen.
    TFormRollout& Open(const QList<int>& devices) {
        Select(devices);
        // OpenRollout can refuse, so the form pointer is checked before use.
        m_form = OpenRollout(*m_view, m_services, nullptr);
        EXPECT_TRUE(m_form);
        m_form->edtFilePath->setText(Image());
        // Short verify and retry waits keep each rollout brief.
        m_form->spnVerify->setValue(10);
        m_form->spnRetryInterval->setValue(1);
        return *m_form;
    }

    QString StateText(int row) const {
        return m_form->tvDevices->model()
            ->index(row, TRolloutTableModel::colState)
            .data()
            .toString();
    }
    // Before Start there is no task, so a form that has not started does not count as finished.
    bool Finished() const { return m_form->Task() && !m_form->Running(); }

    DevsimProcess m_sim;
    TSnmpOptions m_saved;
    TScriptedDialogServices m_services;
    std::unique_ptr<TFormList> m_view;
    QPointer<TFormRollout> m_form;
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(RolloutForm, TheHostsViewOffersItAndRefusesASelectionOfTwoTypes) {
    // Two devices of type 1 and one of type 5, so three rows of two types are available.
    StartFleet(QStringLiteral("1:2,5:1"));
    TFormList& view = MakeView();
    auto* action = view.findChild<QAction*>(QStringLiteral("acRolloutFirmware"));
    ASSERT_TRUE(action);
    EXPECT_EQ(action->text(), "Roll &Out Firmware...");
    EXPECT_TRUE(view.findChild<QToolBar*>(QStringLiteral("tbHosts"))->actions().contains(action));
    EXPECT_TRUE(view.ppmHost->actions().contains(action));
    bool inHostMenu = false;
    for (QMenu* menu : view.MergedMenus())
        inHostMenu = inHostMenu || menu->actions().contains(action);
    EXPECT_TRUE(inHostMenu);

    // A mixed selection still enables the action; the refusal comes on trigger, as one box listing
    // the hosts of each type, and no form opens.
    Select({0, 1, 2});
    EXPECT_TRUE(action->isEnabled());
    action->trigger();
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_TRUE(m_services.Boxes[0].Text.contains("LX310/320 (" + Host(0) + ", " + Host(1) + ")"))
        << m_services.Boxes[0].Text.toStdString();
    EXPECT_TRUE(m_services.Boxes[0].Text.contains("Bridge (" + Host(2) + ")"));
    EXPECT_TRUE(view.findChildren<TFormRollout*>().isEmpty());
    EXPECT_EQ(m_services.Boxes[0].Caption, "Roll Out Firmware");
    // An empty selection disables the action.
    Select({});
    EXPECT_FALSE(action->isEnabled());
}

TEST_F(RolloutForm, TheTableFollowsTheRolloutAndTheReportLiesBesideTheImage) {
    StartFleet(QStringLiteral("1:4"));
    MakeView();
    TFormRollout& form = Open({0, 1, 2, 3});
    EXPECT_EQ(form.tvDevices->model()->rowCount(), 4);
    // Nothing runs before Start: every row waits and Pause is disabled.
    EXPECT_EQ(StateText(0), "waiting");
    EXPECT_FALSE(form.btnPause->isEnabled());
    form.spnWave->setValue(2);
    form.btnStart->click();
    // Start returns while the rollout runs in the background; the wave size is locked meanwhile.
    EXPECT_TRUE(form.Running()); // the click came back at once
    EXPECT_FALSE(form.spnWave->isEnabled());
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 60000));
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(StateText(i).startsWith("verified")) << StateText(i).toStdString();
        EXPECT_EQ(form.tvDevices->model()->index(i, TRolloutTableModel::colAfter).data(), "3.0.0");
    }
    // The first device is the canary, marked in its state text.
    EXPECT_EQ(StateText(0), "verified (canary)");
    EXPECT_EQ(form.lblCounts->text(), "4 devices: 4 verified");
    EXPECT_TRUE(form.lblStatus->text().startsWith("Rollout complete: all 4 devices verified. "
                                                  "Report: AP_V300-rollout-"))
        << form.lblStatus->text().toStdString();
    // Exactly one report CSV is written next to the image.
    EXPECT_EQ(QDir(m_dir.path()).entryList({"AP_V300-rollout-*.csv"}).size(), 1);
    EXPECT_FALSE(form.btnRetry->isEnabled());
    EXPECT_FALSE(form.btnCancel->isEnabled());
}

TEST_F(RolloutForm, PauseHoldsTheWavesAndRetryFailedTriesTheOfflineDeviceAgain) {
    StartFleet(QStringLiteral("1:3"));
    MakeView();
    // With retries set to 0, the silenced third device ends offline instead of being retried.
    ASSERT_EQ(m_sim.Command("silent " + Host(2)), "ok");
    TFormRollout& form = Open({0, 1, 2});
    form.spnRetries->setValue(0);
    // A wave of one keeps device 1 out of the canary's wave, so pausing during the canary leaves
    // it waiting.
    form.spnWave->setValue(1);
    form.btnStart->click();
    ASSERT_TRUE(WaitFor(
        [&] {
            return StateText(0).startsWith("sending") || StateText(0).startsWith("restarting") ||
                   StateText(0).startsWith("canary");
        },
        20000));
    form.btnPause->click();
    EXPECT_TRUE(form.btnResume->isEnabled());
    // The pause takes effect asynchronously, so the "Paused" status is waited for.
    ASSERT_TRUE(WaitFor([&] { return form.lblStatus->text() == "Paused"; }, 20000))
        << form.lblStatus->text().toStdString();
    EXPECT_EQ(StateText(1), "waiting"); // held
    form.btnResume->click();
    ASSERT_TRUE(WaitFor([&] { return Finished(); }, 60000));
    EXPECT_TRUE(StateText(1).startsWith("verified"));
    EXPECT_TRUE(StateText(2).startsWith("offline")) << StateText(2).toStdString();
    EXPECT_EQ(form.lblCounts->text(), "3 devices: 2 verified, 1 offline");

    // Retry failed is enabled only because one device failed; with the device answering again,
    // only that row is retried and all three end verified.
    ASSERT_TRUE(form.btnRetry->isEnabled());
    ASSERT_EQ(m_sim.Command("normal " + Host(2)), "ok");
    form.btnRetry->click();
    ASSERT_TRUE(WaitFor([&] { return Finished() && StateText(2).startsWith("verified"); }, 60000))
        << StateText(2).toStdString();
    EXPECT_EQ(form.lblCounts->text(), "3 devices: 3 verified");
}

TEST_F(RolloutForm, ClosingWhileARolloutRunsAsksAndAYesCancelsThenCloses) {
    StartFleet(QStringLiteral("1:2"));
    MakeView();
    // The canary stays silent after its restart, so the rollout is still running when the form is
    // closed.
    ASSERT_EQ(m_sim.Command("restart " + Host(0) + " 20000"), "ok"); // the canary stays away
    TFormRollout& form = Open({0, 1});
    form.btnStart->click();
    ASSERT_TRUE(WaitFor([&] { return StateText(0).startsWith("restarting"); }, 20000));

    m_services.BoxAnswers.push_back(QMessageBox::No);
    // A "No" answer refuses the close and leaves the rollout running.
    EXPECT_FALSE(form.close());
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, TFormRollout::kCloseQuestion);
    EXPECT_TRUE(form.Running());

    m_services.BoxAnswers.push_back(QMessageBox::Yes);
    // A "Yes" answer cancels, but close still returns false; the form deletes itself once the
    // canary's wait ends, which nulls the QPointer.
    EXPECT_FALSE(form.close()); // it closes when the canary's wait has ended
    ASSERT_TRUE(WaitFor([&] { return m_form.isNull(); }, 20000));
    EXPECT_EQ(m_services.Boxes.size(), 2u);
    // The value read from the second device is empty, showing its upgrade never started.
    EXPECT_EQ(m_sim.Get(Host(1), "1.3.6.1.4.1.6923.1.1.5.0"), ""); // never started
}
