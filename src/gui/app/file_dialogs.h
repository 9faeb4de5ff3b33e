#pragma once
// Open and save file dialogs behind replaceable functions, so tests answer them without a
// modal dialog.

#include <QString>
#include <functional>

class QWidget;

// (parent, save?, filter, default suffix) -> chosen file name, empty when cancelled.
using TFileDialogHook = std::function<QString(QWidget* parent, bool save, const QString& filter,
                                              const QString& suffix)>;

QString AskOpenFileName(QWidget* parent, const QString& filter, const QString& suffix);
QString AskSaveFileName(QWidget* parent, const QString& filter, const QString& suffix);
// Installs a replacement (empty restores the real dialogs); returns the previous one.
TFileDialogHook SetFileDialogHook(TFileDialogHook hook);
