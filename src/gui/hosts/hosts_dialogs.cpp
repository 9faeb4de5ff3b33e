/*
 * Each of the three operations calls its hook when one is set, and only without one falls back to
 * the real Qt dialog or event-loop exit. Each Set function swaps in the new hook and returns the
 * old one, so a caller can put it back afterwards. The hooks live in function-local statics, and
 * an empty hook means no hook.
 */
#include "gui/hosts/hosts_dialogs.h"

#include "gui/hosts/form_host_new_edit.h"

#include <QApplication>
#include <QFileDialog>

namespace {

THostFileDialogHook& FileHook() {
    static THostFileDialogHook hook;
    return hook;
}

THostDialogHook& DialogHook() {
    static THostDialogHook hook;
    return hook;
}

TTerminateHook& EndHook() {
    static TTerminateHook hook;
    return hook;
}

} // namespace

QString AskHostFile(QWidget* parent, const QString& title, bool save) {
    if (FileHook())
        return FileHook()(parent, title, save);
    QFileDialog dialog(parent, title);
    dialog.setNameFilter(QStringLiteral("Hosts File (*.hst)"));
    dialog.setDefaultSuffix(QStringLiteral("hst"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // A cancelled dialog, or one accepted with no file selected, gives an empty string, which
    // callers read as cancel.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

THostFileDialogHook SetHostFileDialogHook(THostFileDialogHook hook) {
    return std::exchange(FileHook(), std::move(hook));
}

int ExecHostDialog(TFormHostNewEdit& dialog) {
    if (DialogHook())
        return DialogHook()(dialog);
    return dialog.exec();
}

THostDialogHook SetHostDialogHook(THostDialogHook hook) {
    return std::exchange(DialogHook(), std::move(hook));
}

// With a hook set, only the hook runs and the event loop is left alone.
void TerminateApplication() {
    if (EndHook()) {
        EndHook()();
        return;
    }
    // Leaves the event loop; the frame then closes normally.
    QCoreApplication::exit(1);
}

TTerminateHook SetTerminateHook(TTerminateHook hook) {
    return std::exchange(EndHook(), std::move(hook));
}
