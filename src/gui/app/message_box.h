#pragma once
// Every message box of the station's shell goes through ShowMessageBox, so that tests can
// replace the dialog by a recorder (a modal box would block an offscreen test).

#include <QMessageBox>
#include <QString>
#include <functional>

using TMessageBoxHook = std::function<QMessageBox::StandardButton(
    QWidget* parent, QMessageBox::Icon icon, const QString& caption, const QString& text,
    QMessageBox::StandardButtons buttons)>;

// Shows a modal box (or calls the installed hook) and returns the button pressed.
QMessageBox::StandardButton ShowMessageBox(QWidget* parent, QMessageBox::Icon icon,
                                           const QString& caption, const QString& text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);
inline void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text) {
    ShowMessageBox(parent, QMessageBox::Critical, caption, text);
}

// Installs a replacement (an empty hook restores the real dialog); returns the previous one.
TMessageBoxHook SetMessageBoxHook(TMessageBoxHook hook);
