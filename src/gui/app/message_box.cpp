/*
 * Routes message boxes through an optional global hook, and shows a real modal QMessageBox when no
 * hook is set.
 */
#include "gui/app/message_box.h"

namespace {
// Empty at start; a single hook for the whole process.
TMessageBoxHook g_hook;
}

QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons) {
    if (g_hook)
        return g_hook(parent, icon, caption, text, buttons);
    QMessageBox box(icon, caption, text, buttons, parent);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook) {
    // Moving the old hook out hands it to the caller, who can reinstall it later.
    TMessageBoxHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}
