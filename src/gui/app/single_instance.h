#pragma once
// One copy of the station per user: the first copy listens on a local socket named from the
// application title and the user (and the private settings directory, when one is used); a
// second start connects, asks the first to come forward and ends.

#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QWidget;

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    explicit TSingleInstance(const QString& title, const QString& settingsDir = {},
                             QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True when no other copy runs (the start goes on, and this copy listens from now on);
    // false after a running copy was asked to come forward.
    bool ActivatePreviousInstance();
    // The window brought forward when a later copy starts.
    void SetWindow(QWidget* window) { m_window = window; }
    QString ServerName() const { return m_serverName; }

    // What the first copy did for the last request: "restored" or "raised".
    QString LastActivation() const { return m_lastActivation; }

signals:
    void Activated();

private:
    void OnNewConnection();
    QString BringForward();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
    QPointer<QWidget> m_window;
    QString m_lastActivation;
};
