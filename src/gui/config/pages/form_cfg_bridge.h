#pragma once
// The Bridge mode page (TFormCfgBridge, tab "Bridge Mode"): point to point with the peer
// bridge's MAC address. The multipoint controls (rdoPTM, grpPTM with its six addresses) are
// there but stay hidden, and the mode box stays checked and disabled. Model: TCfgBridgePage.
//
// Every MAC box is masked "HH:HH:HH:HH:HH:HH" with the key filter of the MAC boxes. Leaving a
// box for another control of the page with a group (multicast) address shows
// "Invalid Mac Address!" and puts the focus back (TCfgExitCheck: never when the focus goes to
// Cancel, OK, the tabs or out of the dialog, never again while the message is up); the store
// checks it again.

#include "gui/config/form_cfg_child.h"

#include <array>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TCfgBridgePage;
class TCfgExitCheck;

class TFormCfgBridge : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgBridge(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                   TCfgBridgePage& model);

    void InitPage() override;

    QRadioButton* rdoPTP = nullptr;
    QRadioButton* rdoPTM = nullptr;
    QGroupBox* grpPTP = nullptr;
    QLabel* lbPeerBridge = nullptr;
    QLineEdit* medtPeerBridge = nullptr;
    QGroupBox* grpPTM = nullptr;
    std::array<QLabel*, 6> lbMacs{};      // lbMac1, Label2 .. Label6
    std::array<QLineEdit*, 6> medtMacs{}; // medtMac1 .. medtMac6

    // The exit check of the seven boxes, after `box` was left.
    void medtPeerBridgeExit(QLineEdit* box);

private:
    TCfgBridgePage& m_page;
    TCfgExitCheck* m_exitCheck = nullptr;
};
