#pragma once
// Desktop notifications through the freedesktop notification service
// (org.freedesktop.Notifications on the session bus, over QtDBus). Each storm is one
// notification: its updates replace the storm's earlier one (replaces_id). Calls never block:
// they go out asynchronously, and a call that no service answers (no session bus, no service,
// an error) falls back to Fallback (the tray icon's message).
//
// Without DBUS_SESSION_BUS_ADDRESS there is no session bus to ask: the notifier does not start
// one (no autolaunch) and uses the fallback.

#include "core/events/notify_gate.h"

#include <QDBusConnection>
#include <QObject>
#include <functional>
#include <optional>

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

    // On the session bus, connected when the first notification goes out.
    explicit TDesktopNotifier(QObject* parent = nullptr);
    // On this connection (a private bus in tests).
    TDesktopNotifier(const QDBusConnection& connection, QObject* parent = nullptr);

    // What is shown when the service does not answer.
    std::function<void(const TNotification& notification)> Fallback;

    void Show(const TNotification& notification);

    int DeliveredCount() const { return m_delivered; } // answered by the service
    int FellBackCount() const { return m_fellBack; }

signals:
    // The service answered a notification with its id.
    void Delivered(quint32 id);

private:
    bool Connect();
    void Send(const TNotification& notification);
    void Fall(const TNotification& notification);

    std::optional<QDBusConnection> m_connection;
    bool m_sessionBus = false;
    quint64 m_storm = 0;    // the storm of m_serverId
    quint32 m_serverId = 0; // the service's id of the storm's notification
    bool m_waiting = false; // a call is out; updates wait for its id
    std::optional<TNotification> m_held;
    int m_delivered = 0;
    int m_fellBack = 0;
};
