#pragma once
// The IP page ("IP"): the device's address, subnet mask and default gateway and, with feature
// $20, "Obtain IP from DHCP". Model: TCfgIPPage.
//
// While DHCP is checked the three addresses stay on screen, disabled: the last known values
// can be read but not edited (they are still written on OK).

#include "gui/config/form_cfg_child.h"

class QCheckBox;
class QFrame;
class QLabel;
class TCfgIPPage;
class TphIPAddress;

class TFormCfgIP : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgIP(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
               TCfgIPPage& model);

    void InitPage() override;

    QCheckBox* chkDHCP = nullptr;
    QFrame* Bevel1 = nullptr;
    QLabel* lbIPAddr = nullptr;
    QLabel* lbSubnet = nullptr;
    QLabel* lbGateway = nullptr;
    TphIPAddress* edtIP = nullptr;
    TphIPAddress* edtIPMask = nullptr;
    TphIPAddress* edtIPGateway = nullptr;

private:
    TCfgIPPage& m_page;
};
