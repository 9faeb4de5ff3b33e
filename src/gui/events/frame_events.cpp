/*
 * Builds the frame's event side and keeps it running. The constructor reads the alert rules from
 * the settings, creates the station, and wires the Events-view action, the status-bar counter, the
 * optional notifier and tray, and the engine's notify and log signals; it loads the log last.
 * Count changes in the station's model redraw the counter. Each notify request from the engine
 * passes through m_gate, which shows a notification at once or holds one back for the single-shot
 * m_due timer to show later. Rule changes, from the station or from the Preferences page, are
 * written back to the shared settings.
 */
#include "gui/events/frame_events.h"

#include "core/hosts/host_list.h"
#include "core/hosts/row_poll.h"
#include "gui/app/dialog_services.h"
#include "gui/app/form_main.h"
#include "gui/app/form_preferences.h"
#include "gui/app/frame_child.h"
#include "gui/config/form_host_info.h"
#include "gui/events/alerts_tray.h"
#include "gui/events/desktop_notifier.h"
#include "gui/events/event_images.h"
#include "gui/events/form_events.h"
#include "gui/events/pref_alerts_page.h"
#include "gui/hosts/host_monitors.h"

#include <QAction>
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>

namespace {

// Load reports each setting it could not use into `problems`. The constructor shows that list once
// the event loop runs.
TEventRules ReadRules(QSettings& settings, QStringList& problems) {
    TEventRules rules;
    rules.Load(settings, &problems);
    return rules;
}

// Works only on a window that sits inside a QMdiSubWindow, which is its parent widget. A window
// not yet added to the area is left as it is. A minimized sub-window is restored to normal size
// before it is activated and raised.
void BringForward(QMdiArea& area, QWidget& window) {
    auto* sub = qobject_cast<QMdiSubWindow*>(window.parentWidget());
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    area.setActiveSubWindow(sub);
    sub->raise();
}

} // namespace

TFrameEvents::TFrameEvents(TFormMain& frame, std::shared_ptr<QSettings> settings, TOptions options)
    : QObject(&frame), m_frame(frame), m_settings(std::move(settings)) {
    // The rules are read before the station exists, because the station is built from them.
    QStringList problems;
    const TEventRules rules = ReadRules(*m_settings, problems);
    TEventStation::TOptions stationOptions;
    stationOptions.LogPath = options.LogPath;
    m_station = std::make_unique<TEventStation>(rules, stationOptions);

    acEventView = new QAction(QStringLiteral("Start &Events View"), &frame);
    acEventView->setObjectName(QStringLiteral("acEventView"));
    acEventView->setToolTip(QStringLiteral("Start Events View"));
    acEventView->setStatusTip(QStringLiteral("Start Events View"));
    acEventView->setIcon(frame.style()->standardIcon(QStyle::SP_MessageBoxWarning));
    // The action is parented to the frame, so the frame owns it; the slot reopens or raises the
    // single Events view.
    connect(acEventView, &QAction::triggered, this, &TFrameEvents::OpenEventView);

    m_counter = new QToolButton(&frame);
    m_counter->setObjectName(QStringLiteral("tbtnAlerts"));
    m_counter->setAutoRaise(true);
    m_counter->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_counter->setToolTip(QStringLiteral("Unacknowledged warnings and criticals: open the Events "
                                         "view"));
    connect(m_counter, &QToolButton::clicked, this, &TFrameEvents::OpenEventView);
    // A fixed size: a count that changes lays nothing out again (a text of another width
    // would lay out the whole frame window, hosts view and all).
    m_counter->setText(QStringLiteral("99999 alerts"));
    m_counter->setIcon(SeverityIcon(TEventSeverity::Critical));
    // The size is taken while the widest text and the critical icon are set. UpdateCounter
    // replaces both straight after the connection below.
    m_counter->setFixedSize(m_counter->sizeHint());
    frame.statusBar()->addPermanentWidget(m_counter);
    connect(&m_station->Model(), &TEventModel::CountsChanged, this, &TFrameEvents::UpdateCounter);
    // Called once here so the counter shows the station's present counts rather than the sizing
    // text.
    UpdateCounter();

    // With Notifications off there is neither notifier nor tray. Notify still feeds the gate, but
    // ShowNotification drops whatever the gate lets through.
    if (options.Notifications) {
        m_notifier = new TDesktopNotifier(this);
        m_tray = new TAlertsTray(m_station->Model(), QApplication::windowIcon(), this);
        // The fallback uses m_tray, which is set on the line before, so the tray exists whenever
        // the notifier does.
        m_notifier->Fallback = [this](const TNotification& n) { m_tray->ShowMessage(n); };
        connect(m_tray, &TAlertsTray::Activated, this, &TFrameEvents::OpenEventView);
    }
    connect(&m_station->Engine(), &TEventEngine::NotifyRequested, this, &TFrameEvents::Notify);
    // Single-shot: Notify and ShowDue start it again only for the gate's next due time.
    m_due.setSingleShot(true);
    connect(&m_due, &QTimer::timeout, this, &TFrameEvents::ShowDue);

    connect(m_station.get(), &TEventStation::RulesChanged, this, &TFrameEvents::SaveRules);
    // An empty error text means writing to the log works again.
    connect(&m_station->Engine(), &TEventEngine::LogStateChanged, this, [this](const QString& e) {
        m_frame.statusBar()->showMessage(
            e.isEmpty() ? QStringLiteral("The event log is written again.")
                        : QStringLiteral("The event log cannot be written: %1").arg(e));
    });
    connect(m_station.get(), &TEventStation::LogLoaded, this, [this](const QStringList& lines) {
        if (lines.isEmpty())
            return;
        m_frame.Services().MessageBox(
            &m_frame,
            QStringLiteral("Some lines of the event log could not be read and were skipped:\n%1")
                .arg(lines.join(QLatin1Char('\n'))),
            QStringLiteral("Events"), QMessageBox::Ok, QMessageBox::Warning);
    });
    if (!problems.isEmpty()) {
        const QString text = problems.join(QLatin1Char('\n'));
        // `text` is captured by value because `problems` no longer exists when the timer fires.
        QTimer::singleShot(0, this, [this, text] {
            m_frame.Services().MessageBox(&m_frame, text, QStringLiteral("Alerts"), QMessageBox::Ok,
                                          QMessageBox::Warning);
        });
    }
    // Runs last, after LogLoaded is connected, so unreadable log lines reach the message box.
    m_station->LoadLog();
}

TFrameEvents::~TFrameEvents() {
    // Open collapse windows end with the run: their counts reach the log.
    m_station->WaitForLog();
    m_station->Engine().CloseAll();
}

// Worked cases: 3 alerts with 0 criticals gives "3 alerts" and the warning icon. 1 alert that is
// critical gives "1 alert" and the critical icon. 0 alerts gives "0 alerts" and the information
// icon.
void TFrameEvents::UpdateCounter() {
    const TEventModel& model = m_station->Model();
    const int alerts = model.UnacknowledgedAlerts();
    m_counter->setText(alerts == 1 ? QStringLiteral("1 alert")
                                   : QStringLiteral("%1 alerts").arg(alerts));
    m_counter->setIcon(SeverityIcon(model.UnacknowledgedCriticals() > 0 ? TEventSeverity::Critical
                                    : alerts > 0                        ? TEventSeverity::Warning
                                                 : TEventSeverity::Information));
}

// A child that is not a TFrameChild, or a null child, is left untouched; the dynamic_cast yields
// null for both.
void TFrameEvents::AttachChild(QWidget* child) {
    if (auto* frameChild = dynamic_cast<TFrameChild*>(child))
        frameChild->AttachEvents(*m_station);
}

void TFrameEvents::OpenEventView() {
    // m_view is a QPointer, so once the view object is destroyed it reads null and a new view is
    // built below.
    if (m_view) {
        BringForward(*m_frame.MdiArea(), *m_view);
        return;
    }
    auto* view = new TFormEvents(*m_station, m_frame.Services());
    // The view asks the frame for monitors through this callback, so the view itself never needs
    // to see the frame.
    view->OnOpenMonitor = [this](const QString& address) { return OpenMonitor(address); };
    m_view = view;
    m_frame.AddChild(view);
    // Runs after AddChild, so the frame's actions are updated with the new child in place.
    m_frame.UpdateActions();
}

bool TFrameEvents::OpenMonitor(const QString& address) {
    // A monitor already open for the address is raised and counts as success, whatever the host's
    // status.
    if (TFormHostInfo* open = FindHostWindow(m_frame.MdiArea(), address)) {
        if (auto* widget = dynamic_cast<QWidget*>(open))
            BringForward(*m_frame.MdiArea(), *widget);
        return true;
    }
    TDeviceInfo device;
    // With a hosts list, only an online row is used. An unknown or offline host returns false
    // before any monitor is made.
    if (const THostList* hosts = m_station->Hosts()) {
        const THostRow* row = hosts->Model().FindRow(address);
        if (!row || row->Device.Status != hsOnline)
            return false;
        device = row->Device;
    } else {
        // No hosts view: the product the newest event of the host names.
        const TEventModel& model = m_station->Model();
        for (int i = model.Count() - 1; i >= 0 && device.ProductType == 0; --i)
            if (model.At(i).Host == address)
                device.ProductType = model.At(i).ProductType;
        device.Address = address;
    }
    // An unmanaged product, or no factory registered, gives false without trying.
    if (!IsManagedProduct(device.ProductType) || !MonitorFactory())
        return false;
    try {
        if (QWidget* monitor = MonitorFactory()(device, m_frame.Timeout(), m_frame.Services())) {
            m_frame.AddChild(monitor);
            return true;
        }
    } catch (const EError& error) {
        m_frame.Services().ErrorBox(&m_frame, error.Message(), QStringLiteral("Error"));
    }
    return false;
}

void TFrameEvents::Notify(const TEventRecord& record) {
    // The gate decides whether this record is shown now; it may also keep a notification pending
    // for later.
    if (std::optional<TNotification> now = m_gate.Offer(record, m_station->Engine().Now()))
        ShowNotification(*now);
    const qint64 due = m_gate.NextDue();
    // A negative NextDue starts nothing, and a running timer is not pushed back. Example: due
    // 5000, now 3200 starts 1800 ms; a due time already past starts 0.
    if (due >= 0 && !m_due.isActive())
        m_due.start(static_cast<int>(std::max<qint64>(0, due - m_station->Engine().Now())));
}

void TFrameEvents::ShowDue() {
    // After showing what is due, the timer is started again while the gate still has something
    // pending.
    if (std::optional<TNotification> due = m_gate.Due(m_station->Engine().Now()))
        ShowNotification(*due);
    const qint64 next = m_gate.NextDue();
    if (next >= 0)
        m_due.start(static_cast<int>(std::max<qint64>(0, next - m_station->Engine().Now())));
}

void TFrameEvents::ShowNotification(const TNotification& notification) {
    if (m_notifier)
        m_notifier->Show(notification);
}

TPrefAlertsPage* TFrameEvents::AddPreferencesPage(TFormPreferences& dialog) {
    // The page starts from the station's current rules. The dialog calls Check to validate the
    // page before it is accepted.
    auto* page = new TPrefAlertsPage(m_station->Rules());
    dialog.AddPage(QStringLiteral("Alerts"), page, [page] { return page->Check(); });
    return page;
}

void TFrameEvents::ApplyPreferencesPage(const TPrefAlertsPage& page) {
    // Saved at once, so the settings hold the new rules even if the station raises no RulesChanged
    // for them.
    m_station->SetRules(page.Rules());
    SaveRules();
}

// Writes through the settings object shared with the frame.
void TFrameEvents::SaveRules() {
    m_station->Rules().Save(*m_settings);
}
