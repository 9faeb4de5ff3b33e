/*
 * Ties the scheduled configuration backups and the hosts view's fleet commands to the frame
 * window. The constructor builds a TBackupScheduler from the stored settings, gives it a callback
 * that lists the hosts view's addresses, and shows its status text in a permanent status-bar label
 * that is saved and refreshed after each run. AttachChild remembers the hosts view through a
 * QPointer and adds three actions to its host menus. The apply and history actions open modal
 * windows whose request managers use the view's time-out. Marking changes go straight into the
 * scheduler's settings and are saved at once.
 */
#include "gui/config/fleet/frame_backups.h"

#include "core/events/event_station.h"
#include "core/hosts/host_list.h"
#include "core/snmp/oid_manager.h"
#include "gui/app/dialog_services.h"
#include "gui/app/form_preferences.h"
#include "gui/config/fleet/form_config_history.h"
#include "gui/config/fleet/form_fleet_apply.h"
#include "gui/config/fleet/pref_backups_page.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>

namespace {

// Each manager the factory makes is opened first. A time-out of zero or less leaves the manager's
// own time-out in place, which is what the scheduler's factory (built with 0) and Managers()
// without a hosts view get.
TOidManagerFactory ManagersWithTimeout(int timeoutMs) {
    return [timeoutMs] {
        auto manager = std::make_unique<TOidManager>();
        manager->Open();
        if (timeoutMs > 0)
            manager->SetTimeout(timeoutMs);
        return manager;
    };
}

} // namespace

TFrameBackups::TFrameBackups(QMainWindow& frame, std::shared_ptr<QSettings> settings,
                             TDialogServices& services, TEventStation& events)
    : QObject(&frame), m_frame(frame), m_settings(std::move(settings)), m_services(services),
      m_events(events) {
    // The scheduler's managers never take the hosts view's time-out: no view is attached yet when
    // this runs, so 0 is passed.
    m_scheduler = std::make_unique<TBackupScheduler>(ManagersWithTimeout(0));
    TBackupSettings backups;
    // Without a settings store the defaults of TBackupSettings are used, and Save does nothing.
    if (m_settings)
        backups.Load(*m_settings);
    m_scheduler->SetSettings(backups);
    m_scheduler->SetEventEngine(&m_events.Engine());
    // The scheduler asks for its hosts on each run, so rows added or removed since construction
    // are seen; with no hosts view the list is empty.
    m_scheduler->SetHosts([this](bool markedOnly) { return BackupHosts(markedOnly); });
    m_scheduler->OnRunFinished = [this](const TBackupRunSummary&) {
        Save(); // the last run's time
        ShowStatus();
    };
    // The label is parented to the frame and stays on the status bar; ShowStatus hides it while
    // the scheduler has no text.
    m_status = new QLabel(&frame);
    m_status->setObjectName(QStringLiteral("lblBackupStatus"));
    frame.statusBar()->addPermanentWidget(m_status);
    ShowStatus();
}

TFrameBackups::~TFrameBackups() = default;

TOidManagerFactory TFrameBackups::Managers() const {
    return ManagersWithTimeout(HostsView() ? HostsView()->FTimeout : 0);
}

void TFrameBackups::ShowStatus() {
    const QString text = m_scheduler->StatusText();
    m_status->setText(text);
    m_status->setVisible(!text.isEmpty());
}

void TFrameBackups::Save() {
    if (!m_settings)
        return;
    // sync() writes to storage now instead of leaving it to QSettings to flush later.
    m_scheduler->Settings().Save(*m_settings);
    m_settings->sync();
}

// Rows are read in model order; an address that appears in two rows is listed twice.
QStringList TFrameBackups::BackupHosts(bool markedOnly) const {
    QStringList hosts;
    if (!HostsView())
        return hosts;
    const THostRowsModel& rows = HostsView()->Hosts().Model();
    for (int i = 0; i < rows.rowCount(); ++i) {
        const QString address = rows.Row(i)->Device.Address;
        if (!markedOnly || Marked(address))
            hosts.append(address);
    }
    return hosts;
}

bool TFrameBackups::Marked(const QString& host) const {
    return m_scheduler->Settings().Marked.contains(host);
}

void TFrameBackups::SetMarked(const QStringList& hosts, bool marked) {
    // The change is made on a copy, so the scheduler takes it in one SetSettings. Removing before
    // appending keeps each host in the list at most once: marking a host that is already marked
    // moves it to the end, and unmarking one that is not marked does nothing.
    TBackupSettings settings = m_scheduler->Settings();
    for (const QString& host : hosts) {
        settings.Marked.removeAll(host);
        if (marked)
            settings.Marked.append(host);
    }
    m_scheduler->SetSettings(settings);
    Save();
}

TPrefBackupsPage* TFrameBackups::AddPreferencesPage(TFormPreferences& dialog) {
    auto* page = new TPrefBackupsPage(m_scheduler->Settings());
    dialog.AddPage(QStringLiteral("Backups"), page, [page] { return page->Check(); });
    return page;
}

void TFrameBackups::ApplyPreferencesPage(const TPrefBackupsPage& page) {
    // The page has no control for LastRun or Marked, and both may have changed since the page
    // copied the settings, so they are taken from the scheduler's current settings.
    TBackupSettings settings = page.Settings();
    settings.LastRun = m_scheduler->Settings().LastRun;
    settings.Marked = m_scheduler->Settings().Marked;
    m_scheduler->SetSettings(settings);
    Save();
}

void TFrameBackups::AttachChild(QWidget* child) {
    // Only a TFormList is taken. A second attach of the same living view is ignored so its actions
    // are not added twice; a different view replaces the remembered one.
    auto* view = dynamic_cast<TFormList*>(child);
    if (!view || view == HostsView())
        return;
    m_view = view;
    // The QPointer becomes null when the view is destroyed, and HostsView then returns null
    // instead of the stale m_view.
    m_viewAlive = view;
    InstallHostActions(*view);
}

void TFrameBackups::InstallHostActions(TFormList& view) {
    // The actions are children of the view, so they are destroyed with it.
    auto* apply = new QAction(QStringLiteral("Apply &Configuration..."), &view);
    apply->setObjectName(QStringLiteral("acFleetApply"));
    apply->setStatusTip(QStringLiteral("Put one configuration file onto the selected devices, "
                                       "after a preview of what each gets"));
    auto* history = new QAction(QStringLiteral("Configuration &History..."), &view);
    history->setObjectName(QStringLiteral("acConfigHistory"));
    history->setStatusTip(QStringLiteral("The selected device's configuration backups: what "
                                         "changed when, and restore"));
    auto* mark = new QAction(QStringLiteral("Mark for &Backups"), &view);
    mark->setObjectName(QStringLiteral("acBackupMark"));
    mark->setStatusTip(QStringLiteral("Back the selected devices up when only marked rows are "
                                      "backed up (Preferences > Backups)"));
    mark->setCheckable(true);

    // The view is captured by reference; every lambda using it is connected with the view as
    // context, so Qt disconnects them when the view goes.
    const auto selected = [&view] {
        QList<TFleetTarget> targets;
        for (const THostRow* row : view.SelectedRows())
            targets.append({row->Device.Address, row->Device.DeviceName});
        return targets;
    };
    // The window is a local: it lives only while ExecDialog runs. An empty selection opens
    // nothing.
    connect(apply, &QAction::triggered, &view, [this, &view, selected] {
        const QList<TFleetTarget> targets = selected();
        if (targets.isEmpty())
            return;
        TFormFleetApply window(targets, m_services, Managers(), &m_events.Operations(), &view);
        m_services.ExecDialog(window);
    });
    connect(history, &QAction::triggered, &view, [this, selected, &view] {
        const QList<TFleetTarget> targets = selected();
        if (targets.size() != 1)
            return;
        TFormConfigHistory window(targets.front().Address, targets.front().Name,
                                  m_scheduler->Settings().EffectiveFolder(), m_services, Managers(),
                                  &m_events.Operations(), &view);
        m_services.ExecDialog(window);
    });
    // Qt passes the toggled state. When the menu showed the item checked (every selected host
    // marked), choosing it unmarks them all; otherwise it marks them all.
    connect(mark, &QAction::triggered, &view, [this, selected](bool checked) {
        QStringList hosts;
        for (const TFleetTarget& target : selected())
            hosts.append(target.Address);
        SetMarked(hosts, checked);
    });
    // Runs each time a host menu is about to show, since the selection and the marks change
    // between shows. Example: three rows selected, two of them marked: all ends false, so the item
    // shows unchecked and choosing it marks all three.
    const auto update = [this, selected, apply, history, mark] {
        const QList<TFleetTarget> targets = selected();
        apply->setEnabled(!targets.isEmpty());
        history->setEnabled(targets.size() == 1);
        mark->setEnabled(!targets.isEmpty());
        bool all = !targets.isEmpty();
        for (const TFleetTarget& target : targets)
            all = all && Marked(target.Address);
        mark->setChecked(all);
    };
    // The view's pop-up menu always gets the actions; a merged menu only when its title is exactly
    // "H&ost", accelerator included.
    QList<QMenu*> menus{view.ppmHost};
    for (QMenu* menu : view.MergedMenus())
        if (menu->title() == QLatin1String("H&ost"))
            menus << menu;
    for (QMenu* menu : menus) {
        menu->addSeparator();
        menu->addActions({apply, history, mark});
        connect(menu, &QMenu::aboutToShow, &view, update);
    }
    // Sets the enabled and checked states once before any menu has been shown.
    update();
}
