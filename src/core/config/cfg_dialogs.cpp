/*
 * Builds the three dialog tables once each and maps a product type to its table. Each page entry
 * comes from the Page helper plus a Factory<TPage>, which creates that page's model for a host;
 * the dialog model calls the factory once per entry. PagePresent and PageTabShown decide, per
 * host, which entries take part in the dialog and which of them show a tab.
 */
#include "core/config/cfg_dialogs.h"

#include "core/config/cfg_bridge_page.h"
#include "core/config/cfg_filter_page.h"
#include "core/config/cfg_ip_page.h"
#include "core/config/cfg_mac_page.h"
#include "core/config/cfg_snmp_page.h"
#include "core/config/cfg_tftp_page.h"
#include "core/config/cfg_trap_page.h"
#include "core/config/cfg_web_ethernet_page.h"
#include "core/config/cfg_wep_page.h"
#include "core/config/cfg_wireless_page.h"

namespace {

// Each instantiation yields a factory that builds a TPage for the given host, with no parent.
template <typename TPage> TCfgPageFactory Factory() {
    return [](const TDeviceInfo& host) -> std::unique_ptr<TCfgPageModel> {
        return std::make_unique<TPage>(host);
    };
}

// All five texts are read as Latin-1. Section is the key under which the page is read from and
// written to a configuration file.
TCfgPageInfo Page(const char* caption, const char* tab, const char* section, const char* form,
                  TCfgPageFactory create) {
    TCfgPageInfo page;
    page.Caption = QString::fromLatin1(caption);
    page.TabName = QString::fromLatin1(tab);
    page.Section = QString::fromLatin1(section);
    page.FormClass = QString::fromLatin1(form);
    page.Create = std::move(create);
    return page;
}

TCfgPageInfo IpPage() {
    return Page("IP", "tbsIP", "IP", "TFormCfgIP", Factory<TCfgIPPage>());
}
TCfgPageInfo FilterPage() {
    return Page("Filter", "tbsFilter", "Filter", "TFormCfgFilter", Factory<TCfgFilterPage>());
}
TCfgPageInfo SnmpPage() {
    return Page("SNMP Access Control", "tbsSNMPAccessCtrl", "SNMP Access Ctrls", "TFormCfgSNMP",
                Factory<TCfgSNMPPage>());
}
TCfgPageInfo WepPage() {
    return Page("Encryption", "tbsEncryption", "WEP", "TFormCfgWep", Factory<TCfgWepPage>());
}
TCfgPageInfo TrapPage() {
    return Page("Trap Server", "tbsTrap", "Trap Server", "TFormCfgTrap", Factory<TCfgTrapPage>());
}

// %1 is filled with the product word each dialog passes, AP or WEB.
const QString kResetQuestion = QStringLiteral(
    "You must reset the %1 before the new configuration takes effect, and will disconnect keep "
    "in 3~5 second. Write now ?");

} // namespace

const TCfgDialogInfo& ApCfgDialog() {
    // The lambda builds the table on the first call, and the table is kept for the program's run;
    // C++ makes this first initialisation happen only once, even with concurrent callers.
    static const TCfgDialogInfo dialog = [] {
        TCfgDialogInfo d;
        d.FormClass = QStringLiteral("TFormAPCfg");
        d.PageControl = QStringLiteral("pgcApCfg");
        TCfgPageInfo tftp =
            Page("TFTP", "tbsTFTP", "TFTP", "TFormCfgTftp", Factory<TCfgTftpPage>());
        // The TFTP page gets no tab, but on a host that has it the page still loads, stores,
        // exports and imports.
        tftp.NeverShown = true;
        TCfgPageInfo mac = Page("Mac Acces Control", "tbsMacAccesCtrl", "Mac Access Ctrls",
                                "TFormCfgMac", Factory<TCfgMacPage>());
        // Only hosts whose Features hold every ftMacAccess bit get this page.
        mac.RequiredFeatures = ftMacAccess;
        d.Pages = {IpPage(),
                   FilterPage(),
                   tftp,
                   SnmpPage(),
                   mac,
                   Page("Wireless", "tbsWireless", "Wireless", "TFormCfgAPWireless",
                        Factory<TCfgAPWirelessPage>()),
                   WepPage(),
                   TrapPage()};
        d.ConfirmText = kResetQuestion.arg(QStringLiteral("AP"));
        d.CancelCaption = QStringLiteral("&Cancel");
        // Only the AP dialog sets this. The other two leave it false and set ChecksSsidOnLeave
        // instead.
        d.RequestHandlers = true;
        return d;
    }();
    return dialog;
}

const TCfgDialogInfo& BridgeCfgDialog() {
    static const TCfgDialogInfo dialog = [] {
        TCfgDialogInfo d;
        d.FormClass = QStringLiteral("TFormBridgeCfg");
        d.PageControl = QStringLiteral("pgcBridgeCfg");
        d.Pages = {
            IpPage(),
            FilterPage(),
            Page("Wireless", "tbsWireless", "Wireless", "TFormCfgBridgeWireless",
                 Factory<TCfgBridgeWirelessPage>()),
            Page("Bridge Mode", "tbsBridge", "Bridge", "TFormCfgBridge", Factory<TCfgBridgePage>()),
            WepPage(),
            SnmpPage(),
            TrapPage(),
            Page("Advanced", "tbsAdvanced", "Advanced", "TFormCfgBridgeAdvanced",
                 Factory<TCfgBridgeAdvancedPage>())};
        d.ConfirmText = kResetQuestion.arg(QStringLiteral("WEB"));
        d.CancelCaption = QStringLiteral("Cancel");
        d.ChecksSsidOnLeave = true;
        return d;
    }();
    return dialog;
}

const TCfgDialogInfo& WebCfgDialog() {
    static const TCfgDialogInfo dialog = [] {
        TCfgDialogInfo d;
        d.FormClass = QStringLiteral("TFormWebCfg");
        d.PageControl = QStringLiteral("pgcWEBCfg");
        d.Pages = {IpPage(),
                   FilterPage(),
                   Page("Wireless", "tbsWireless", "Wireless", "TFormCfgWebWireless",
                        Factory<TCfgWebWirelessPage>()),
                   Page("Ethernet", "tbsEthernet", "Ethernet", "TFormCfgWebEthernet",
                        Factory<TCfgWebEthernetPage>()),
                   WepPage(),
                   SnmpPage(),
                   TrapPage()};
        d.ConfirmText = kResetQuestion.arg(QStringLiteral("WEB"));
        d.CancelCaption = QStringLiteral("Cancel");
        d.ChecksSsidOnLeave = true;
        return d;
    }();
    return dialog;
}

const TCfgDialogInfo* CfgDialogFor(uint8_t productType) {
    switch (productType) {
    // Both product types share the AP dialog table.
    case ptLX310:
    case ptLX4810:
        return &ApCfgDialog();
    case ptWEB:
        return &WebCfgDialog();
    case ptBridge:
        return &BridgeCfgDialog();
    default:
        // Callers get nullptr for a product that has no configuration dialog.
        return nullptr;
    }
}

bool PagePresent(const TCfgPageInfo& page, const TDeviceInfo& host) {
    // Every required bit must be set. With required 0b0100 and features 0b0110, the AND gives
    // 0b0100, so the page is present; a required value of 0 always passes.
    return (host.Features & page.RequiredFeatures) == page.RequiredFeatures;
}

bool PageTabShown(const TCfgPageInfo& page, const TDeviceInfo& host) {
    // A never-shown page gives false here even on a host that has it.
    return !page.NeverShown && PagePresent(page, host);
}

QString CfgDialogCaption(const TDeviceInfo& host) {
    // The spaces inside the parentheses are part of the caption.
    return QStringLiteral("Config %1 ( %2 )").arg(ProductTypeName(host.ProductType), host.Address);
}

QString CfgRequestHint(const TDeviceInfo& host) {
    return QStringLiteral("Send SNMP Request to %1").arg(host.Address);
}
