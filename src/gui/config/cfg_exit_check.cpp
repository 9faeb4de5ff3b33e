/*
 * Watches boxes through an event filter. A focus loss caused neither by another window nor by a
 * popup schedules BoxExit for the next turn of the event loop. BoxExit runs the page's check and,
 * on refusal, shows the error and puts the focus back on the box.
 */
#include "gui/config/cfg_exit_check.h"

#include "gui/app/dialog_services.h"
#include "gui/config/form_cfg_child.h"
#include "gui/config/form_cfg_parent.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPointer>
#include <QTimer>

TCfgExitCheck::TCfgExitCheck(TFormCfgChild& page, TCheck check)
    : QObject(&page), m_page(page), m_check(std::move(check)) {}

void TCfgExitCheck::Watch(QWidget* box) {
    box->installEventFilter(this);
}

bool TCfgExitCheck::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut && watched->isWidgetType()) {
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Another window (or a menu) took the focus: the operator has not left the box.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            QPointer<QWidget> box = static_cast<QWidget*>(watched);
            // The zero timer lets the focus change finish so focusWidget names the new control;
            // the QPointer drops the call if the box was deleted meanwhile.
            QTimer::singleShot(0, this, [this, box] {
                if (box)
                    BoxExit(box);
            });
        }
    }
    // The event is never consumed, so the box still gets its FocusOut.
    return QObject::eventFilter(watched, event);
}

void TCfgExitCheck::BoxExit(QWidget* box) {
    // m_checking stops the focus moves caused by the error box itself from starting a second
    // check.
    if (m_checking || m_page.Loading() || !m_page.OwnerDialog || !m_page.isVisible())
        return;
    // Only a move to another control of this page is checked.
    QWidget* now = QApplication::focusWidget();
    // Focus on nothing, on the box or a child of it, or on a control outside the page, is not
    // checked.
    if (!now || now == box || box->isAncestorOf(now) || !m_page.isAncestorOf(now))
        return;
    const QString refusal = m_check(box);
    if (refusal.isEmpty())
        return;
    m_checking = true;
    m_page.OwnerDialog->Services().ErrorBox(&m_page, refusal, QStringLiteral("Error"));
    // The focus is set back before m_checking is cleared, so that move does not check again.
    box->setFocus(Qt::OtherFocusReason);
    m_checking = false;
}
