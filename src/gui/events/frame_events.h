#pragma once
// Events in the frame window: the station's event engine (TEventStation) and what shows it:
// the Events view (Start menu, acEventView), the status-bar counter of unacknowledged warnings
// and criticals (a click opens the view), desktop notifications (one per storm; the tray icon's
// message when no notification service answers), the tray icon with the number of
// unacknowledged criticals, the Preferences page "Alerts", and the hand-over of the station to
// every child the frame adds (TFrameChild::AttachEvents). The frame owns one.

#include "core/events/event_station.h"
#include "core/events/notify_gate.h"
#include "gui/events/form_events.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>
#include <memory>

class QAction;
class QToolButton;
class TAlertsTray;
class TDesktopNotifier;
class TFormMain;
class TFormPreferences;
class TPrefAlertsPage;

class TFrameEvents : public QObject {
    Q_OBJECT
public:
    struct TOptions {
        // The event log; none (events in memory only) when empty.
        QString LogPath;
        // Desktop notifications and the tray icon (tests of other windows leave them off).
        bool Notifications = true;
    };

    // The rules come from `settings` (group "Alerts"); what cannot be used is said once, after
    // the frame is shown.
    TFrameEvents(TFormMain& frame, std::shared_ptr<QSettings> settings, TOptions options);
    ~TFrameEvents() override;

    TEventStation& Station() { return *m_station; }
    QAction* acEventView;
    QToolButton* Counter() const { return m_counter; }
    TDesktopNotifier* Notifier() const { return m_notifier; }
    TAlertsTray* Tray() const { return m_tray; }
    TNotifyGate& Gate() { return m_gate; }

    // Hands the station to a child the frame adds.
    void AttachChild(QWidget* child);
    // Opens the Events view, or brings it forward.
    void OpenEventView();
    TFormEvents* EventView() const { return m_view; }
    // Opens (or brings forward) the monitor of a host; false when the host is not known as a
    // managed device.
    bool OpenMonitor(const QString& address);

    // The page "Alerts" of a Preferences dialog, and the rules it holds once OK was pressed.
    TPrefAlertsPage* AddPreferencesPage(TFormPreferences& dialog);
    void ApplyPreferencesPage(const TPrefAlertsPage& page);

private:
    void Notify(const TEventRecord& record);
    void ShowNotification(const TNotification& notification);
    void ShowDue();
    void UpdateCounter();
    void SaveRules();

    TFormMain& m_frame;
    std::shared_ptr<QSettings> m_settings;
    std::unique_ptr<TEventStation> m_station;
    QPointer<TFormEvents> m_view;
    QToolButton* m_counter = nullptr;
    TDesktopNotifier* m_notifier = nullptr;
    TAlertsTray* m_tray = nullptr;
    TNotifyGate m_gate;
    QTimer m_due;
};
