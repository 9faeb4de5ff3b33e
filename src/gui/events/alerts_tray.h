#pragma once
// The tray icon: the application's icon with the number of unacknowledged critical events in a
// badge; its tooltip says the numbers; a click opens the Events view. It also shows the
// notifications that no notification service took. Made only where the desktop has a tray.

#include "core/events/notify_gate.h"

#include <QIcon>
#include <QObject>

class QSystemTrayIcon;
class TEventModel;

class TAlertsTray : public QObject {
    Q_OBJECT
public:
    TAlertsTray(TEventModel& model, const QIcon& base, QObject* parent = nullptr);

    bool Available() const { return m_icon != nullptr; }
    // A notification as a tray message (nothing without a tray).
    void ShowMessage(const TNotification& notification);
    QString ToolTip() const;
    int ShownCount() const { return m_shown; }

signals:
    void Activated();

private:
    void Update();

    TEventModel& m_model;
    QIcon m_base;
    QSystemTrayIcon* m_icon = nullptr;
    int m_shown = -1;
};
