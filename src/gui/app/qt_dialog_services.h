/*
 * Declares the Qt implementation of the dialog services interface. Each override answers one kind
 * of request: a message box, an open or save file name, an input text, a modal dialog run, or the
 * wait window's show, host text, hide and end. The wait window is owned through m_wait and reached
 * by WaitWindow.
 */
#pragma once
// The dialog services of the running station: real Qt dialogs and the wait window.

#include "gui/app/dialog_services.h"

#include <memory>

class TFormWait;

class TQtDialogServices : public TDialogServices {
public:
    TQtDialogServices();
    // Defined out of line because TFormWait is only forward-declared here, and std::unique_ptr
    // must see the complete type where it deletes it.
    ~TQtDialogServices() override;

    QMessageBox::StandardButton MessageBox(QWidget* parent, const QString& text,
                                           const QString& caption,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::Icon icon) override;
    QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& suffix, const QString& directory = {}) override;
    QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                         const QString& suffix, const QString& directory = {}) override;
    QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                     const QString& value, bool* ok) override;
    int ExecDialog(QDialog& dialog) override;
    void ShowWait() override;
    void SetWaitHost(const QString& host) override;
    void HideWait() override;
    void Terminate() override;

    // The wait window, created hidden when first needed.
    TFormWait& WaitWindow();

private:
    std::unique_ptr<TFormWait> m_wait;
};
