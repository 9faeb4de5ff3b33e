#pragma once
// A private session bus (dbus-daemon started by the test) with a fake freedesktop notification
// service on it that records every Notify call.

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>
#include <vector>

class TFakeNotifications : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TCall {
        QString App;
        uint Replaces = 0;
        QString Icon;
        QString Summary;
        QString Body;
        QVariantMap Hints;
        int Timeout = 0;
        uint Id = 0; // what the service answered
    };
    std::vector<TCall> Calls;
    bool Fail = false; // answer every call with an error

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout);
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }

private:
    uint m_next = 100;
};

// dbus-daemon on a private address for the test's lifetime.
class TPrivateBus {
public:
    TPrivateBus();
    ~TPrivateBus();
    bool Started() const { return !m_address.isEmpty(); }
    const QString& Address() const { return m_address; }
    QString ErrorText() const { return m_error; }
    // A connection of its own to the bus.
    QDBusConnection Connect(const QString& name) const;
    // Puts the fake service on the bus.
    bool Serve(TFakeNotifications& service);

private:
    QProcess m_daemon;
    QString m_address;
    QString m_error;
    QStringList m_connections;
};
