#pragma once
// "New/Edit Address": one entry of the MAC access list ("Not Use", the address, the
// identification). OK is refused with "Mac Address is Empty" while no address is typed, and
// with "Invalid Mac Address!" for a part of one (TCfgMacPage::CheckEntry).

#include "core/config/cfg_mac_page.h"
#include "gui/config/cfg_row_editor.h"

class QCheckBox;
class QLabel;
class QLineEdit;

class TFormMacNewEdit : public TCfgRowEditor {
    Q_OBJECT
public:
    explicit TFormMacNewEdit(TDialogServices& services, QWidget* parent = nullptr);

    // The values shown, and those the operator left.
    void SetEntry(const TCfgMacPage::TEntry& entry);
    TCfgMacPage::TEntry Entry() const;

    QCheckBox* chkMacDisable = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* medtMac = nullptr;
    QLabel* lbComment = nullptr;
    QLineEdit* edtComment = nullptr;

protected:
    QString CheckText() const override;
};
