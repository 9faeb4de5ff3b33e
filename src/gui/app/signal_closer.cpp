#include "gui/app/signal_closer.h"

#include "core/common/stop_signals.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

TSignalCloser::TSignalCloser(QWidget* window, QObject* parent)
    : QObject(parent), m_window(window), m_signals(new TStopSignals(this)) {
    connect(m_signals, &TStopSignals::Arrived, this, &TSignalCloser::CloseWindow);
}

TSignalCloser::~TSignalCloser() = default;

void TSignalCloser::CloseWindow() {
    if (!m_window)
        return;
    // A modal dialog runs its own event loop inside a handler of some window; closing the
    // frame under it would delete that window while its handler still runs. End the
    // dialogs first (as Cancel would) and close once their handlers have returned.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        QTimer::singleShot(50, this, &TSignalCloser::CloseWindow);
        return;
    }
    m_window->close();
}
