// The fleet configuration windows against the device simulator: Apply Configuration's preview
// and apply (the IP page not offered for many devices, nothing written before the operator
// confirms), a device's history (changes per backup, the diff with secrets masked, restore onto
// the same and onto another device), and the frame's part: the hosts view's commands, the
// Preferences page "Backups", the status-bar text of a run.

#include "core/config/backup_history.h"
#include "core/config/cfg_dialog_model.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/events/event_station.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/form_preferences.h"
#include "gui/app/main_settings.h"
#include "gui/config/fleet/form_config_history.h"
#include "gui/config/fleet/form_fleet_apply.h"
#include "gui/config/fleet/frame_backups.h"
#include "gui/config/fleet/pref_backups_page.h"
#include "gui/hosts/form_list.h"
#include "support/devsim_process.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using TestSupport::DevsimProcess;
using VantorelTest::WaitFor;

namespace {

// Variable that Stored reads to check whether the SSID reached a device.
const QString kSsid = QStringLiteral("1.3.6.1.4.1.6923.1.4.1.1.17.0");

// Each call of the returned factory creates and opens a new TOidManager, so each job a window
// starts gets its own manager.
TOidManagerFactory Managers() {
    return [] {
        auto manager = std::make_unique<TOidManager>();
        manager->Open();
        return manager;
    };
}

// Devices: 0..2 access points, 3 a Bridge.
class FleetWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // The pseudo types are set up before any manager is opened.
        TOidManager::InitPseudoTypes();
        // The global SNMP options are saved so that TearDown can restore them after the port is
        // redirected to the simulator.
        m_saved = SnmpOptions();
        ASSERT_TRUE(m_sim.Start({QStringLiteral("--fleet"), QStringLiteral("1:3,5:1")}))
            << m_sim.ErrorText().toStdString();
        TSnmpOptions options = m_saved;
        // Every manager opened later talks to the simulator's port.
        options.AgentPort = m_sim.Port();
        SetSnmpOptions(options);
        ASSERT_TRUE(m_dir.isValid());
        m_station = std::make_unique<TEventStation>(TEventRules{}, TEventStation::TOptions{});
    }
    void TearDown() override {
        // Destroys the station before restoring the saved options, the reverse of SetUp's order.
        m_station.reset();
        SetSnmpOptions(m_saved);
    }
    QString Address(int i) const { return m_sim.Devices()[i].Address; }
    // Device `i`'s pages as a file.
    TProfileFile Export(int i) {
        // Uses its own manager. It identifies the device, builds the dialog model for that product
        // type, and exports every page with the plain loader.
        TOidManager manager;
        manager.Open();
        const TDeviceInfo host = IdentifyHost(manager, Address(i));
        TCfgDialogModel pages(*CfgDialogFor(host.ProductType), host, &manager);
        TProfileFile file;
        pages.ExportPages(file, pages.PlainLoader());
        return file;
    }
    QString Stored(int device, const QString& oid) {
        return m_sim.Get(Address(device), oid).value_or("<none>");
    }
    // Each entry is the page text plus "+" when ticked or "-" when not, for example "Wireless+" or
    // "IP-", so one string checks both presence and tick.
    static QStringList Pages(const TFormFleetApply& window) {
        QStringList pages;
        for (int i = 0; i < window.lstPages->count(); ++i)
            pages << window.lstPages->item(i)->text() +
                         (window.lstPages->item(i)->checkState() == Qt::Checked ? "+" : "-");
        return pages;
    }

    DevsimProcess m_sim;
    TSnmpOptions m_saved;
    QTemporaryDir m_dir;
    TScriptedDialogServices m_services;
    std::unique_ptr<TEventStation> m_station;
};

} // namespace

TEST_F(FleetWindows, ThePreviewComesFirstAndTheApplyWritesOnlyAfterYes) {
    TProfileFile profile = Export(0);
    profile.WriteString("Wireless", "SSID", "fleet-net");
    profile.Save(m_dir.filePath("ap.cfg"));
    // Three targets, the last of them the Bridge. The Bridge is expected to show "wrong type" and
    // to be left out of the write.
    TFormFleetApply window({{Address(1), "AP-0002"}, {Address(2), ""}, {Address(3), ""}},
                           m_services, Managers(), &m_station->Operations());
    ASSERT_TRUE(window.SetFile(m_dir.filePath("ap.cfg")));
    // Many devices: no IP page; every other page of the file ticked.
    EXPECT_FALSE(Pages(window).join(' ').contains("IP"));
    EXPECT_TRUE(Pages(window).contains("Wireless+"));
    EXPECT_FALSE(window.btnApply->isEnabled());
    // Leaves only Wireless chosen, so the written-pages column later reads "Wireless".
    window.ChoosePages({"Wireless"});

    window.btnPreview->click();
    EXPECT_TRUE(window.Busy());
    EXPECT_FALSE(window.btnClose->isEnabled());
    // The window is busy, so reject must not close it.
    window.reject(); // refused while it reads
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 30000));
    QTreeWidgetItem* ap = window.tvDevices->topLevelItem(0);
    EXPECT_TRUE(ap->text(1).endsWith("changes")) << ap->text(1).toStdString();
    bool ssidLine = false;
    for (int i = 0; i < ap->childCount(); ++i)
        ssidLine = ssidLine || ap->child(i)->text(0).startsWith("Wireless/SSID: ");
    EXPECT_TRUE(ssidLine);
    EXPECT_EQ(window.tvDevices->topLevelItem(2)->text(1), "wrong type");
    // The preview reads only; the SSID must still differ.
    EXPECT_NE(Stored(1, kSsid), "fleet-net"); // nothing written by the preview
    ASSERT_TRUE(window.btnApply->isEnabled());

    // Answering No ends the click at once, with exactly one question. The count in it is 2: three
    // targets minus the Bridge.
    m_services.BoxAnswers = {QMessageBox::No};
    window.btnApply->click();
    EXPECT_FALSE(window.Busy());
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, "Write the changed pages to 2 devices?");

    m_services.BoxAnswers = {QMessageBox::Yes};
    window.btnApply->click();
    ASSERT_TRUE(WaitFor([&] { return !window.Busy(); }, 30000));
    EXPECT_EQ(window.tvDevices->topLevelItem(0)->text(1), "written");
    EXPECT_EQ(window.tvDevices->topLevelItem(0)->text(2), "Wireless");
    EXPECT_EQ(Stored(1, kSsid), "fleet-net");
    EXPECT_EQ(Stored(2, kSsid), "fleet-net");
    EXPECT_TRUE(window.lblStatus->text().startsWith("2 written"))
        << window.lblStatus->text().toStdString();

    // One device: the IP page is offered, not ticked.
    TFormFleetApply one({{Address(1), ""}}, m_services, Managers(), nullptr);
    ASSERT_TRUE(one.SetFile(m_dir.filePath("ap.cfg")));
    EXPECT_TRUE(Pages(one).contains("IP-"));
}

TEST_F(FleetWindows, TheHistoryShowsWhatChangedAndRestoresOntoTheSameOrAnotherDevice) {
    // Holds the backups in the temporary folder. The window below reads the same folder.
    TBackupHistory history(m_dir.path());
    TOidManager manager;
    manager.Open();
    const TDeviceInfo host = IdentifyHost(manager, Address(0));
    TProfileFile file = Export(0);
    const QString original = file.ReadString("Wireless", "SSID", "");
    history.Store(host, file, QDateTime(QDate(2026, 12, 15), QTime(2, 0), Qt::UTC));
    file.WriteString("Wireless", "SSID", "changed-net");
    file.WriteString("SNMP Access Ctrls", "IP 1", "127.0.0.2\tsecret-community\tRead Only");
    history.Store(host, file, QDateTime(QDate(2026, 12, 16), QTime(2, 0), Qt::UTC));
    // The third store matches the second, so the history keeps only two backups and the tree shows
    // two rows.
    history.Store(host, file, QDateTime(QDate(2026, 12, 17), QTime(2, 0), Qt::UTC)); // identical

    TFormConfigHistory window(Address(0), host.DeviceName, m_dir.path(), m_services, Managers(),
                              &m_station->Operations());
    ASSERT_EQ(window.tvBackups->topLevelItemCount(), 2);
    const QString changes = window.tvBackups->topLevelItem(0)->text(2); // newest first
    EXPECT_TRUE(changes.contains("Wireless/SSID")) << changes.toStdString();
    EXPECT_EQ(window.tvBackups->topLevelItem(1)->text(2), "(first)");

    // Compares the newest backup with the first. Values under "SNMP Access Ctrls" must show
    // "(secret)" instead of the community.
    window.ShowDiff(0, 1);
    bool masked = false;
    for (int row = 0; row < window.tblDiff->rowCount(); ++row) {
        EXPECT_FALSE(window.tblDiff->item(row, 2)->text().contains("secret-community"));
        if (window.tblDiff->item(row, 0)->text().startsWith("SNMP Access Ctrls/"))
            masked = window.tblDiff->item(row, 2)->text() == "(secret)";
    }
    EXPECT_TRUE(masked);

    // Restore the first backup onto the same device: preview, then apply.
    ASSERT_EQ(m_sim.Command("set " + Address(0) + " " + kSsid + " s drifted"), "ok");
    // Runs inside the restore dialog. It expects the IP page unticked, because the restore has one
    // target. It then previews, confirms with Yes, applies, and returns Accepted.
    const auto restore = [this](QDialog& dialog) {
        auto& apply = static_cast<TFormFleetApply&>(dialog);
        EXPECT_TRUE(Pages(apply).contains("IP-"));
        apply.Preview();
        EXPECT_TRUE(WaitFor([&] { return !apply.Busy(); }, 30000));
        m_services.BoxAnswers = {QMessageBox::Yes};
        apply.Apply();
        EXPECT_TRUE(WaitFor([&] { return !apply.Busy(); }, 30000));
        return static_cast<int>(QDialog::Accepted);
    };
    m_services.DialogScripts = {restore};
    window.Restore(0);
    EXPECT_EQ(Stored(0, kSsid), original);

    // Onto another access point (a replacement unit); a Bridge cannot take it.
    m_services.DialogScripts = {restore};
    // Restores the second backup onto another access point. That device must take the SSID but
    // keep its own name.
    window.Restore(1, Address(2));
    EXPECT_EQ(Stored(2, kSsid), "changed-net");
    EXPECT_EQ(Stored(2, "1.3.6.1.4.1.6923.1.1.6.0"), m_sim.Devices()[2].Name); // its own name
    // Onto the Bridge: the preview marks it "wrong type" and leaves Apply disabled, so the script
    // rejects.
    m_services.DialogScripts = {[this](QDialog& dialog) {
        auto& apply = static_cast<TFormFleetApply&>(dialog);
        apply.Preview();
        EXPECT_TRUE(WaitFor([&] { return !apply.Busy(); }, 30000));
        EXPECT_EQ(apply.tvDevices->topLevelItem(0)->text(1), "wrong type");
        EXPECT_FALSE(apply.btnApply->isEnabled());
        return static_cast<int>(QDialog::Rejected);
    }};
    window.Restore(1, Address(3));
}

TEST_F(FleetWindows, TheFrameGivesTheHostsViewItsCommandsAndKeepsTheBackupSettings) {
    auto settings =
        std::make_shared<QSettings>(m_dir.filePath("station.ini"), QSettings::IniFormat);
    QMainWindow frame;
    TFrameBackups backups(frame, settings, m_services, *m_station);
    TFormList view(1000, 1500, 500, nullptr, m_services);
    view.AddHost(Address(0));
    view.AddHost(Address(3));
    // Attaching adds the fleet commands to the view, and they are found by object name.
    backups.AttachChild(&view);
    for (const char* name : {"acFleetApply", "acConfigHistory", "acBackupMark"})
        EXPECT_TRUE(view.findChild<QAction*>(QString::fromLatin1(name))) << name;
    // Without marking, BackupHosts returns every host in the view, in order. After SetMarked, the
    // marked-only call returns just Address(3).
    EXPECT_EQ(backups.BackupHosts(false), QStringList({Address(0), Address(3)}));
    backups.SetMarked({Address(3)}, true);
    EXPECT_EQ(backups.BackupHosts(true), QStringList{Address(3)});

    TFormPreferences dialog(TMainSettings{}, m_services);
    TPrefBackupsPage* page = backups.AddPreferencesPage(dialog);
    page->edtFolder->setText(m_dir.filePath("backups"));
    // Index 2 is the interval that the reload below expects to read as Daily.
    page->cbxInterval->setCurrentIndex(2);
    page->rbMarkedRows->setChecked(true);
    // A non-empty result from Check is a refusal: 0 is refused, 5 is accepted.
    page->medtKeep->setText("0");
    EXPECT_FALSE(page->Check().isEmpty());
    page->medtKeep->setText("5");
    EXPECT_TRUE(page->Check().isEmpty());
    // Writes the page into the shared settings file, which a fresh TBackupSettings then reloads.
    backups.ApplyPreferencesPage(*page);
    TBackupSettings saved;
    saved.Load(*settings);
    EXPECT_EQ(saved.Interval, TBackupSettings::TInterval::Daily);
    EXPECT_EQ(saved.Keep, 5);
    EXPECT_EQ(saved.Marked, QStringList{Address(3)});
    EXPECT_TRUE(saved.MarkedOnly);

    // A run now: the status bar says so.
    ASSERT_TRUE(backups.Scheduler().RunNow());
    ASSERT_TRUE(WaitFor([&] { return !backups.Scheduler().Busy(); }, 30000));
    EXPECT_TRUE(backups.StatusLabel()->text().endsWith(": 1 device, 0 failed"))
        << backups.StatusLabel()->text().toStdString();
    saved.Load(*settings);
    EXPECT_TRUE(saved.LastRun.isValid());
    EXPECT_EQ(TBackupHistory(m_dir.filePath("backups")).Backups(Address(3)).size(), 1);
}
