#pragma once
// SIGTERM and SIGINT as a Qt signal: the handler only writes to a self-pipe; the event loop
// reads it and emits Arrived, so whatever ends the program runs as ordinary code (files
// flushed, settings written). One instance per process; the default handlers come back when it
// goes.

#include <QObject>

class QSocketNotifier;

class TStopSignals : public QObject {
    Q_OBJECT
public:
    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;

    // False when the self-pipe could not be made (the signals then keep their defaults).
    bool Installed() const { return m_notifier != nullptr; }

signals:
    void Arrived();

private:
    void Drain();

    QSocketNotifier* m_notifier = nullptr;
};
