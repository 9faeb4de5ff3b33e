#pragma once
// The IP page (TFormCfgIP): the device's address, subnet mask and default gateway and, with
// feature $20, whether it takes its address from DHCP. Section "IP".

#include "core/config/cfg_page_model.h"

class TCfgIPPage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TField : int { fDhcp, fIpAddress, fSubnetMask, fDefaultGateway };

    explicit TCfgIPPage(const TDeviceInfo& host, QObject* parent = nullptr);

    bool HasDhcp() const { return HasFeature(ftDhcpClient); }
    // True while DHCP is on: the address fields are hidden (still written on OK).
    bool AddressesHidden() const { return !State(fIpAddress).Visible; }

protected:
    void UpdateRules() override;
    void CheckPage() const override;
};

// A subnet mask whose one bits are contiguous from the top (255.255.254.0, not 255.0.255.0).
bool IsContiguousMask(quint32 mask);
