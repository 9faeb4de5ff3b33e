#pragma once
// The three configuration dialogs as data: for each, its pages in tab order (tab caption, tab
// sheet, file section, page form class, model factory, when the tab shows) and the texts and
// rules of the dialog itself. The windows and the command-line tool build from these tables.

#include "core/hosts/device_info.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class TCfgPageModel;

using TCfgPageFactory = std::function<std::unique_ptr<TCfgPageModel>(const TDeviceInfo& host)>;

struct TCfgPageInfo {
    QString Caption;   // the tab caption, also the name the import list offers ("IP")
    QString TabName;   // the tab sheet ("tbsIP")
    QString Section;   // the page's section of the configuration file ("IP"); the page key
    QString FormClass; // the widget page ("TFormCfgIP")
    TCfgPageFactory Create;
    // The page exists only for devices with all these feature bits (0: every device).
    int32_t RequiredFeatures = 0;
    // The tab is never shown; the page still takes part in export, import and store.
    bool NeverShown = false;
};

struct TCfgDialogInfo {
    QString FormClass;   // "TFormAPCfg"
    QString PageControl; // "pgcApCfg"
    QList<TCfgPageInfo> Pages;
    QString ConfirmText;   // the question OK asks before storing
    QString CancelCaption; // the cancel button's caption
    // Bridge and WEB: leaving the Wireless tab needs the page's CheckSsid.
    bool ChecksSsidOnLeave = false;
    // AP: request start and end handlers (cursor, hint, tool panel) around loads and stores.
    bool RequestHandlers = false;
};

// The dialog of a product type: TFormAPCfg for 1 and 6, TFormWebCfg for 3, TFormBridgeCfg
// for 5; nullptr for every other type.
const TCfgDialogInfo* CfgDialogFor(uint8_t productType);
const TCfgDialogInfo& ApCfgDialog();
const TCfgDialogInfo& BridgeCfgDialog();
const TCfgDialogInfo& WebCfgDialog();

// Whether the device has the page at all (its feature bits).
bool PagePresent(const TCfgPageInfo& page, const TDeviceInfo& host);
// Whether the page's tab is shown when the dialog opens.
bool PageTabShown(const TCfgPageInfo& page, const TDeviceInfo& host);

// "Config %s ( %s )" with the product type name and the address.
QString CfgDialogCaption(const TDeviceInfo& host);
// The status bar hint of the AP dialog while a request runs.
QString CfgRequestHint(const TDeviceInfo& host);
