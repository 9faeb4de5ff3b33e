#pragma once
// The Wireless pages of the three dialogs over one shared base: TFormCfgAPWireless (access
// points), TFormCfgBridgeWireless (wireless bridges), TFormCfgWebWireless (WEB client
// bridges). Section "Wireless".
//
// What they share beyond plain fields: the channel list is rebuilt from the device's channel
// list bits at each load (the AP adds "Auto" first); the channel is written as the item's
// position (the AP counts "Auto" as 0, the Bridge counts from 1), as devices expect it; the
// basic rate set is read from one variable and written to two; the AP's aging timer is
// clamped to 600..65535. The WEB page keeps its SSID in line with the network mode and the
// "Don't Care" box; the Bridge and WEB pages refuse an ad-hoc SSID that is empty or "Any".

#include "core/config/cfg_page_model.h"

class TCfgWirelessPage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TVariant { wlAP, wlBridge, wlWEB };
    // Keys in the order the file holds them, then the fields the file does not keep.
    enum TField : int {
        fName,
        fNetworkMode,
        fSsid,
        fSecureSsid,
        fAuthentication,
        fTxRate,
        fBasicRate,
        fChannel,
        fAgingTimer,
        fDontCare,
        fRegulatoryDomain,
    };

    TVariant Variant() const { return m_variant; }

    // The test the Bridge and WEB dialogs make before the Wireless tab is left (and the page
    // makes before a store): an ad-hoc network needs an SSID that is not empty and not "Any".
    // Always true on the AP page.
    bool CheckSsid() const;
    static QString SsidRefusedText();

    // The channel list value's items: "Auto" first on the AP, then the allowed channels.
    static TIndexNameAry ChannelChoices(int channelList, TVariant variant);

protected:
    TCfgWirelessPage(const TDeviceInfo& host, TVariant variant, QObject* parent);

    void BeforeFill() override;
    void AfterFill() override;
    void BeforeStore(TMibArray& write) const override;
    void AfterImport() override;
    void FieldEdited(int index) override;
    void UpdateRules() override;
    void CheckPage() const override;

private:
    // WEB: the SSID follows the network mode and "Don't Care".
    void ApplySsidState();

    TVariant m_variant;
};

class TCfgAPWirelessPage : public TCfgWirelessPage {
    Q_OBJECT
public:
    explicit TCfgAPWirelessPage(const TDeviceInfo& host, QObject* parent = nullptr)
        : TCfgWirelessPage(host, wlAP, parent) {}
};

class TCfgBridgeWirelessPage : public TCfgWirelessPage {
    Q_OBJECT
public:
    explicit TCfgBridgeWirelessPage(const TDeviceInfo& host, QObject* parent = nullptr)
        : TCfgWirelessPage(host, wlBridge, parent) {}
};

class TCfgWebWirelessPage : public TCfgWirelessPage {
    Q_OBJECT
public:
    explicit TCfgWebWirelessPage(const TDeviceInfo& host, QObject* parent = nullptr)
        : TCfgWirelessPage(host, wlWEB, parent) {}
};
