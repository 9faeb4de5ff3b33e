#pragma once
// A window busy with a long exchange that lets events run (repaints, progress, timers): while
// it is busy, user input to the window's widgets is dropped and the window refuses to close,
// so nothing can start a second exchange or delete the window under the running one. Other
// windows are left alone (a modal window keeps input from them anyway); paint events, timers
// and posted events still run.
//
// QDialog::reject() (Escape, a Cancel button) hides a dialog without a close event: a dialog
// with a guard also refuses reject() while Busy().
//
// The window may be a top-level window or a child of one (an MDI child); widgets it names
// with AllowInput (a button that stops the exchange) keep taking input while it is busy.

#include <QEvent>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class TBusyInputGuard : public QObject {
    Q_OBJECT
public:
    // Watches `window` (which owns the guard).
    explicit TBusyInputGuard(QWidget& window);
    ~TBusyInputGuard() override;

    bool Busy() const { return m_busy; }
    void SetBusy(bool busy);
    // Input to `widget` (and its children) passes while busy.
    void AllowInput(QWidget& widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool Allowed(const QWidget& widget) const;

    QWidget& m_window;
    bool m_busy = false;
    QList<QPointer<QWidget>> m_allowed;
};

// Mouse, key, wheel, touch, tablet, shortcut and context-menu events.
bool IsUserInput(QEvent::Type type);

// Runs the pending events (repaints, timers, posted events) during a long exchange; a busy
// window's guard drops the user's input among them.
void ProcessProgressEvents();
