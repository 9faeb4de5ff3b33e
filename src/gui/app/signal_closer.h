#pragma once
// Turns SIGTERM and SIGINT into a regular close of a window (children first, trap log and
// settings written), through a self-pipe watched by the event loop.

#include <QObject>
#include <QPointer>

class QSocketNotifier;
class QWidget;

class TSignalCloser : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit TSignalCloser(QWidget* window, QObject* parent = nullptr);
    ~TSignalCloser() override;

private:
    void SignalArrived();
    void CloseWindow();

    QPointer<QWidget> m_window;
    QSocketNotifier* m_notifier = nullptr;
};
