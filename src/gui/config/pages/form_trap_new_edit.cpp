/*
 * Edit form for one trap destination: a TphIPAddress for the receiver and a port-type combo filled
 * from TCfgTrapPage::PortTypeTexts. SetEdit and Edit map between a TEdit and the controls, and the
 * constructor loads a default TEdit. This form overrides no CheckText.
 */
#include "gui/config/pages/form_trap_new_edit.h"

#include "core/common/ipv4.h"
#include "gui/controls/ph_ip_address.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TFormTrapNewEdit::TFormTrapNewEdit(TDialogServices& services, QWidget* parent)
    : TCfgRowEditor(services, QStringLiteral("New/Edit Trap Server"), "TFormTrapNewEdit", parent) {
    Label1 = new QLabel(QStringLiteral("IP Address :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    phIPAddress1 = new TphIPAddress(this);
    phIPAddress1->setObjectName(QStringLiteral("phIPAddress1"));
    Label1->setBuddy(phIPAddress1);
    lbPortType = new QLabel(QStringLiteral("Port Type :"), this);
    lbPortType->setObjectName(QStringLiteral("lbPortType"));
    cbxPortType = new QComboBox(this);
    cbxPortType->setObjectName(QStringLiteral("cbxPortType"));
    cbxPortType->addItems(TCfgTrapPage::PortTypeTexts());
    lbPortType->setBuddy(cbxPortType);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(phIPAddress1, 0, 1);
    grid->addWidget(lbPortType, 1, 0);
    grid->addWidget(cbxPortType, 1, 1);
    Body()->addLayout(grid);
    // TextToIPAddress throws on an address text it cannot parse, so the default TEdit's Address
    // must parse.
    SetEdit({});
}

void TFormTrapNewEdit::SetEdit(const TCfgTrapPage::TEdit& edit) {
    TextToIPAddress(edit.Address, phIPAddress1);
    // Any nonzero PortType shows the second item. For example, 2 is shown at position 1 and read
    // back by Edit as 1.
    cbxPortType->setCurrentIndex(edit.PortType != 0 ? 1 : 0);
}

TCfgTrapPage::TEdit TFormTrapNewEdit::Edit() const {
    TCfgTrapPage::TEdit edit;
    // The fields as they stand (an empty field is 0).
    edit.Address = FormatIpv4(phIPAddress1->Value());
    // Only position 1 reads back as 1. Position 0 and no selection (-1) both give 0.
    edit.PortType = cbxPortType->currentIndex() == 1 ? 1 : 0;
    return edit;
}
