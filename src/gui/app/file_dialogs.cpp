/*
 * Sends open and save file questions to an installed hook when there is one, otherwise to a modal
 * QFileDialog, so tests can answer them without a dialog.
 */
#include "gui/app/file_dialogs.h"

#include <QFileDialog>

namespace {

TFileDialogHook g_hook;

// In open mode only an existing file can be accepted; in save mode any name can, with `suffix`
// added when none was typed.
QString Ask(QWidget* parent, bool save, const QString& filter, const QString& suffix) {
    if (g_hook)
        return g_hook(parent, save, filter, suffix);
    QFileDialog dialog(parent);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(suffix);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().front();
}

} // namespace

QString AskOpenFileName(QWidget* parent, const QString& filter, const QString& suffix) {
    return Ask(parent, false, filter, suffix);
}

QString AskSaveFileName(QWidget* parent, const QString& filter, const QString& suffix) {
    return Ask(parent, true, filter, suffix);
}

// The previous hook is handed back, so a test can put it back when it is done.
TFileDialogHook SetFileDialogHook(TFileDialogHook hook) {
    TFileDialogHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}
