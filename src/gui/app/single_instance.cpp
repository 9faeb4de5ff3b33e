/*
 * Keeps one running copy per socket name. The constructor derives that name from the title, the
 * user id and the settings folder. ActivatePreviousInstance then either asks a copy already
 * listening to come forward, or makes this copy the listener. The listener answers each "activate"
 * line by restoring or raising the window given to SetWindow. It replies with what it did, keeps
 * that in m_lastActivation and emits Activated. No request is served before
 * ActivatePreviousInstance has created m_server.
 */
#include "gui/app/single_instance.h"

#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>
#include <unistd.h>

TSingleInstance::TSingleInstance(const QString& title, const QString& settingsDir, QObject* parent)
    : QObject(parent) {
    // The newline separators keep parts from running together: title "a1" with uid 2 and title "a"
    // with uid 12 give different keys.
    QByteArray key = title.toUtf8() + '\n' + QByteArray::number(::getuid());
    if (!settingsDir.isEmpty())
        key += '\n' + settingsDir.toUtf8();
    // Short enough for a socket path, stable for the same title, user and settings.
    m_serverName = QStringLiteral("vantorel-manager-") +
                   QString::fromLatin1(
                       QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::ActivatePreviousInstance() {
    {
        QLocalSocket socket;
        socket.connectToServer(m_serverName);
        // A connection within a second means another copy owns the name, so this start is to end.
        if (socket.waitForConnected(1000)) {
            socket.write("activate\n");
            socket.waitForBytesWritten(1000);
            // Wait for the first copy's answer so it has acted before this one ends.
            socket.waitForReadyRead(2000);
            // The reply itself is not checked: a copy that accepted the connection counts as
            // running even if it does not answer in time.
            return false;
        }
    }
    // Nobody answered: a socket left by a copy that crashed is stale.
    QLocalServer::removeServer(m_serverName);
    m_server = new QLocalServer(this);
    // UserAccessOption limits the socket to the same user, as the uid in the name does.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
    m_server->listen(m_serverName);
    return true;
}

void TSingleInstance::OnNewConnection() {
    // Drains all pending connections, since one newConnection signal can stand for several.
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A request is handled only once a whole line has arrived; a partial line waits for
            // the next readyRead.
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine().trimmed();
            // Any other line is consumed and gets no reply.
            if (request == "activate") {
                m_lastActivation = BringForward();
                // The reply line is what lets the second copy's waitForReadyRead return once this
                // copy has acted.
                socket->write(m_lastActivation.toLatin1() + '\n');
                socket->flush();
                emit Activated();
            }
        });
    }
}

QString TSingleInstance::BringForward() {
    // With no window set, or one already destroyed (m_window is a QPointer), nothing is done but
    // "raised" is still reported.
    if (!m_window)
        return QStringLiteral("raised");
    if (m_window->isMinimized()) {
        // Only the minimized bit is cleared, so a window that was maximized comes back maximized.
        m_window->setWindowState((m_window->windowState() & ~Qt::WindowMinimized) |
                                 Qt::WindowActive);
        m_window->show();
        return QStringLiteral("restored");
    }
    m_window->raise();
    m_window->activateWindow();
    return QStringLiteral("raised");
}
