/*
 * Provides the dialog services with real Qt dialogs: message boxes, file choosers, a text prompt
 * and a wait window that this object creates on demand and owns. Each modal call runs the dialog's
 * own event loop and returns when the dialog closes.
 */
#include "gui/app/qt_dialog_services.h"

#include "gui/app/form_wait.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>

namespace {

// Shared by both file calls: save allows a new name, open requires an existing file. Cancel or an
// empty selection returns an empty string; otherwise the first selected file is returned.
QString AskFileName(QWidget* parent, bool save, const QString& title, const QString& filter,
                    const QString& suffix, const QString& directory) {
    QFileDialog dialog(parent, title, directory);
    dialog.setNameFilter(filter);
    // The suffix is added to a name typed without one.
    dialog.setDefaultSuffix(suffix);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

TQtDialogServices::TQtDialogServices() = default;

TQtDialogServices::~TQtDialogServices() = default;

// This path does not consult the ShowMessageBox hook; it always opens a real box.
QMessageBox::StandardButton TQtDialogServices::MessageBox(QWidget* parent, const QString& text,
                                                          const QString& caption,
                                                          QMessageBox::StandardButtons buttons,
                                                          QMessageBox::Icon icon) {
    QMessageBox box(icon, caption, text, buttons, parent);
    // Texts may come from a device or a server: never read as markup.
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString TQtDialogServices::OpenFileName(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& suffix,
                                        const QString& directory) {
    return AskFileName(parent, false, title, filter, suffix, directory);
}

QString TQtDialogServices::SaveFileName(QWidget* parent, const QString& title,
                                        const QString& filter, const QString& suffix,
                                        const QString& directory) {
    return AskFileName(parent, true, title, filter, suffix, directory);
}

QString TQtDialogServices::InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                                    const QString& value, bool* ok) {
    QInputDialog dialog(parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (ok)
        *ok = accepted;
    // On cancel the original value comes back, so a caller that ignores ok still gets usable text;
    // ok may be null.
    return accepted ? dialog.textValue() : value;
}

int TQtDialogServices::ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

// Created on first use without a parent and owned by m_wait, so it lives until this object is
// destroyed.
TFormWait& TQtDialogServices::WaitWindow() {
    if (!m_wait)
        m_wait = std::make_unique<TFormWait>();
    return *m_wait;
}

void TQtDialogServices::ShowWait() {
    WaitWindow().show();
}

void TQtDialogServices::SetWaitHost(const QString& host) {
    WaitWindow().SetWaitHost(host);
}

// Hiding never creates the window, so HideWait before any ShowWait does nothing.
void TQtDialogServices::HideWait() {
    if (m_wait)
        m_wait->hide();
}

// Exit code 1 is what the running event loop's exec returns to its caller.
void TQtDialogServices::Terminate() {
    // Leaves the event loop; the frame then closes normally.
    QCoreApplication::exit(1);
}
