#pragma once
// "New/Edit Address": one row of the SNMP access table (the manager's address, its password
// (community), its access rights). OK is refused with "Password is Empty" while the password
// box is empty; the address is not checked (0.0.0.0 is accepted). The password box echoes
// the password masked, and the password appears in no message.

#include "core/config/cfg_snmp_page.h"
#include "gui/config/cfg_row_editor.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TphIPAddress;

class TFormSNMPNewEdit : public TCfgRowEditor {
    Q_OBJECT
public:
    explicit TFormSNMPNewEdit(TDialogServices& services, QWidget* parent = nullptr);

    // The values shown, and those the operator left.
    void SetEdit(const TCfgSNMPPage::TEdit& edit);
    TCfgSNMPPage::TEdit Edit() const;

    QLabel* Label1 = nullptr;
    TphIPAddress* phIPAddress1 = nullptr;
    QLabel* lbCommunity = nullptr;
    QLineEdit* edtPassword = nullptr;
    QLabel* lbAccessRights = nullptr;
    QComboBox* cbxAccessRights = nullptr;

protected:
    QString CheckText() const override;
};
