/*
 * Provides a fake notification service that records each Notify call, or refuses it with a D-Bus
 * error, and a test-owned dbus-daemon that tests connect to by its printed address. TPrivateBus
 * starts the daemon in its constructor and takes the first line it prints as the address. Connect
 * opens a named connection and remembers the name so the destructor can drop it before stopping
 * the daemon. Serve needs a started bus: it exports the service's slots at the notifications
 * object path, then claims the service name.
 */
#include "fake_notifications.h"

#include <QDBusMessage>

uint TFakeNotifications::Notify(const QString& app, uint replaces, const QString& icon,
                                const QString& summary, const QString& body, const QStringList&,
                                const QVariantMap& hints, int timeout) {
    if (Fail) {
        // The caller gets the error reply, and no call is recorded.
        sendErrorReply(QDBusError::Failed, QStringLiteral("the fake service refuses"));
        return 0;
    }
    // A nonzero replaces is answered with that same id; otherwise ids count up from 101, because
    // m_next starts at 100 and is incremented before use.
    const uint id = replaces != 0 ? replaces : ++m_next;
    Calls.push_back({app, replaces, icon, summary, body, hints, timeout, id});
    return id;
}

TPrivateBus::TPrivateBus() {
    m_daemon.setProgram(QStringLiteral("dbus-daemon"));
    m_daemon.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                           QStringLiteral("--nopidfile"), QStringLiteral("--print-address")});
    m_daemon.start();
    if (!m_daemon.waitForStarted(5000)) {
        m_error = QStringLiteral("dbus-daemon did not start: %1").arg(m_daemon.errorString());
        return;
    }
    // Waits in 5 s steps until a whole line is buffered; if the daemon goes quiet or exits first,
    // the address stays empty and the error below is set.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_error = QStringLiteral("dbus-daemon printed no address: %1")
                      .arg(QString::fromUtf8(m_daemon.readAllStandardError()));
}

TPrivateBus::~TPrivateBus() {
    for (const QString& name : m_connections)
        QDBusConnection::disconnectFromBus(name);
    // Connections are dropped first; the daemon then gets 3 s to exit after terminate before it is
    // killed.
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(3000);
        }
    }
}

QDBusConnection TPrivateBus::Connect(const QString& name) const {
    // The const_cast lets a const bus still record the name, so the destructor disconnects it.
    const_cast<QStringList&>(m_connections) << name;
    return QDBusConnection::connectToBus(m_address, name);
}

bool TPrivateBus::Serve(TFakeNotifications& service) {
    QDBusConnection connection = Connect(QStringLiteral("fake-notification-service"));
    // Short-circuits: the object is exported only on a live connection, and the name is claimed
    // only once the object is there.
    return connection.isConnected() &&
           connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                                     QDBusConnection::ExportAllSlots) &&
           connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
}
