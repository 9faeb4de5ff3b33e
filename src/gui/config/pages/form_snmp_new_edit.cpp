/*
 * Edit form for one SNMP access row. It has a TphIPAddress for the address, a masked password box,
 * and an access-rights combo filled from TCfgSNMPPage::RightsTexts. SetEdit loads the three values
 * into the controls, and Edit reads them back. The constructor loads a default TEdit so the
 * controls start from it. CheckText passes Edit's result to the model's CheckEdit.
 */
#include "gui/config/pages/form_snmp_new_edit.h"

#include "core/common/ipv4.h"
#include "core/snmp/mib_tables.h"
#include "gui/controls/ph_ip_address.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

TFormSNMPNewEdit::TFormSNMPNewEdit(TDialogServices& services, QWidget* parent)
    : TCfgRowEditor(services, QStringLiteral("New/Edit Address"), "TFormSNMPNewEdit", parent) {
    Label1 = new QLabel(QStringLiteral("IP Address :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    phIPAddress1 = new TphIPAddress(this);
    phIPAddress1->setObjectName(QStringLiteral("phIPAddress1"));
    Label1->setBuddy(phIPAddress1);
    lbCommunity = new QLabel(QStringLiteral("Password :"), this);
    lbCommunity->setObjectName(QStringLiteral("lbCommunity"));
    edtPassword = new QLineEdit(this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    edtPassword->setMaxLength(TCfgSNMPPage::kPasswordLength);
    lbCommunity->setBuddy(edtPassword);
    lbAccessRights = new QLabel(QStringLiteral("Access Rights :"), this);
    lbAccessRights->setObjectName(QStringLiteral("lbAccessRights"));
    cbxAccessRights = new QComboBox(this);
    cbxAccessRights->setObjectName(QStringLiteral("cbxAccessRights"));
    cbxAccessRights->addItems(TCfgSNMPPage::RightsTexts());
    lbAccessRights->setBuddy(cbxAccessRights);

    auto* grid = new QGridLayout;
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(phIPAddress1, 0, 1);
    grid->addWidget(lbCommunity, 1, 0);
    grid->addWidget(edtPassword, 1, 1);
    grid->addWidget(lbAccessRights, 2, 0);
    grid->addWidget(cbxAccessRights, 2, 1);
    Body()->addLayout(grid);
    // TextToIPAddress throws EListError or EConvertError on text that ParseIpv4 refuses, so the
    // default TEdit's Address must parse.
    SetEdit({});
}

void TFormSNMPNewEdit::SetEdit(const TCfgSNMPPage::TEdit& edit) {
    // On a valid address the fields are set one by one through SetField. Fields that are already
    // equal are skipped.
    TextToIPAddress(edit.Address, phIPAddress1);
    // The limit is for typing: a longer community from the device is shown whole.
    edtPassword->setMaxLength(
        std::max<int>(TCfgSNMPPage::kPasswordLength, static_cast<int>(edit.Password.size())));
    edtPassword->setText(edit.Password);
    // RightsPosition turns the stored rights value into a combo position. Edit reverses this
    // through AccessRightNames.
    cbxAccessRights->setCurrentIndex(TCfgSNMPPage::RightsPosition(edit.Rights));
}

TCfgSNMPPage::TEdit TFormSNMPNewEdit::Edit() const {
    TCfgSNMPPage::TEdit edit;
    // The fields as they stand (an empty field is 0).
    edit.Address = FormatIpv4(phIPAddress1->Value());
    edit.Password = edtPassword->text();
    const int position = cbxAccessRights->currentIndex();
    // The combo position is mapped through AccessRightNames' Index, not stored as is. With no
    // selection (currentIndex -1), or a position past the table, the rights fall back to 3.
    edit.Rights =
        position >= 0 && position < AccessRightNames.size() ? AccessRightNames[position].Index : 3;
    return edit;
}

QString TFormSNMPNewEdit::CheckText() const {
    // The edit is rebuilt from the controls on each call.
    return TCfgSNMPPage::CheckEdit(Edit());
}
