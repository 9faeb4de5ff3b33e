#pragma once
// "New/Edit Address": one fixed client address of the WEB's Ethernet page. OK is refused with
// "Mac Address is Empty" while no address is typed, and with "Invalid Mac Address!" for a part
// of one (TCfgWebEthernetPage::CheckEdit).

#include "gui/config/cfg_row_editor.h"

class QLabel;
class QLineEdit;

class TFormAddrEdit : public TCfgRowEditor {
    Q_OBJECT
public:
    explicit TFormAddrEdit(TDialogServices& services, QWidget* parent = nullptr);

    void SetAddress(const QString& mac);
    QString Address() const;

    QLabel* Label1 = nullptr;
    QLineEdit* medtMac = nullptr;

protected:
    QString CheckText() const override;
};
