/*
 * Builds the IP page: the DHCP check box above a framed grid of three address editors with their
 * labels, then binds all four controls by field key. When the model reports no DHCP support, the
 * frame around the address grid is given no frame shape. The three addresses are bound with
 * boDisableWhenHidden, and each is passed together with its label.
 */
#include "gui/config/pages/form_cfg_ip.h"

#include "core/config/cfg_ip_page.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/controls/ph_ip_address.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

TFormCfgIP::TFormCfgIP(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                       QWidget* sheet, TCfgIPPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgIP"));
    InitPage();
}

void TFormCfgIP::InitPage() {
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
        return widget;
    };
    chkDHCP = new QCheckBox(QStringLiteral("Obtain IP from DHCP"), this);
    named(chkDHCP, "chkDHCP");
    Bevel1 = new QFrame(this);
    named(Bevel1, "Bevel1");
    Bevel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    lbIPAddr = new QLabel(QStringLiteral("IP Address"), Bevel1);
    lbSubnet = new QLabel(QStringLiteral("Subnet Mask"), Bevel1);
    lbGateway = new QLabel(QStringLiteral("Default Gateway"), Bevel1);
    edtIP = new TphIPAddress(Bevel1);
    edtIPMask = new TphIPAddress(Bevel1);
    edtIPGateway = new TphIPAddress(Bevel1);
    named(lbIPAddr, "lbIPAddr");
    named(lbSubnet, "lbSubnet");
    named(lbGateway, "lbGateway");
    named(edtIP, "edtIP");
    named(edtIPMask, "edtIPMask");
    named(edtIPGateway, "edtIPGateway");

    auto* rows = new QGridLayout(Bevel1);
    int row = 0;
    // Puts the pairs in rows 0..2, with the label in column 0 and the editor in column 1. Each
    // label becomes its editor's buddy, so the label's mnemonic moves focus to the editor.
    for (auto [label, ip] : {std::pair{lbIPAddr, edtIP}, std::pair{lbSubnet, edtIPMask},
                             std::pair{lbGateway, edtIPGateway}}) {
        label->setBuddy(ip);
        rows->addWidget(label, row, 0);
        rows->addWidget(ip, row, 1);
        ++row;
    }
    // Empty column 2 takes the spare width, so the address editors keep their natural width.
    rows->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chkDHCP);
    layout->addWidget(Bevel1);
    // The stretch holds the check box and the address grid at the top.
    layout->addStretch(1);

    // Without the DHCP client the box and its frame go; the rows move up in their place.
    if (!m_page.HasDhcp())
        Bevel1->setFrameShape(QFrame::NoFrame);

    TCfgPageBinder& binder = Binder();
    binder.Bind(QStringLiteral("DHCP"), chkDHCP);
    // The label is passed with each address so the binder handles both, and all three addresses
    // carry the same boDisableWhenHidden option.
    binder.Bind(QStringLiteral("IP Address"), edtIP, lbIPAddr, TCfgPageBinder::boDisableWhenHidden);
    binder.Bind(QStringLiteral("Subnet Mask"), edtIPMask, lbSubnet,
                TCfgPageBinder::boDisableWhenHidden);
    binder.Bind(QStringLiteral("Default Gateway"), edtIPGateway, lbGateway,
                TCfgPageBinder::boDisableWhenHidden);
}
