/*
 * While busy, TBusyInputGuard filters every event of the application. User input aimed at the
 * window or its child widgets is swallowed unless it targets an allowed widget, and closing the
 * window is refused. SetBusy installs and removes the filter, and the destructor removes it if
 * still busy. ProcessProgressEvents runs pending events, so painting and progress go on while
 * input is blocked.
 */
#include "gui/app/busy_input_guard.h"

#include <QApplication>
#include <QWidget>

// Mouse moves and hover are not listed, so they still reach their widgets.
bool IsUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

void ProcessProgressEvents() {
    // Input delivered here passes through the guard's filter when it is busy.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Parented to the window, so the guard is deleted with it.
TBusyInputGuard::TBusyInputGuard(QWidget& window) : QObject(&window), m_window(window) {}

TBusyInputGuard::~TBusyInputGuard() {
    if (m_busy)
        qApp->removeEventFilter(this);
}

void TBusyInputGuard::SetBusy(bool busy) {
    // Repeated calls with the same value do nothing, so the filter is never installed twice.
    if (m_busy == busy)
        return;
    m_busy = busy;
    // On the application: input reaches a child widget before its window sees anything.
    if (busy)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

void TBusyInputGuard::AllowInput(QWidget& widget) {
    // Held by QPointer: a widget destroyed later turns null and is skipped.
    m_allowed << &widget;
}

bool TBusyInputGuard::Allowed(const QWidget& widget) const {
    for (const QPointer<QWidget>& allowed : m_allowed)
        if (allowed && (allowed == &widget || allowed->isAncestorOf(&widget)))
            return true;
    return false;
}

bool TBusyInputGuard::eventFilter(QObject* watched, QEvent* event) {
    if (m_busy && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == &m_window && event->type() == QEvent::Close) {
            // Returning true stops delivery, so the window stays open.
            event->ignore(); // a close event is accepted unless refused
            return true;
        }
        // isAncestorOf stops at window borders: a box the window opens is not its input.
        if (IsUserInput(event->type()) && (widget == &m_window || m_window.isAncestorOf(widget)) &&
            !Allowed(*widget))
            return true;
    }
    // Every other event, and all events while not busy, pass on unchanged.
    return QObject::eventFilter(watched, event);
}
