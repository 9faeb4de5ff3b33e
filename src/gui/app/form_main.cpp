/*
 * Builds the MDI frame around its children and runs it until it is destroyed. The constructor
 * loads the settings, opens the trap log, then creates the discovery and trap manager and wires
 * its callbacks to boxes, the hosts view, the trap log, events and the status bar. Actions are
 * created before the menus, which share them across the menu bar, the toolbar and the background
 * popup. Children enter through AddChild, which attaches the events and backups helpers and
 * refreshes the merged menus and action enabling as children come and go. Confirmed preferences
 * reach the manager and every child through ApplyPreferences, closing asks the last child first,
 * and the destructor removes the children before the manager and then saves the trap log and the
 * settings.
 */
#include "gui/app/form_main.h"

#include "core/common/posted_events.h"
#include "core/traps/trap_log.h"
#include "gui/app/about_box.h"
#include "gui/app/dialog_services.h"
#include "gui/app/form_preferences.h"
#include "gui/app/frame_child.h"
#include "gui/app/frame_geometry.h"
#include "gui/app/mdi_tiling.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/app/station_manual.h"
#include "gui/config/fleet/frame_backups.h"
#include "gui/config/fleet/pref_backups_page.h"
#include "gui/events/frame_events.h"
#include "gui/events/pref_alerts_page.h"
#include "gui/traps/form_trap_info.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace {

// A function-local static, so the factory is shared by every frame and exists before the first
// frame is built; while it is empty, acDeviceList does nothing.
std::function<QWidget*(TFormMain&)>& HostsViewFactory() {
    static std::function<QWidget*(TFormMain&)> factory;
    return factory;
}

// The object name lets the action be found by name; an empty hint leaves the tooltip and status
// tip unset, and the status tip is what the status bar shows on hover.
QAction* MakeAction(QObject* parent, const char* name, const QString& caption,
                    const QString& hint = {}) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty()) {
        action->setToolTip(hint);
        action->setStatusTip(hint);
    }
    return action;
}

} // namespace

void TFormMain::SetHostsViewFactory(std::function<QWidget*(TFormMain&)> factory) {
    HostsViewFactory() = std::move(factory);
}

TFormMain::TFormMain() : TFormMain(TOptions{}) {}

// Missing settings and services are filled in first, because TFrameEvents, TFrameBackups,
// LoadSettings and OpenTrapLog all read m_options.
TFormMain::TFormMain(TOptions options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options)) {
    if (!m_options.Settings)
        m_options.Settings = OpenMainSettings();
    if (!m_options.Services)
        m_options.Services = std::make_shared<TQtDialogServices>();
    setWindowTitle(QString::fromLatin1(kAppTitle));
    setObjectName(QStringLiteral("FormMain"));

    m_mdiArea = new QMdiArea(this);
    m_mdiArea->setObjectName(QStringLiteral("MdiArea"));
    setCentralWidget(m_mdiArea);
    statusBar()->setObjectName(QStringLiteral("sbMain"));

    // The events helper must exist before CreateMenus, which places m_events->acEventView in the
    // menus and toolbar; the backups helper borrows the events' station.
    m_events = new TFrameEvents(*this, m_options.Settings,
                                {m_options.EventLogPath, m_options.EventNotifications});
    m_backups = new TFrameBackups(*this, m_options.Settings, Services(), m_events->Station());
    CreateActions();
    CreateMenus();

    // 1. settings; 2. handlers (status tips reach sbMain by themselves; the error handler is
    // the application's notify); 3. trap log; 4. the discovery and trap manager.
    LoadSettings();
    // The log is created before the manager is wired, since OnTrapLine appends to it and the
    // destructor saves it.
    OpenTrapLog();
    FOrvManager = std::make_unique<TOrvManager>();
    WireOrvManager();
    if (m_options.OpenTrapPort)
        FOrvManager->OpenTrapPort(); // a failure was reported by the hook; no traps then

    // Activating another child swaps its merged menus into the menu bar and re-evaluates which
    // Start actions are enabled.
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] {
        UpdateMergedMenus();
        UpdateActions();
    });
    UpdateActions();
    // As the operator left it; the first time maximised, over a large share of the screen
    // where the desktop does not maximise (and when it is restored).
    if (!RestoreFrameGeometry(*this, *m_options.Settings))
        setWindowState(Qt::WindowMaximized);
}

TFormMain::~TFormMain() {
    // Children go before the manager they may borrow. Without a regular close (the program
    // ends after an error) they still get their close handling, last child first.
    const QList<QMdiSubWindow*> subs = SubWindows();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) {
        (*it)->close();
        // Deleted right away, whether or not close() was accepted, rather than left to the
        // deferred deletion that WA_DeleteOnClose schedules.
        delete *it;
    }
    // The manager is closed and released before the trap log, which its OnTrapLine callback
    // appends to.
    if (FOrvManager)
        FOrvManager->Close();
    FOrvManager.reset();
    try {
        m_trapLog->Save();
    } catch (const EError&) {
        // Every line already went to the file as it arrived; the old file is kept.
    }
    m_trapLog.reset();
    // Written last, so the file ends with the values held in memory, including those
    // ApplyPreferences already wrote.
    SaveSettings();
}

// Each action is created once and shared by every menu and toolbar that shows it, so disabling it
// disables it everywhere.
void TFormMain::CreateActions() {
    acDeviceList = MakeAction(this, "acDeviceList", QStringLiteral("Start &Hosts View"),
                              QStringLiteral("Start Hosts View"));
    acTrapView = MakeAction(this, "acTrapView", QStringLiteral("Start &Trap View"),
                            QStringLiteral("Start Trap View"));
    acPreferences = MakeAction(this, "acPreferences", QStringLiteral("&Preferences"));
    acAppClose = MakeAction(this, "acAppClose", QStringLiteral("E&xit"), QStringLiteral("Close"));
    acWindowCascade = MakeAction(this, "acWindowCascade", QStringLiteral("&Cascade"));
    acWindowTileHorizontal =
        MakeAction(this, "acWindowTileHorizontal", QStringLiteral("Tile &Horizontally"));
    acWindowTileVertical =
        MakeAction(this, "acWindowTileVertical", QStringLiteral("&Tile Vertically"));
    acWindowMinimizeAll = MakeAction(this, "acWindowMinimizeAll", QStringLiteral("Mi&nimize All"));
    acWindowMaximizeAll = MakeAction(this, "acWindowMaximizeAll", QStringLiteral("Ma&ximize All"));
    acWindowRestoreAll = MakeAction(this, "acWindowRestoreAll", QStringLiteral("&Restore All"));
    acWindowClose = MakeAction(this, "acWindowClose", QStringLiteral("C&lose"));
    acWindowCloseAll = MakeAction(this, "acWindowCloseAll", QStringLiteral("Close All"));
    acAbout =
        MakeAction(this, "acAbout", QStringLiteral("&About ..."), QStringLiteral("About ..."));
    acHelpContents = MakeAction(this, "acHelpContents", QStringLiteral("&Contents"),
                                QStringLiteral("Open the manual"));
    acHelpContents->setShortcut(QKeySequence::HelpContents);
    acHelpIndex = MakeAction(this, "acHelpIndex", QStringLiteral("&Index"),
                             QStringLiteral("Open the index of the manual"));

    acDeviceList->setIcon(style()->standardIcon(QStyle::SP_ComputerIcon));
    acTrapView->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));

    connect(acDeviceList, &QAction::triggered, this, &TFormMain::acDeviceListExecute);
    connect(acTrapView, &QAction::triggered, this, &TFormMain::acTrapViewExecute);
    connect(acPreferences, &QAction::triggered, this, &TFormMain::acPreferencesExecute);
    // Exit goes through close(), so closeEvent still asks every child and can be refused.
    connect(acAppClose, &QAction::triggered, this, &QWidget::close);
    connect(acWindowCascade, &QAction::triggered, m_mdiArea, &QMdiArea::cascadeSubWindows);
    connect(acWindowTileHorizontal, &QAction::triggered, this,
            [this] { TileSubWindows(*m_mdiArea, TTileMode::Horizontal); });
    connect(acWindowTileVertical, &QAction::triggered, this,
            [this] { TileSubWindows(*m_mdiArea, TTileMode::Vertical); });
    connect(acWindowMinimizeAll, &QAction::triggered, this, &TFormMain::MinimizeAll);
    connect(acWindowMaximizeAll, &QAction::triggered, this, &TFormMain::MaximizeAll);
    connect(acWindowRestoreAll, &QAction::triggered, this, &TFormMain::RestoreAll);
    // Closes only the active child; with none active, nothing happens.
    connect(acWindowClose, &QAction::triggered, m_mdiArea, &QMdiArea::closeActiveSubWindow);
    connect(acWindowCloseAll, &QAction::triggered, this, &TFormMain::CloseAll);
    connect(acAbout, &QAction::triggered, this, &TFormMain::acAboutExecute);
    connect(acHelpContents, &QAction::triggered, this, [this] { ShowManual(false); });
    connect(acHelpIndex, &QAction::triggered, this, [this] { ShowManual(true); });
}

void TFormMain::CreateMenus() {
    mmStart = menuBar()->addMenu(QStringLiteral("&Start"));
    mmStart->addActions({acDeviceList, acTrapView, m_events->acEventView, acPreferences});
    mmStart->addSeparator();
    mmStart->addAction(acAppClose);

    // The same six window actions fill both the Window menu and the background popup.
    const QList<QAction*> windowActions = {acWindowCascade,        acWindowMinimizeAll,
                                           acWindowMaximizeAll,    acWindowRestoreAll,
                                           acWindowTileHorizontal, acWindowTileVertical};
    mmWindow = menuBar()->addMenu(QStringLiteral("&Window"));
    mmWindow->addActions(windowActions);
    mmWindow->addSeparator();
    mmWindow->addActions({acWindowClose, acWindowCloseAll});
    // The numbered list of open windows is rebuilt each time the menu opens, not kept in step with
    // the children.
    connect(mmWindow, &QMenu::aboutToShow, this, &TFormMain::RebuildWindowList);

    mmHelp = menuBar()->addMenu(QStringLiteral("&Help"));
    mmHelp->addActions({acHelpContents, acHelpIndex});
    mmHelp->addSeparator();
    mmHelp->addAction(acAbout);

    auto* toolBar = addToolBar(QStringLiteral("Tools"));
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->addActions({acDeviceList, acTrapView, m_events->acEventView});

    ppMain = new QMenu(this);
    ppMain->setObjectName(QStringLiteral("ppMain"));
    QMenu* popStart = ppMain->addMenu(QStringLiteral("&Start"));
    popStart->addActions({acDeviceList, acTrapView, m_events->acEventView});
    popStart->addSeparator();
    popStart->addAction(acAppClose);
    QMenu* popWindow = ppMain->addMenu(QStringLiteral("&Window"));
    popWindow->addActions(windowActions);
    popWindow->addSeparator();
    popWindow->addActions({acWindowClose, acWindowCloseAll});
    QMenu* popHelp = ppMain->addMenu(QStringLiteral("&Help"));
    popHelp->addAction(QStringLiteral("&About  ...")); // no action: does nothing

    m_mdiArea->viewport()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_mdiArea->viewport(), &QWidget::customContextMenuRequested, this,
            &TFormMain::ShowBackgroundMenu);
}

// `pos` is in viewport coordinates; a right click over a child window leaves the popup closed.
void TFormMain::ShowBackgroundMenu(const QPoint& pos) {
    if (m_mdiArea->viewport()->childAt(pos) != nullptr)
        return; // over a child window, not the background
    ppMain->popup(m_mdiArea->viewport()->mapToGlobal(pos));
}

void TFormMain::LoadSettings() {
    TMainSettings settings;
    settings.Load(*m_options.Settings);
    FTimeout = settings.Timeout;
    FDiscoveryTimeout = settings.DiscoveryTimeout;
    FRefreshInterval = settings.RefreshInterval;
    m_network = settings.Network;
    SetSnmpOptions(m_network);
    m_firmware = settings.Firmware;
    // Notes go to the debug log at once and to a box through a zero timer, so the box appears once
    // the event loop runs, not during construction.
    if (!settings.Notes.isEmpty()) {
        const QString text = settings.Notes.join(QLatin1Char('\n'));
        qWarning("%s", qPrintable(text));
        QTimer::singleShot(0, this, [this, text] {
            Services().MessageBox(this, text, QStringLiteral("Settings"), QMessageBox::Ok,
                                  QMessageBox::Warning);
        });
    }
}

void TFormMain::SaveSettings() {
    CurrentSettings().Save(*m_options.Settings);
}

TMainSettings TFormMain::CurrentSettings() const {
    TMainSettings settings;
    settings.Timeout = FTimeout;
    settings.DiscoveryTimeout = FDiscoveryTimeout;
    settings.RefreshInterval = FRefreshInterval;
    settings.Network = m_network;
    settings.Firmware = m_firmware;
    return settings;
}

// The port change is measured before m_network is overwritten; compared afterwards, the two ports
// would always be equal.
void TFormMain::ApplyPreferences(const TMainSettings& settings) {
    StoreTimeout(settings.Timeout);
    StoreDiscoveryTimeout(settings.DiscoveryTimeout);
    StoreRefreshInterval(settings.RefreshInterval);
    const bool trapPortChanged = settings.Network.TrapPort != m_network.TrapPort;
    m_network = settings.Network;
    SetSnmpOptions(m_network);
    // Written now as well as at the end, so a crash keeps what the operator confirmed.
    SaveSettings();
    if (FOrvManager) {
        // Engines copy the communities when created; this one lives for the whole run.
        FOrvManager->ReadCommunity = m_network.ReadCommunity;
        FOrvManager->WriteCommunity = m_network.WriteCommunity;
    }
    // Closed and reopened so the manager binds the new trap port, only when the port changed and
    // the manager's State() is not zero.
    if (trapPortChanged && FOrvManager && FOrvManager->State() != 0) {
        FOrvManager->Close();
        FOrvManager->OpenTrapPort();
    }
    // The station gets the new poll timeout; each child that is a TFrameChild gets the three
    // times, and other children are skipped.
    m_events->Station().SetPollTimeout(FTimeout);
    for (QWidget* child : Children())
        if (auto* frameChild = dynamic_cast<TFrameChild*>(child))
            frameChild->ApplySettings(FTimeout, FDiscoveryTimeout, FRefreshInterval);
}

// The log object exists even when Load throws, so AddTrapLine and the destructor can rely on it.
void TFormMain::OpenTrapLog() {
    m_trapLog = std::make_unique<TTrapLog>(m_options.TrapLogPath);
    try {
        m_trapLog->Load();
    } catch (const EError& error) {
        // An unreadable log is reported; traps of this run are appended to it, and it is
        // not replaced at the end.
        Services().MessageBox(this, error.Message(), QString::fromLatin1(kAppTitle));
    }
}

void TFormMain::WireOrvManager() {
    // Manager messages become error boxes; an empty caption is replaced by the program title.
    FOrvManager->OnMessage = [this](const QString& text, const QString& caption) {
        Services().ErrorBox(this, text,
                            caption.isEmpty() ? QString::fromLatin1(kAppTitle) : caption);
    };
    FOrvManager->OnDiscoveryResponse = [this](const TORVResponse& response) {
        // Dropped when no hosts view is open.
        if (m_hostsView)
            QCoreApplication::postEvent(
                m_hostsView, new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(response));
    };
    FOrvManager->OnTrapLine = [this](const QString& line) { AddTrapLine(line); };
    // Events are the trap log's second consumer.
    FOrvManager->OnTrapClassified = [this](const QString& agent, const TTrapClass& trap,
                                           const QString& text) {
        m_events->Station().TrapReceived(agent, trap, text);
    };
    // Each status text replaces what the status bar shows, with no timeout.
    FOrvManager->OnStatus = [this](const QString& text) { statusBar()->showMessage(text); };
}

void TFormMain::AddTrapLine(const QString& line) {
    // Kept in memory even when the file cannot be written; it is written again at the end.
    // The trap view follows the log through its model.
    if (!m_trapLog->Append(line))
        statusBar()->showMessage(m_trapLog->LastError());
}

void TFormMain::GetTrapLines(QStringList& lines) const {
    // Copies the whole list into the caller's, replacing what it held.
    lines = m_trapLog->Lines();
}

// The sub-window deletes itself on close, and the child is stopped from deleting itself too, so it
// goes once, with its sub-window.
QMdiSubWindow* TFormMain::AddChild(QWidget* child) {
    QMdiSubWindow* sub = m_mdiArea->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    child->setAttribute(Qt::WA_DeleteOnClose, false); // the sub-window owns and deletes it
    // destroyed fires during the teardown; the zero timer defers the refresh until the QPointer
    // fields read null, so the closed view's Start action is enabled again.
    connect(sub, &QObject::destroyed, this, [this] {
        // After the child is gone; the reference to it is already cleared.
        QTimer::singleShot(0, this, [this] {
            UpdateMergedMenus();
            UpdateActions();
        });
    });
    // The events and backups helpers see every child, whatever its type.
    m_events->AttachChild(child);
    m_backups->AttachChild(child);
    sub->show();
    UpdateActions();
    return sub;
}

QList<QMdiSubWindow*> TFormMain::SubWindows() const {
    // Creation order does not change with activation; the reverse loops and the numbered window
    // list rely on it.
    return m_mdiArea->subWindowList(QMdiArea::CreationOrder);
}

QList<QWidget*> TFormMain::Children() const {
    QList<QWidget*> children;
    for (QMdiSubWindow* sub : SubWindows())
        if (sub->widget())
            children.append(sub->widget());
    return children;
}

void TFormMain::UpdateActions() {
    // The QPointer fields turn null when their views are deleted, so a closed view re-enables its
    // Start action.
    acDeviceList->setEnabled(m_hostsView.isNull());
    acTrapView->setEnabled(m_trapView.isNull());
    m_events->acEventView->setEnabled(m_events->EventView() == nullptr);
}

void TFormMain::acDeviceListExecute() {
    // Nothing is opened while a hosts view exists, when no factory is registered or when the
    // factory returns null.
    if (m_hostsView || !HostsViewFactory())
        return;
    QWidget* view = HostsViewFactory()(*this);
    if (!view)
        return;
    m_hostsView = view;
    AddChild(view);
}

void TFormMain::acTrapViewExecute() {
    if (m_trapView)
        return;
    // The view reads the frame's own trap log, so it also shows lines logged before it was opened.
    auto* view = new TFormTrapInfo(*m_trapLog, Services());
    m_trapView = view;
    AddChild(view);
}

void TFormMain::acPreferencesExecute() {
    // The flag stops a second call from opening another dialog while ExecDialog runs the first.
    if (m_preferencesOpen)
        return;
    m_preferencesOpen = true;
    TFormPreferences dialog(CurrentSettings(), Services(), this);
    // Events and backups add their own pages to the same dialog; they are applied only on Accept,
    // after the frame's settings, and Cancel changes nothing.
    TPrefAlertsPage* alerts = m_events->AddPreferencesPage(dialog);
    TPrefBackupsPage* backups = m_backups->AddPreferencesPage(dialog);
    if (Services().ExecDialog(dialog) == QDialog::Accepted) {
        ApplyPreferences(dialog.Settings());
        m_events->ApplyPreferencesPage(*alerts);
        m_backups->ApplyPreferencesPage(*backups);
    }
    m_preferencesOpen = false;
}

void TFormMain::acAboutExecute() {
    // One box for the whole run, kept hidden between showings.
    if (!m_aboutBox)
        m_aboutBox = new TAboutBox(this);
    Services().ExecDialog(*m_aboutBox);
}

void TFormMain::ShowManual(bool index) {
    const QString programDir = QCoreApplication::applicationDirPath();
    // A configured ManualPath wins over the one beside the program; when the file is missing, the
    // box lists every place searched, or only the configured path.
    const QString path =
        m_options.ManualPath.isEmpty() ? StationManualPath(programDir) : m_options.ManualPath;
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        const QStringList places =
            m_options.ManualPath.isEmpty() ? StationManualPlaces(programDir) : QStringList{path};
        Services().MessageBox(
            this,
            QStringLiteral("The manual of %1 was not found. It was looked for "
                           "in:\n%2")
                .arg(QString::fromLatin1(kAppTitle), places.join(QLatin1Char('\n'))),
            QStringLiteral("Help"));
        return;
    }
    const QUrl url =
        StationManualUrl(path, index ? TManualSection::Index : TManualSection::Contents);
    // The viewer is started, not waited for.
    const bool opened = m_options.OpenUrl ? m_options.OpenUrl(url) : QDesktopServices::openUrl(url);
    if (!opened)
        Services().MessageBox(this,
                              QStringLiteral("No program could be started to show the manual. "
                                             "Open it in a web browser:\n%1")
                                  .arg(QDir::toNativeSeparators(path)),
                              QStringLiteral("Help"));
}

void TFormMain::MinimizeAll() {
    // Goes from the last child to the first, as CloseAll and closeEvent do.
    const QList<QMdiSubWindow*> subs = SubWindows();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it)
        (*it)->showMinimized();
}

void TFormMain::MaximizeAll() {
    for (QMdiSubWindow* sub : SubWindows())
        sub->showMaximized();
}

void TFormMain::RestoreAll() {
    for (QMdiSubWindow* sub : SubWindows())
        sub->showNormal();
}

// A child that refuses to close stays open, and the rest are still asked, unlike closeEvent, which
// stops at the first refusal.
void TFormMain::CloseAll() {
    const QList<QMdiSubWindow*> subs = SubWindows();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it)
        (*it)->close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
    // Children first, last child first; one that refuses keeps the frame open.
    const QList<QMdiSubWindow*> subs = SubWindows();
    for (auto it = subs.crbegin(); it != subs.crend(); ++it) {
        if (!(*it)->close()) {
            event->ignore();
            return;
        }
    }
    // Reached only after every child closed; a refusal leaves the frame open and its geometry
    // unsaved.
    SaveFrameGeometry(*this, *m_options.Settings);
    event->accept();
}

void TFormMain::UpdateMergedMenus() {
    // Menus merged for the previous child are removed first; the QPointer check skips those
    // already deleted with their child.
    for (const QPointer<QMenu>& menu : m_mergedMenus)
        if (menu)
            menuBar()->removeAction(menu->menuAction());
    m_mergedMenus.clear();
    QMdiSubWindow* current = m_mdiArea->currentSubWindow();
    if (!current)
        return;
    auto* child = dynamic_cast<TFrameChild*>(current->widget());
    if (!child)
        return;
    for (QMenu* menu : child->MergedMenus()) {
        // The child's menus go in front of Window, in the order MergedMenus returns them.
        menuBar()->insertAction(mmWindow->menuAction(), menu->menuAction());
        m_mergedMenus.append(menu);
    }
}

void TFormMain::RebuildWindowList() {
    // The numbered entries and their separator from the last showing are deleted before new ones
    // are added after the fixed actions.
    for (QAction* action : m_windowListActions) {
        mmWindow->removeAction(action);
        delete action;
    }
    m_windowListActions.clear();
    const QList<QMdiSubWindow*> subs = SubWindows();
    if (subs.isEmpty())
        return;
    m_windowListActions.append(mmWindow->addSeparator());
    int number = 1;
    for (QMdiSubWindow* sub : subs) {
        auto* action =
            mmWindow->addAction(QStringLiteral("&%1 %2").arg(number++).arg(sub->windowTitle()));
        action->setCheckable(true);
        action->setChecked(sub == m_mdiArea->currentSubWindow());
        // Captured as a QPointer, so an entry picked after its window closed does nothing.
        connect(action, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub)
                m_mdiArea->setActiveSubWindow(sub);
        });
        m_windowListActions.append(action);
    }
}
