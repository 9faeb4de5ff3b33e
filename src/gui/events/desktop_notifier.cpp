/*
 * Sends each notification to the notification service as an asynchronous Notify call and keeps,
 * per storm, the id the service returned, so that later updates replace it. While a call is out,
 * Show parks an update of the current storm in m_held, and the reply handler sends it through Show
 * again. A failed connection or an error reply goes to Fall, which counts it and calls Fallback if
 * one is set.
 */
#include "gui/events/desktop_notifier.h"

#include "gui/app/main_settings.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace {

// The urgency hint: 0 low, 1 normal, 2 critical.
uchar Urgency(TEventSeverity severity) {
    // Any severity the switch does not name ends at 0, low.
    switch (severity) {
    case TEventSeverity::Critical:
        return 2;
    case TEventSeverity::Warning:
        return 1;
    case TEventSeverity::Information:
        break;
    }
    return 0;
}

} // namespace

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent), m_sessionBus(true) {}

TDesktopNotifier::TDesktopNotifier(const QDBusConnection& connection, QObject* parent)
    : QObject(parent), m_connection(connection) {}

bool TDesktopNotifier::Connect() {
    // Only the default constructor asks for the session bus, and only once the variable is set.
    // Until then every Show retries here and falls back.
    if (!m_connection && m_sessionBus && !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        m_connection = QDBusConnection::sessionBus();
    return m_connection && m_connection->isConnected();
}

void TDesktopNotifier::Fall(const TNotification& notification) {
    ++m_fellBack;
    if (Fallback)
        Fallback(notification);
}

void TDesktopNotifier::Show(const TNotification& notification) {
    if (!Connect()) {
        Fall(notification);
        return;
    }
    // A second held update overwrites the first, so only the newest text of the storm reaches the
    // service.
    if (m_waiting && notification.Storm == m_storm) {
        // The first call of this storm has not told its id yet: the newest update waits for it.
        m_held = notification;
        return;
    }
    Send(notification);
}

void TDesktopNotifier::Send(const TNotification& notification) {
    // Example: the first call of storm 7 sends replaces 0, and its reply stores id 42, so the next
    // update of storm 7 sends replaces 42. A different storm starts over at 0.
    const quint32 replaces = notification.Storm == m_storm ? m_serverId : 0;
    if (notification.Storm != m_storm) {
        m_storm = notification.Storm;
        m_serverId = 0;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"), QVariant::fromValue(Urgency(notification.Severity)));
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("com.vantorel.manager"));
    // Texts from devices are shown as text: a service that reads markup gets it escaped.
    call << QString::fromLatin1(kAppTitle) << replaces << QStringLiteral("com.vantorel.manager")
         << notification.Summary << notification.Body.toHtmlEscaped() << QStringList() << hints
         << qint32(-1);
    m_waiting = true;
    auto* watcher = new QDBusPendingCallWatcher(m_connection->asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                m_waiting = false;
                const QDBusPendingReply<quint32> reply = *finished;
                if (reply.isError()) {
                    Fall(notification);
                } else {
                    ++m_delivered;
                    // A reply that arrives after another storm has gone out does not overwrite
                    // that storm's id.
                    if (notification.Storm == m_storm)
                        m_serverId = reply.value();
                    emit Delivered(reply.value());
                }
                // The held update goes through Show, so it is checked against the connection and
                // the waiting state again.
                if (m_held) {
                    const TNotification held = *std::exchange(m_held, std::nullopt);
                    Show(held);
                }
            });
}
