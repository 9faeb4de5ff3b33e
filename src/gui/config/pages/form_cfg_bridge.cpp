/*
 * Builds the Bridge page's widgets, binds each one to a page-model field by key text through the
 * page binder, and attaches one exit check to all seven MAC boxes. The constructor builds
 * everything through InitPage. The point-to-multipoint group is created and bound like the other
 * controls but then hidden. medtPeerBridgeExit passes whichever box was left to the shared check.
 */
#include "gui/config/pages/form_cfg_bridge.h"

#include "core/config/cfg_bridge_page.h"
#include "gui/config/cfg_exit_check.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/config/mac_address_edit.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

TFormCfgBridge::TFormCfgBridge(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                               QWidget* sheet, TCfgBridgePage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgBridge"));
    setWindowTitle(QStringLiteral("Bridge"));
    // InitPage runs after the base is set up, so Binder() and m_page are ready when controls are
    // bound.
    InitPage();
}

void TFormCfgBridge::InitPage() {
    // Every MAC box gets its mask and key filter from InitMacAddressEdit, so all seven boxes
    // behave alike.
    auto macEdit = [](QWidget* parent, const QString& name) {
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(name);
        InitMacAddressEdit(edit);
        return edit;
    };

    rdoPTP = new QRadioButton(QStringLiteral("Point to Point (PtP)"), this);
    rdoPTP->setObjectName(QStringLiteral("rdoPTP"));
    grpPTP = new QGroupBox(this);
    grpPTP->setObjectName(QStringLiteral("grpPTP"));
    lbPeerBridge = new QLabel(QStringLiteral("Peer Bridge MAC Address: "), grpPTP);
    lbPeerBridge->setObjectName(QStringLiteral("lbPeerBridge"));
    medtPeerBridge = macEdit(grpPTP, QStringLiteral("medtPeerBridge"));
    lbPeerBridge->setBuddy(medtPeerBridge);
    auto* peer = new QHBoxLayout(grpPTP);
    peer->addWidget(lbPeerBridge);
    peer->addWidget(medtPeerBridge);
    peer->addStretch(1);

    rdoPTM = new QRadioButton(QStringLiteral("Point to Multipoint (PtMP)"), this);
    rdoPTM->setObjectName(QStringLiteral("rdoPTM"));
    grpPTM = new QGroupBox(this);
    grpPTM->setObjectName(QStringLiteral("grpPTM"));
    auto* six = new QGridLayout(grpPTM);
    // Both name tables are sized by kAddresses and are indexed together with the six-element
    // lbMacs and medtMacs. The label object names are kept exactly as listed.
    const char* labelNames[TCfgBridgePage::kAddresses] = {"lbMac1", "Label2", "Label3",
                                                          "Label4", "Label5", "Label6"};
    const char* captions[TCfgBridgePage::kAddresses] = {
        "PtMP Addr:", "PtP Addr 1: ", "PtP Addr 2: ", "PtP Addr3: ", "PtP Addr4: ", "PtP Addr5: "};
    for (int box = 0; box < TCfgBridgePage::kAddresses; ++box) {
        const auto i = static_cast<size_t>(box);
        lbMacs[i] = new QLabel(QString::fromLatin1(captions[box]), grpPTM);
        lbMacs[i]->setObjectName(QString::fromLatin1(labelNames[box]));
        // Box names run from medtMac1 to medtMac6, one more than the loop index.
        medtMacs[i] = macEdit(grpPTM, QStringLiteral("medtMac%1").arg(box + 1));
        lbMacs[i]->setBuddy(medtMacs[i]);
        six->addWidget(lbMacs[i], box, 0);
        six->addWidget(medtMacs[i], box, 1);
    }
    // Point to multipoint is not offered.
    grpPTM->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(rdoPTP);
    layout->addWidget(grpPTP);
    layout->addWidget(rdoPTM);
    layout->addWidget(grpPTM);
    layout->addStretch(1);

    // Each mode button shows its own field (the page keeps point to point checked and the
    // multipoint button hidden).
    auto modeGroup = [this](QRadioButton* button) {
        auto* group = new QButtonGroup(this);
        group->addButton(button, 1);
        return group;
    };
    TCfgPageBinder& binder = Binder();
    // Controls are tied to the model by key text; each MAC box is bound together with its label.
    binder.Bind(QStringLiteral("Bridge Mode"), modeGroup(rdoPTP));
    binder.Bind(QStringLiteral("Point to Multipoint"), modeGroup(rdoPTM));
    binder.Bind(QStringLiteral("Peer Bridge MAC Address"), medtPeerBridge, lbPeerBridge);
    // The multipoint keys are read from the model's field list through AddressField(box) rather
    // than written out here.
    for (int box = 0; box < TCfgBridgePage::kAddresses; ++box)
        binder.Bind(m_page.Field(TCfgBridgePage::AddressField(box)).Key,
                    medtMacs[static_cast<size_t>(box)], lbMacs[static_cast<size_t>(box)]);

    // The check casts each watched widget to QLineEdit, which holds because only the seven MAC
    // boxes are watched below. GroupAddressError supplies the message for a group address.
    m_exitCheck = new TCfgExitCheck(*this, [](QWidget* box) {
        return TCfgBridgePage::GroupAddressError(static_cast<QLineEdit*>(box)->text());
    });
    m_exitCheck->Watch(medtPeerBridge);
    for (QLineEdit* box : medtMacs)
        m_exitCheck->Watch(box);
}

void TFormCfgBridge::medtPeerBridgeExit(QLineEdit* box) {
    // One check serves all seven boxes; the box argument tells it which one was left.
    m_exitCheck->BoxExit(box);
}
