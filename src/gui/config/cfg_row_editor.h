#pragma once
// The base of the small modal editors of one list row (TFormMacNewEdit, TFormSNMPNewEdit,
// TFormTrapNewEdit, TFormAddrEdit): a fixed-size dialog with OK (the default button) and
// Cancel. OK is refused while the editor's check gives a text: the text is shown in a box
// titled "Invalid Paramater" with an OK button, and the editor stays open.
//
// Editors are run through TDialogServices::ExecDialog; their boxes go through the same
// services.

#include <QDialog>

class QPushButton;
class QVBoxLayout;
class TDialogServices;

class TCfgRowEditor : public QDialog {
    Q_OBJECT
public:
    QPushButton* bbtnOk = nullptr;
    QPushButton* bbtnCancel = nullptr;

public slots:
    void accept() override;

protected:
    TCfgRowEditor(TDialogServices& services, const QString& caption, const char* formClass,
                  QWidget* parent);

    // The editor's check on OK: empty when its values can be taken.
    virtual QString CheckText() const { return {}; }
    // The editor's controls go above the buttons.
    QVBoxLayout* Body() const { return m_body; }
    TDialogServices& Services() const { return m_services; }

private:
    TDialogServices& m_services;
    QVBoxLayout* m_body = nullptr;
};
