#pragma once
// "New/Edit Trap Server": one trap destination (the receiver's address and the port type,
// "Ethernet" or "Wireless"). OK takes whatever the address control holds: it always holds an
// address.

#include "core/config/cfg_trap_page.h"
#include "gui/config/cfg_row_editor.h"

class QComboBox;
class QLabel;
class TphIPAddress;

class TFormTrapNewEdit : public TCfgRowEditor {
    Q_OBJECT
public:
    explicit TFormTrapNewEdit(TDialogServices& services, QWidget* parent = nullptr);

    // The values shown, and those the operator left.
    void SetEdit(const TCfgTrapPage::TEdit& edit);
    TCfgTrapPage::TEdit Edit() const;

    QLabel* Label1 = nullptr;
    TphIPAddress* phIPAddress1 = nullptr;
    QLabel* lbPortType = nullptr;
    QComboBox* cbxPortType = nullptr;
};
