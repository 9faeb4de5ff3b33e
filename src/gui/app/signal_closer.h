#pragma once
// Turns SIGTERM and SIGINT into a regular close of a window (children first, trap log and
// settings written), through a self-pipe watched by the event loop.

#include <QObject>
#include <QPointer>

class QWidget;
class TStopSignals;

class TSignalCloser : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; one instance per process.
    explicit TSignalCloser(QWidget* window, QObject* parent = nullptr);
    ~TSignalCloser() override;

private:
    void CloseWindow();

    QPointer<QWidget> m_window;
    TStopSignals* m_signals;
};
