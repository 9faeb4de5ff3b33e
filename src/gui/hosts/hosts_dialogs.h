#pragma once
// The hosts view's file dialogs, its modal host address dialog and its program end go
// through these replaceable functions, so that tests run without blocking windows.
// (Message boxes go through ShowMessageBox of the shell.)

#include <QString>
#include <functional>

class QWidget;
class TFormHostNewEdit;

// Asks for a host table file; empty when the operator cancelled. A name typed without an
// extension gets ".hst".
using THostFileDialogHook =
    std::function<QString(QWidget* parent, const QString& title, bool save)>;
QString AskHostFile(QWidget* parent, const QString& title, bool save);
THostFileDialogHook SetHostFileDialogHook(THostFileDialogHook hook);

// Shows the host address dialog modally; returns its result (QDialog::Accepted or Rejected).
using THostDialogHook = std::function<int(TFormHostNewEdit& dialog)>;
int ExecHostDialog(TFormHostNewEdit& dialog);
THostDialogHook SetHostDialogHook(THostDialogHook hook);

// Ends the program after an inconsistency was reported.
using TTerminateHook = std::function<void()>;
void TerminateApplication();
TTerminateHook SetTerminateHook(TTerminateHook hook);
