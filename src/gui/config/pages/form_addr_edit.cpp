/*
 * Builds the single-address editor: a labelled MAC box in the row editor's body, with OK
 * validation handed to the Ethernet page's CheckEdit on the box's text.
 */
#include "gui/config/pages/form_addr_edit.h"

#include "core/config/cfg_web_ethernet_page.h"
#include "gui/config/mac_address_edit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

TFormAddrEdit::TFormAddrEdit(TDialogServices& services, QWidget* parent)
    : TCfgRowEditor(services, QStringLiteral("New/Edit Address"), "TFormAddrEdit", parent) {
    Label1 = new QLabel(QStringLiteral("MAC Address :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    medtMac = new QLineEdit(this);
    medtMac->setObjectName(QStringLiteral("medtMac"));
    InitMacAddressEdit(medtMac);
    Label1->setBuddy(medtMac);
    auto* row = new QHBoxLayout;
    row->addWidget(Label1);
    row->addWidget(medtMac);
    Body()->addLayout(row);
    // The box gets the focus so the operator can type at once.
    medtMac->setFocus();
}

void TFormAddrEdit::SetAddress(const QString& mac) {
    medtMac->setText(mac);
}

QString TFormAddrEdit::Address() const {
    return medtMac->text();
}

QString TFormAddrEdit::CheckText() const {
    // CheckEdit receives the masked text exactly as the box holds it, colons included, and its
    // message is what refuses OK.
    return TCfgWebEthernetPage::CheckEdit(Address());
}
