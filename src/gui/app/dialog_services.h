#pragma once
// The one way windows reach modal boxes and dialogs, file dialogs, input boxes, the wait
// window and the end of the program. The frame window owns one and passes it to every window
// it creates (and they to theirs); tests pass a scripted one, so no dialog blocks them and
// every question asked is on record.

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

class TDialogServices {
public:
    virtual ~TDialogServices() = default;

    // A modal message box showing `text` as plain text (it may come from a device); returns
    // the button pressed.
    virtual QMessageBox::StandardButton
    MessageBox(QWidget* parent, const QString& text, const QString& caption,
               QMessageBox::StandardButtons buttons = QMessageBox::Ok,
               QMessageBox::Icon icon = QMessageBox::Warning) = 0;
    // An error box with the OK button.
    void ErrorBox(QWidget* parent, const QString& text, const QString& caption) {
        MessageBox(parent, text, caption, QMessageBox::Ok, QMessageBox::Critical);
    }

    // The file the operator chose, with its full path; empty when cancelled. `filter` as Qt
    // writes name filters ("Hosts File (*.hst)"); `suffix` (without the dot) is added to a
    // name typed without one; `directory` is the folder the dialog opens in (empty: the file
    // dialog's own choice).
    virtual QString OpenFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& suffix, const QString& directory = {}) = 0;
    virtual QString SaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                 const QString& suffix, const QString& directory = {}) = 0;

    // A one-line input box showing `value`: the text confirmed with OK, or `value` unchanged
    // on Cancel. `ok` (when given) tells which.
    virtual QString InputBox(QWidget* parent, const QString& caption, const QString& prompt,
                             const QString& value, bool* ok = nullptr) = 0;

    // Shows `dialog` modally and returns its result (QDialog::Accepted or Rejected).
    virtual int ExecDialog(QDialog& dialog) = 0;

    // The wait window: shown (not modally) while polls are stopped one by one, with the
    // address of the host being waited for.
    virtual void ShowWait() = 0;
    virtual void SetWaitHost(const QString& host) = 0;
    virtual void HideWait() = 0;

    // Ends the program after an error that left it inconsistent (the event loop ends, the
    // frame window still writes its trap log and settings).
    virtual void Terminate() = 0;
};

// Shows the wait window for its lifetime.
class TWaitScope {
public:
    explicit TWaitScope(TDialogServices& services) : m_services(services) { m_services.ShowWait(); }
    ~TWaitScope() { m_services.HideWait(); }
    TWaitScope(const TWaitScope&) = delete;
    TWaitScope& operator=(const TWaitScope&) = delete;

private:
    TDialogServices& m_services;
};
