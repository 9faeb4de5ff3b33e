/*
 * The hosts view: a main window whose device list shows a THostList's rows through a
 * THostViewModel. Its actions appear in menus, a pop-up menu and a tool bar. Actions work on
 * SelectedRows. Device writes (config store, reset, firmware) go through THostCommandRunner; while
 * it is Busy, writing actions are disabled and closing is refused. Discovery answers arrive as
 * posted events and are queued, then added in groups. Polls start and restart through posted
 * events. Closing, importing and destruction all end the polls through CloseAllConnections before
 * rows go.
 */
#include "gui/hosts/form_list.h"

#include "core/common/posted_events.h"
#include "core/common/text_lines.h"
#include "core/events/event_station.h"
#include "core/hosts/host_commands.h"
#include "core/hosts/host_file.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/orv_manager.h"
#include "gui/app/dialog_services.h"
#include "gui/app/form_main.h"
#include "gui/config/form_cfg_dialog.h"
#include "gui/config/form_host_info.h"
#include "gui/events/host_event_actions.h"
#include "gui/events/operation_watch.h"
#include "gui/firmware/form_update_firmware.h"
#include "gui/firmware/rollout_action.h"
#include "gui/hosts/device_list_view.h"
#include "gui/hosts/form_host_new_edit.h"
#include "gui/hosts/host_command_runner.h"
#include "gui/hosts/host_monitors.h"
#include "gui/hosts/host_view_model.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <optional>

namespace {

// Hourglass cursor for the lifetime of the object.
class TWaitCursor {
public:
    // Override cursors stack in Qt, so nested waits restore correctly, one level per object.
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Shared by import and export.
const QString kHostFileFilter = QStringLiteral("Hosts File (*.hst)");
const QString kHostFileSuffix = QStringLiteral("hst");

// The hint serves as both tool tip and status-bar text.
QAction* MakeAction(QObject* parent, const char* name, const QString& caption,
                    const QString& hint) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// Brings an open per-host window of the frame to the front, restored if it was minimised.
void ShowHostWindow(QMdiArea& area, TFormHostInfo& window) {
    // The window is reached through its QWidget side. Its parent must be an MDI sub-window;
    // otherwise nothing is raised.
    auto* widget = dynamic_cast<QWidget*>(&window);
    auto* sub = widget ? qobject_cast<QMdiSubWindow*>(widget->parentWidget()) : nullptr;
    if (!sub)
        return;
    // A minimised sub-window is restored first, or activating it would leave it as an icon.
    if (sub->isMinimized())
        sub->showNormal();
    area.setActiveSubWindow(sub);
    sub->raise();
}

} // namespace

TFormList::TFormList(int timeout, int discoveryTimeout, int refreshInterval,
                     TOrvManager* orvManager, TDialogServices& services, QWidget* parent)
    : QMainWindow(parent), FTimeout(timeout), FDiscoveryTimeout(discoveryTimeout),
      FRefreshInterval(refreshInterval), m_hosts(new THostList(timeout, refreshInterval, this)),
      m_viewModel(new THostViewModel(this)), FOrvManager(orvManager), m_services(services),
      m_commands(new THostCommandRunner(*this, *m_hosts, services)) {
    setWindowTitle(QStringLiteral("Hosts View"));
    setObjectName(QStringLiteral("TFormList"));
    setMinimumSize(300, 200);
    // A close that closeEvent accepts also frees the view.
    setAttribute(Qt::WA_DeleteOnClose);

    // An inconsistent host list is not recovered from: after the box the application is
    // terminated.
    m_hosts->OnInconsistent = [this] {
        m_services.ErrorBox(this, QStringLiteral("Asynchronous UI Error"), QStringLiteral("Error"));
        m_services.Terminate();
    };

    m_viewModel->setSourceModel(&m_hosts->Model());
    lvDevices = new TDeviceListView(this);
    lvDevices->setModel(m_viewModel);
    setCentralWidget(lvDevices);
    // Read before CreateActions, which checks the view action whose index equals this style.
    FViewStyle = lvDevices->ViewStyle();

    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    m_statusText = new QLabel(sbStatus);
    sbStatus->addWidget(m_statusText, 1);
    setStatusBar(sbStatus);

    // Single shot: the timer is active only during the discovery period, and answers are accepted
    // only while it runs.
    TimerDiscovery = new QTimer(this);
    TimerDiscovery->setObjectName(QStringLiteral("TimerDiscovery"));
    TimerDiscovery->setSingleShot(true);
    connect(TimerDiscovery, &QTimer::timeout, this, &TFormList::TimerDiscoveryTimer);

    CreateActions();
    // The list view must exist first, because CreateMenus hands it the pop-up menu.
    CreateMenus();

    // Double-click acts on the selection, not on the clicked row index.
    connect(lvDevices, &TDeviceListView::RowDoubleClicked, this,
            [this](int) { acHostMointorExecute(); });
    connect(lvDevices, &TDeviceListView::ColumnClicked, this, &TFormList::SortByColumn);
    // List keys call the handlers directly, whatever the actions' enabled state; each handler
    // makes its own Busy or open-dialog check.
    connect(lvDevices, &TDeviceListView::KeyPressed, this, [this](int command) {
        switch (command) {
        case TDeviceListView::kcNew:
            acHostNewExecute();
            break;
        case TDeviceListView::kcEdit:
            acHostEditExecute();
            break;
        case TDeviceListView::kcRemove:
            acHostRemoveExecute();
            break;
        default:
            break;
        }
    });
    // Selection, row data and removal changes are coalesced into one UpdateActions per event-loop
    // turn. The runner's busy change updates at once.
    connect(lvDevices->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormList::ScheduleUpdateActions);
    connect(&m_hosts->Model(), &QAbstractItemModel::dataChanged, this,
            &TFormList::ScheduleUpdateActions);
    connect(&m_hosts->Model(), &QAbstractItemModel::rowsRemoved, this,
            &TFormList::ScheduleUpdateActions);
    connect(m_commands, &THostCommandRunner::BusyChanged, this, &TFormList::UpdateActions);
    UpdateActions();
    // Runs after CreateMenus because it searches the menus and tool bar. m_events is read through
    // the lambda because AttachEvents may come later.
    InstallRolloutAction(*this, m_services, [this] { return m_events; });
}

TFormList::~TFormList() {
    // Normally CloseAllConnections ran on close; a view destroyed otherwise stops its polls
    // here, before the rows they write to go away.
    m_hosts->CloseAllConnections();
}

void TFormList::CreateActions() {
    acHostAutoDiscovery = MakeAction(this, "acHostAutoDiscovery", QStringLiteral("&Auto Discovery"),
                                     QStringLiteral("Auto Discovery"));
    // WidgetWithChildrenShortcut: F5 works only while focus is within this window. Adding the
    // action to the window itself keeps F5 working when no menu holds it.
    acHostAutoDiscovery->setShortcut(QKeySequence(Qt::Key_F5));
    acHostAutoDiscovery->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acHostMointor = MakeAction(this, "acHostMointor", QStringLiteral("&Monitor"),
                               QStringLiteral("Mointor Device"));
    acHostConfig = MakeAction(this, "acHostConfig", QStringLiteral("Con&fig"),
                              QStringLiteral("Config Device"));
    acLoadDefault = MakeAction(this, "acLoadDefault", QStringLiteral("&Load Default"),
                               QStringLiteral("Load Default"));
    acHostReset =
        MakeAction(this, "acHostReset", QStringLiteral("&Reset"), QStringLiteral("Reset"));
    acUpgradeFirmware = MakeAction(this, "acUpgradeFirmware", QStringLiteral("Upgrade Firmware"),
                                   QStringLiteral("Upgrade Firmware"));
    acHostNew = MakeAction(this, "acHostNew", QStringLiteral("&New Host Address"),
                           QStringLiteral("New Host Address"));
    acHostEdit = MakeAction(this, "acHostEdit", QStringLiteral("&Edit Host Address"),
                            QStringLiteral("Edit Host Address"));
    acHostRemove = MakeAction(this, "acHostRemove", QStringLiteral("&Remove Host Address"),
                              QStringLiteral("Remove Host Address"));
    acHostImport = MakeAction(this, "acHostImport", QStringLiteral("&Import Host Table"),
                              QStringLiteral("Import Host Table"));
    acHostExport = MakeAction(this, "acHostExport", QStringLiteral("&Export Host Table"),
                              QStringLiteral("Export Host Table"));
    acViewIcon =
        MakeAction(this, "acViewIcon", QStringLiteral("&Icon"), QStringLiteral("View Icon"));
    acViewSmallIcon = MakeAction(this, "acViewSmallIcon", QStringLiteral("&SmallIcon"),
                                 QStringLiteral("View SmallIcon"));
    acViewList =
        MakeAction(this, "acViewList", QStringLiteral("&List"), QStringLiteral("View List"));
    acViewReport =
        MakeAction(this, "acViewReport", QStringLiteral("&Report"), QStringLiteral("View Report"));
    addAction(acHostAutoDiscovery);

    connect(acHostAutoDiscovery, &QAction::triggered, this, &TFormList::acHostAutoDiscoveryExecute);
    connect(acHostMointor, &QAction::triggered, this, &TFormList::acHostMointorExecute);
    connect(acHostConfig, &QAction::triggered, this, &TFormList::acHostConfigExecute);
    connect(acLoadDefault, &QAction::triggered, this, &TFormList::acLoadDefaultExecute);
    connect(acHostReset, &QAction::triggered, this, &TFormList::acHostResetExecute);
    connect(acUpgradeFirmware, &QAction::triggered, this, &TFormList::acUpgradeFirmwareExecute);
    connect(acHostNew, &QAction::triggered, this, &TFormList::acHostNewExecute);
    connect(acHostEdit, &QAction::triggered, this, &TFormList::acHostEditExecute);
    connect(acHostRemove, &QAction::triggered, this, &TFormList::acHostRemoveExecute);
    connect(acHostImport, &QAction::triggered, this, &TFormList::acHostImportExecute);
    connect(acHostExport, &QAction::triggered, this, &TFormList::acHostExportExecute);

    // Exclusive: one style is checked. An action's index is its ViewStyle value, 0 icon to 3
    // report.
    m_viewGroup = new QActionGroup(this);
    m_viewGroup->setExclusive(true);
    const QList<QAction*> viewActions = {acViewIcon, acViewSmallIcon, acViewList, acViewReport};
    for (int style = 0; style < viewActions.size(); ++style) {
        QAction* action = viewActions[style];
        action->setCheckable(true);
        action->setChecked(style == FViewStyle);
        m_viewGroup->addAction(action);
        connect(action, &QAction::triggered, this, [this, style] { SetViewStyle(style); });
    }

    // The name tbHosts is how the roll-out action finds this tool bar.
    m_toolBar = new QToolBar(QStringLiteral("Hosts"), this);
    m_toolBar->setObjectName(QStringLiteral("tbHosts"));
    m_toolBar->setMovable(false);
    addToolBar(Qt::LeftToolBarArea, m_toolBar);
    m_toolBar->addAction(acHostAutoDiscovery);
    m_toolBar->addSeparator();
    m_toolBar->addActions({acHostMointor, acHostConfig, acLoadDefault, acHostReset});
    m_toolBar->addSeparator();
    m_toolBar->addAction(acUpgradeFirmware);
    m_toolBar->addSeparator();
    m_toolBar->addActions({acHostNew, acHostEdit, acHostRemove});
    m_toolBar->addSeparator();
    m_toolBar->addActions({acHostImport, acHostExport});
}

QMenu* TFormList::CreateSortMenu(QWidget* parent) {
    auto* menu = new QMenu(QStringLiteral("Sort"), parent);
    // One entry per column caption; an entry's index is the column it sorts by.
    const QStringList captions = THostRowsModel::ColumnCaptions();
    for (int column = 0; column < captions.size(); ++column) {
        QAction* entry = menu->addAction(QStringLiteral("By ") + captions[column]);
        connect(entry, &QAction::triggered, this, [this, column] { SortByColumn(column); });
    }
    return menu;
}

void TFormList::CreateMenus() {
    m_mnFile = new QMenu(QStringLiteral("&File"), this);
    m_mnFile->addActions({acHostImport, acHostExport});
    m_mnEdit = new QMenu(QStringLiteral("&Edit"), this);
    m_mnEdit->addActions({acHostNew, acHostEdit, acHostRemove});
    // The roll-out action matches this exact title, ampersand included.
    m_mnHost = new QMenu(QStringLiteral("H&ost"), this);
    m_mnHost->addAction(acHostAutoDiscovery);
    m_mnHost->addSeparator();
    m_mnHost->addActions({acHostMointor, acHostConfig, acLoadDefault, acHostReset});
    m_mnHost->addSeparator();
    m_mnHost->addAction(acUpgradeFirmware);
    m_mnView = new QMenu(QStringLiteral("&View"), this);
    m_mnView->addActions({acViewIcon, acViewSmallIcon, acViewList, acViewReport});
    m_mnView->addSeparator();
    m_mnView->addMenu(CreateSortMenu(m_mnView));

    // The pop-up menu repeats the actions, so enabled states follow UpdateActions there as well.
    // Reset and Load Default come in the other order here.
    ppmHost = new QMenu(this);
    ppmHost->setObjectName(QStringLiteral("ppmHost"));
    ppmHost->addAction(acHostAutoDiscovery);
    ppmHost->addSeparator();
    ppmHost->addActions({acHostMointor, acHostConfig, acHostReset, acLoadDefault});
    ppmHost->addSeparator();
    ppmHost->addAction(acUpgradeFirmware);
    ppmHost->addSeparator();
    ppmHost->addActions({acHostNew, acHostEdit, acHostRemove});
    ppmHost->addSeparator();
    ppmHost->addActions({acHostImport, acHostExport});
    ppmHost->addSeparator();
    QMenu* view = ppmHost->addMenu(QStringLiteral("&View"));
    view->addActions({acViewIcon, acViewSmallIcon, acViewList, acViewReport});
    ppmHost->addMenu(CreateSortMenu(ppmHost));
    // The list opens this menu on context-menu events over either view.
    lvDevices->SetPopupMenu(ppmHost);
}

QList<QMenu*> TFormList::MergedMenus() const {
    // The four top-level menus; InstallRolloutAction walks them.
    return {m_mnFile, m_mnEdit, m_mnHost, m_mnView};
}

void TFormList::SetViewStyle(int style) {
    FViewStyle = style;
    lvDevices->SetViewStyle(style);
    const QList<QAction*> viewActions = {acViewIcon, acViewSmallIcon, acViewList, acViewReport};
    viewActions.value(style)->setChecked(true);
}

void TFormList::SortByColumn(int column) {
    m_hosts->Model().SortByColumn(column);
}

bool TFormList::HostExists(const QString& address) const {
    return m_hosts->Model().HostExists(address);
}

void TFormList::ShowStatus(const QString& text) {
    m_statusText->setText(text);
}

QString TFormList::StatusText() const {
    return m_statusText->text();
}

void TFormList::ShowAgentCount() {
    const int count = m_hosts->Model().Count();
    // 0 gives "No Agents found."; 3 gives " 3 Agents.", with its leading space.
    ShowStatus(count == 0 ? QStringLiteral("No Agents found.")
                          : QStringLiteral(" %1 Agents.").arg(count));
}

QList<THostRow*> TFormList::SelectedRows() const {
    QList<THostRow*> rows;
    // List order; each list row number is taken as a row of the host model.
    for (int row : lvDevices->SelectedRows())
        rows << m_hosts->Model().Row(row);
    return rows;
}

void TFormList::SelectRows(const QList<THostRow*>& rows) {
    QItemSelection selection;
    for (THostRow* row : rows) {
        const int position = m_hosts->Model().IndexOf(row);
        // Rows no longer in the model are skipped. Each selected row spans columns 0 to colCount -
        // 1, so it counts as a whole selected row.
        if (position >= 0)
            selection.select(m_viewModel->index(position, 0),
                             m_viewModel->index(position, THostRowsModel::colCount - 1));
    }
    lvDevices->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // Updated at once rather than on the next turn, so callers see the actions match the new
    // selection.
    UpdateActions();
}

void TFormList::ScheduleUpdateActions() {
    // A poll that changes thousands of rows emits as many signals; the flag keeps it to one queued
    // update. UpdateActions clears the flag, so a direct call between them costs one extra update
    // at most.
    if (m_updatePending)
        return;
    m_updatePending = true;
    QTimer::singleShot(0, this, [this] { UpdateActions(); });
}

void TFormList::UpdateActions() {
    m_updatePending = false;
    const QList<THostRow*> rows = SelectedRows();
    QList<uint8_t> types;
    for (const THostRow* row : rows)
        types << row->Device.ProductType;
    const THostCommandState state = HostCommandState(types);
    // While a command waits on a device, nothing that writes to devices or removes rows.
    const bool idle = !m_commands->Busy();
    // Monitor only opens windows, so it stays available while a command runs. New and Export are
    // never disabled here.
    acHostMointor->setEnabled(state.Monitor);
    acHostConfig->setEnabled(idle && state.Config);
    acHostReset->setEnabled(idle && state.Reset);
    acLoadDefault->setEnabled(idle && state.LoadDefault);
    acUpgradeFirmware->setEnabled(idle && state.UpgradeFirmware);
    acHostEdit->setEnabled(idle && state.Edit);
    acHostRemove->setEnabled(idle && state.Remove);
    acHostAutoDiscovery->setEnabled(idle);
    acHostImport->setEnabled(idle);
}

bool TFormList::CommandBusy() const {
    return m_commands->Busy();
}

void TFormList::ShowError(const QString& text) {
    m_services.ErrorBox(this, text, QStringLiteral("Error"));
}

// ---- rows and polls

THostRow* TFormList::AddHost(const QString& address) {
    return m_hosts->AddHost(address);
}

void TFormList::CloseAllConnections() {
    // Closing is set while the host list closes. A re-entry from processEvents below, a close or
    // an import, returns at once.
    if (m_hosts->Closing)
        return;
    // Queued discovery answers are dropped, so none of them is added after the close.
    m_pendingAgents.clear();
    m_pendingSet.clear();
    // An empty view with no polls shows no wait window.
    if (m_hosts->Polls().Count() == 0 && m_hosts->Model().Count() == 0)
        return;
    TWaitCursor cursor;
    ShowStatus(QStringLiteral("Closing Connection.. "));
    TWaitScope wait(m_services);
    // Each host is shown in turn, with the pending messages run once, so the wait window
    // paints; Closing keeps discovery from adding rows meanwhile. A view of thousands of rows
    // would be held up for long by painting each of them, so beyond kEveryHostRows rows the
    // window shows the host being removed about once per frame.
    constexpr int kEveryHostRows = 64;
    constexpr int kFrameMs = 16;
    // With 64 rows or fewer, each host is shown; with 65 or more, at most one per 16 ms.
    const bool everyHost = m_hosts->Model().Count() <= kEveryHostRows;
    QElapsedTimer frame;
    m_hosts->CloseAllConnections([&](const QString& host) {
        // frame is invalid before the first call, so the first host is always shown.
        if (!everyHost && frame.isValid() && frame.elapsed() < kFrameMs)
            return;
        frame.start();
        m_services.SetWaitHost(host);
        // Runs any pending event, which is why other handlers check Closing and Busy.
        QCoreApplication::processEvents();
    });
}

void TFormList::ApplySettings(int timeout, int discoveryTimeout, int refreshInterval) {
    FTimeout = timeout;
    FDiscoveryTimeout = discoveryTimeout;
    FRefreshInterval = refreshInterval;
    m_hosts->FTimeout = timeout;
    m_hosts->FRefreshInterval = refreshInterval;
    {
        TWaitCursor cursor;
        // Polls stop under the hourglass. Restarting is posted, so it runs from the event loop
        // once this call has returned.
        m_hosts->StopAllPolls();
    }
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(WM_RESTART_POLLS)));
}

void TFormList::AttachEvents(TEventStation& events) {
    // Kept for the roll-out action, the config dialog's watch and the firmware watch.
    m_events = &events;
    events.AttachHosts(m_hosts);
    InstallHostEventActions(*this, events, m_services);
}

void TFormList::StartPollsMessage() {
    m_hosts->StartPolls();
    ShowAgentCount();
}

void TFormList::RestartPollsMessage() {
    m_hosts->RestartPolls();
}

bool TFormList::event(QEvent* event) {
    switch (static_cast<int>(event->type())) {
    case WM_DISCOVERY_RESPONSE: {
        const auto* message =
            static_cast<TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>*>(event);
        const TORVResponse& response = message->Data;
        // Answers outside the discovery period, of product type 0, or during closing are dropped.
        if (!TimerDiscovery->isActive() || response.ProductType == 0 || m_hosts->Closing)
            return true;
        if (THostRow* row = m_hosts->Model().FindRow(response.Agent)) {
            // A listed device answered again: it may have a new name since it was identified.
            if (!m_reidentified.contains(response.Agent)) {
                m_reidentified.insert(response.Agent);
                m_hosts->Reidentify(row);
            }
            return true;
        }
        // m_pendingSet keeps an agent from being queued twice. Only the first agent of an empty
        // queue schedules AddPendingAgents, so at most one is pending.
        if (!m_pendingSet.contains(response.Agent)) {
            if (m_pendingAgents.isEmpty())
                QTimer::singleShot(0, this, &TFormList::AddPendingAgents);
            m_pendingAgents << response.Agent;
            m_pendingSet.insert(response.Agent);
        }
        return true;
    }
    case WM_START_POLLS:
        StartPollsMessage();
        return true;
    case WM_RESTART_POLLS:
        RestartPollsMessage();
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void TFormList::closeEvent(QCloseEvent* event) {
    // Refused while closing or while a command waits on a device; the window stays open.
    if (m_hosts->Closing || m_commands->Busy()) {
        event->ignore();
        return;
    }
    CloseAllConnections();
    event->accept();
}

void TFormList::focusInEvent(QFocusEvent* event) {
    QMainWindow::focusInEvent(event);
    // Focus moves to the device list, so its keys work as soon as the window is activated.
    lvDevices->setFocus();
}

// Stops each selected row's poll and marks it Cut. The row is re-shown so the list reflects the
// state; ResumeSelectedPolls reverses each step.
void TFormList::SuspendSelectedPolls() {
    for (THostRow* row : SelectedRows()) {
        m_hosts->StopRowPoll(row);
        row->Cut = true;
        m_hosts->Model().RowChanged(row);
    }
}

void TFormList::ResumeSelectedPolls() {
    for (THostRow* row : SelectedRows()) {
        m_hosts->RestartPoll(row);
        row->Cut = false;
        m_hosts->Model().RowChanged(row);
    }
}

// ---- discovery

void TFormList::acHostAutoDiscoveryExecute() {
    // Ignored while closing or while a command runs.
    if (m_hosts->Closing || m_commands->Busy())
        return;
    {
        TWaitCursor cursor;
        ShowStatus(QStringLiteral("Clear agents ..."));
        THostRowsModel& model = m_hosts->Model();
        QList<THostRow*> silent;
        // Offline rows are collected first and removed in one call; online rows stay and keep
        // their polls.
        for (int i = model.Count() - 1; i >= 0; --i)
            if (model.Row(i)->Device.Status != hsOnline)
                silent << model.Row(i);
        m_hosts->RemoveRows(silent);
    }
    // Without a manager, or when the trap port does not open, the offline rows are already gone
    // but no discovery starts.
    if (!FOrvManager || !FOrvManager->OpenTrapPort())
        return;
    ShowStatus(QStringLiteral("Attempting to locate agents ..."));
    m_reidentified.clear();
    // Stopping first restarts the full period even when a discovery is still running.
    TimerDiscovery->stop();
    TimerDiscovery->setInterval(FDiscoveryTimeout);
    TimerDiscovery->start();
    FOrvManager->Discover();
}

void TFormList::AddPendingAgents() {
    // A group at a time, appended in one step (the list lays itself out once per group),
    // the rest in the next turn.
    constexpr int kGroup = 500;
    QStringList group;
    while (!m_pendingAgents.isEmpty() && group.size() < kGroup) {
        const QString agent = m_pendingAgents.takeFirst();
        m_pendingSet.remove(agent);
        // Accepted within the discovery period; checked again as things may have changed.
        if (m_hosts->Closing || HostExists(agent))
            continue;
        group << agent;
    }
    if (!group.isEmpty()) {
        // The whole group is added in a single call.
        m_hosts->AddDiscoveredHosts(group);
        ShowAgentCount();
    }
    if (!m_pendingAgents.isEmpty())
        QTimer::singleShot(0, this, &TFormList::AddPendingAgents);
}

void TFormList::TimerDiscoveryTimer() {
    // Ends the period: answers that arrive later are dropped by event().
    TimerDiscovery->stop();
    ShowAgentCount();
}

// ---- host commands

void TFormList::acHostMointorExecute() {
    // Monitors are children of the frame; a view outside one opens none.
    auto* frame = qobject_cast<TFormMain*>(window());
    if (!frame)
        return;
    // Copies: a box shown for one host lets events run, and rows may go meanwhile.
    QList<TDeviceInfo> devices;
    for (const THostRow* row : SelectedRows())
        if (row->Device.Status == hsOnline)
            devices << row->Device;
    for (const TDeviceInfo& device : devices) {
        // An already open window for the address is brought forward instead of opening a second.
        if (TFormHostInfo* open = FindHostWindow(frame->MdiArea(), device.Address)) {
            ShowHostWindow(*frame->MdiArea(), *open);
            continue;
        }
        // Unmanaged types, or a missing factory, are skipped without a box.
        if (!IsManagedProduct(device.ProductType) || !MonitorFactory())
            continue;
        // An EError from one monitor is shown, and the loop goes on with the next device.
        try {
            if (QWidget* monitor = MonitorFactory()(device, frame->Timeout(), m_services))
                frame->AddChild(monitor);
        } catch (const EError& error) {
            ShowError(error.Message());
        }
    }
}

void TFormList::acHostConfigExecute() {
    const QList<THostRow*> rows = SelectedRows();
    // Only the first selected row is configured, and only when it is online.
    if (m_commands->Busy() || rows.isEmpty() || rows.front()->Device.Status != hsOnline)
        return;
    THostRow* row = rows.front();
    std::unique_ptr<TFormCfgDialog> dialog =
        CreateCfgDialog(row->Device, m_services, FTimeout, this);
    if (!dialog)
        return;
    // The watch lives for the whole modal run of the dialog.
    const TCfgDialogWatch eventsWatch(*dialog, m_events); // muted; the store is an event
    // The AP dialog's "Send SNMP Request to ..." while a request runs.
    connect(dialog.get(), &TFormCfgDialog::HintChanged, this, [this](const QString& hint) {
        // An empty hint means the request is over; the agent count is shown again.
        if (hint.isEmpty())
            ShowAgentCount();
        else
            ShowStatus(hint);
    });
    if (m_services.ExecDialog(*dialog) != QDialog::Accepted)
        return;
    // Every modified page was written and the operator agreed to the restart.
    m_commands->ResetRows({row}, false, false);
}

void TFormList::acUpgradeFirmwareExecute() {
    if (m_commands->Busy())
        return;
    // The answering rows; the first of them is the reference (its record goes to the form).
    QStringList addresses;
    std::optional<TDeviceInfo> reference;
    for (const THostRow* row : SelectedRows()) {
        // Offline rows are left out of both the addresses and the reference.
        if (row->Device.Status != hsOnline)
            continue;
        if (!reference)
            reference = row->Device;
        addresses << row->Device.Address;
    }
    // A device being loaded answers no polls: the monitors of these hosts stop theirs and
    // leave them stopped.
    auto* frame = qobject_cast<TFormMain*>(window());
    // Runs before the checks below, so the monitors of these hosts stop even when no form opens.
    StopMonitorPolls(frame ? frame->MdiArea() : nullptr, addresses);
    if (!reference || !IsManagedProduct(reference->ProductType))
        return;

    // Addresses are joined by TAB, one of the separators the form accepts.
    auto form = std::make_unique<TFormUpdateFirmware>(addresses.join(QLatin1Char('\t')), *reference,
                                                      m_services, this);
    new TFirmwareWatch(*form, addresses, m_events); // muted while it works; results are events
    // The header key comes from the frame; a view outside one leaves the form's default.
    if (frame)
        form->Upgrade().HeaderKey = frame->FirmwareHeaderKey();
    // Polls stop before the runner takes the form; the callback resumes them through the same
    // selection-based path.
    SuspendSelectedPolls();
    // The model is read off the window thread; the view takes no input until the form is done.
    m_commands->UpgradeFirmware(std::move(form), [this] { ResumeSelectedPolls(); });
}

void TFormList::ResetSelected(bool loadDefault) {
    if (m_commands->Busy())
        return;
    const QList<THostRow*> rows = SelectedRows();
    // At least one online row must be selected for the question to appear.
    const bool anyOnline = std::any_of(rows.begin(), rows.end(), [](const THostRow* row) {
        return row->Device.Status == hsOnline;
    });
    if (!anyOnline)
        return;
    const QString question =
        loadDefault ? QStringLiteral("Load default settings and restart? Restarting process "
                                     "requires 30 to 60 seconds to complete.")
                    : QStringLiteral("Restart the selected device ?");
    // Only an explicit No cancels; the runner then gets every selected row, online or not.
    if (m_services.MessageBox(this, question, QStringLiteral("Warning"),
                              QMessageBox::Yes | QMessageBox::No) == QMessageBox::No)
        return;
    // Rows that still answer when their turn comes; the writes run off the window thread.
    m_commands->ResetRows(rows, loadDefault, true);
}

void TFormList::acHostResetExecute() {
    ResetSelected(false);
}

void TFormList::acLoadDefaultExecute() {
    ResetSelected(true);
}

void TFormList::acHostNewExecute() {
    // At most one New/Edit dialog exists at a time; a second request is ignored.
    if (TFormHostNewEdit::Current())
        return;
    TFormHostNewEdit dialog(
        m_services, [this](const QString& address) { return HostExists(address); }, this);
    if (m_services.ExecDialog(dialog) != QDialog::Accepted)
        return;
    AddHost(dialog.GetAddressText());
    ShowAgentCount();
}

void TFormList::acHostEditExecute() {
    if (TFormHostNewEdit::Current() || m_commands->Busy())
        return;
    const QList<THostRow*> rows = SelectedRows();
    if (rows.isEmpty())
        return;
    THostRow* row = rows.first();
    // The same duplicate check as New; an unchanged address passes through the dialog's own test.
    TFormHostNewEdit dialog(
        m_services, [this](const QString& address) { return HostExists(address); }, this);
    dialog.SetAddressText(row->Device.Address);
    dialog.ProductText = ProductTypeName(row->Device.ProductType);
    dialog.SetMacText(row->Device.MacAddress);
    if (m_services.ExecDialog(dialog) != QDialog::Accepted)
        return;
    // Events ran during the modal dialog, and the row may have been removed; the pointer is used
    // only if the model still holds it.
    if (m_hosts->Model().IndexOf(row) < 0)
        return;
    m_hosts->ChangeAddress(row, dialog.GetAddressText());
}

void TFormList::acHostRemoveExecute() {
    if (m_commands->Busy())
        return;
    TWaitCursor cursor;
    const QList<THostRow*> rows = SelectedRows();
    // The status shows the longest wait for the polls to end, for example "( 0..5 sec )".
    ShowStatus(
        QStringLiteral("Closing Connection.. ( 0..%1 sec )").arg(m_hosts->PollWaitSeconds(rows)));
    m_hosts->RemoveRows(rows);
    // The count is shown with no check for zero, unlike ShowAgentCount.
    ShowStatus(QStringLiteral(" %1 Agents.").arg(m_hosts->Model().Count()));
}

// ---- host table file

void TFormList::acHostExportExecute() {
    // Export is not gated by Busy: it only reads rows, writing each in model order as a
    // tab-separated line.
    const QString path = m_services.SaveFileName(
        this, QStringLiteral("Select Hosts File to Export"), kHostFileFilter, kHostFileSuffix);
    if (path.isEmpty())
        return;
    QStringList lines;
    const THostRowsModel& model = m_hosts->Model();
    for (int i = 0; i < model.Count(); ++i)
        lines << FormatHostLine(model.Row(i)->Device, QLatin1Char('\t'));
    try {
        WriteHostFile(path, lines);
    } catch (const EError& error) {
        ShowError(error.Message());
    }
}

void TFormList::acHostImportExecute() {
    if (m_commands->Busy())
        return;
    const QString path = m_services.OpenFileName(
        this, QStringLiteral("Select Hosts File to Import"), kHostFileFilter, kHostFileSuffix);
    if (path.isEmpty())
        return;
    // Connections close before the file is checked, so a missing path leaves the view closed.
    CloseAllConnections();
    if (!QFileInfo::exists(path))
        return;
    try {
        // Records are added one at a time as they are read.
        ReadHostRecords(path,
                        [this](const TDeviceInfo& device) { m_hosts->AddImportedRow(device); });
    } catch (const ETextLineError& error) {
        ShowError(error.Message()); // the rows read so far stay and are polled
    } catch (const EError& error) {
        // On other errors, rows read so far stay in the view, but no polls start for them.
        ShowError(error.Message());
        return;
    }
    // Posted, so the polls start and the count shows from the event loop, after this handler has
    // returned.
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(WM_START_POLLS)));
}
