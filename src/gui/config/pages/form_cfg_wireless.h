#pragma once
// The Wireless pages ("Wireless") of the three dialogs over one shared base:
// TFormCfgAPWireless, TFormCfgBridgeWireless, TFormCfgWebWireless. Model: TCfgWirelessPage
// (its variant decides which fields a page shows; a field the variant lacks is hidden with
// its label).
//
// Bridge and WEB: leaving the SSID box for another control of the page with an ad-hoc SSID
// that is empty or "Any" shows the ad-hoc message and puts the focus back (TCfgExitCheck: the
// focus moving to Cancel, OK, the tabs or another window is never held up, and the check
// never runs again while its message is up).

#include "gui/config/form_cfg_child.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class TCfgExitCheck;
class TCfgWirelessPage;

class TFormCfgWireless : public TFormCfgChild {
    Q_OBJECT
public:
    void InitPage() override;

    // The ad-hoc SSID check of the page's model (always passes on the AP).
    bool CheckSsid() const;

    QLabel* lbAliasName = nullptr;
    QLineEdit* edtAliasName = nullptr;
    QLabel* lbNetworkMode = nullptr;
    QComboBox* cbxNetworkMode = nullptr;
    QLabel* lbSSID = nullptr;
    QLineEdit* edtSSID = nullptr;
    QCheckBox* chkDontCare = nullptr;
    QLabel* lbSecureSSID = nullptr;
    QComboBox* cbxSecureSSID = nullptr;
    QLabel* lbAuthentication = nullptr;
    QComboBox* cbxAuthentication = nullptr;
    QLabel* lblTxRate = nullptr;
    QComboBox* cbxTxRate = nullptr;
    QLabel* lblBasicRates = nullptr;
    QComboBox* cbxBasicRates = nullptr;
    QLabel* lblChannel = nullptr;
    QComboBox* cbxChannel = nullptr;
    QLabel* lbAging = nullptr;
    QLineEdit* medtAging = nullptr;
    QLabel* lblSptDomain = nullptr;
    QLineEdit* edtSptDomain = nullptr;

    // Bridge and WEB: the check when the SSID box was left (see above).
    void edtSSIDExit();

protected:
    TFormCfgWireless(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                     QWidget* sheet, TCfgWirelessPage& model, const char* formClass);

private:
    TCfgWirelessPage& m_page;
    TCfgExitCheck* m_ssidCheck = nullptr;
};

class TFormCfgAPWireless : public TFormCfgWireless {
    Q_OBJECT
public:
    TFormCfgAPWireless(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                       QWidget* sheet, TCfgWirelessPage& model);
};

class TFormCfgBridgeWireless : public TFormCfgWireless {
    Q_OBJECT
public:
    TFormCfgBridgeWireless(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                           QWidget* sheet, TCfgWirelessPage& model);
};

class TFormCfgWebWireless : public TFormCfgWireless {
    Q_OBJECT
public:
    TFormCfgWebWireless(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                        QWidget* sheet, TCfgWirelessPage& model);
};
