/*
 * Maps a widget page's class name to a factory that builds that page around its page model. Each
 * factory first checks that the model is of the type its page needs. A name not in the table gets
 * a placeholder page that still receives the model and the asked-for class name.
 */
#include "gui/config/cfg_page_forms.h"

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
#include "gui/config/pages/form_cfg_bridge.h"
#include "gui/config/pages/form_cfg_bridge_advanced.h"
#include "gui/config/pages/form_cfg_filter.h"
#include "gui/config/pages/form_cfg_ip.h"
#include "gui/config/pages/form_cfg_mac.h"
#include "gui/config/pages/form_cfg_placeholder.h"
#include "gui/config/pages/form_cfg_snmp.h"
#include "gui/config/pages/form_cfg_tftp.h"
#include "gui/config/pages/form_cfg_trap.h"
#include "gui/config/pages/form_cfg_web_ethernet.h"
#include "gui/config/pages/form_cfg_wep.h"
#include "gui/config/pages/form_cfg_wireless.h"

#include <QHash>
#include <stdexcept>

namespace {

// One factory is instantiated per form and model pair; the returned lambda captures nothing, so
// each entry is a plain callable kept in the table.
template <typename TForm, typename TModel> TCfgPageFormFactory PageForm() {
    return [](QWidget* dialog, const TDeviceInfo& hostInfo, QWidget* sheet,
              TCfgPageModel& model) -> TFormCfgChild* {
        // dynamic_cast on a pointer yields null rather than throwing, so a model of the wrong kind
        // is turned into std::logic_error here.
        auto* typed = dynamic_cast<TModel*>(&model);
        if (!typed)
            throw std::logic_error("a page model of the wrong kind for its widget page");
        return new TForm(dialog, true, hostInfo, sheet, *typed);
    };
}

const QHash<QString, TCfgPageFormFactory>& PageForms() {
    // A function-local static is built once on first use, with thread-safe initialisation
    // guaranteed by C++. The three wireless forms share TCfgWirelessPage as their model type.
    static const QHash<QString, TCfgPageFormFactory> forms = {
        {QStringLiteral("TFormCfgIP"), PageForm<TFormCfgIP, TCfgIPPage>()},
        {QStringLiteral("TFormCfgAPWireless"), PageForm<TFormCfgAPWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgBridgeWireless"),
         PageForm<TFormCfgBridgeWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgWebWireless"), PageForm<TFormCfgWebWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgWep"), PageForm<TFormCfgWep, TCfgWepPage>()},
        {QStringLiteral("TFormCfgFilter"), PageForm<TFormCfgFilter, TCfgFilterPage>()},
        {QStringLiteral("TFormCfgTftp"), PageForm<TFormCfgTftp, TCfgTftpPage>()},
        {QStringLiteral("TFormCfgSNMP"), PageForm<TFormCfgSNMP, TCfgSNMPPage>()},
        {QStringLiteral("TFormCfgMac"), PageForm<TFormCfgMac, TCfgMacPage>()},
        {QStringLiteral("TFormCfgTrap"), PageForm<TFormCfgTrap, TCfgTrapPage>()},
        {QStringLiteral("TFormCfgBridge"), PageForm<TFormCfgBridge, TCfgBridgePage>()},
        {QStringLiteral("TFormCfgBridgeAdvanced"),
         PageForm<TFormCfgBridgeAdvanced, TCfgBridgeAdvancedPage>()},
        {QStringLiteral("TFormCfgWebEthernet"),
         PageForm<TFormCfgWebEthernet, TCfgWebEthernetPage>()},
    };
    return forms;
}

} // namespace

// Tells whether a class name has a real page rather than a placeholder.
bool HasCfgPageForm(const QString& formClass) {
    return PageForms().contains(formClass);
}

TFormCfgChild* CreateCfgPageForm(const QString& formClass, QWidget* dialog,
                                 const TDeviceInfo& hostInfo, QWidget* sheet,
                                 TCfgPageModel& model) {
    // constFind finds the entry in one lookup and keeps the shared table const.
    const auto form = PageForms().constFind(formClass);
    if (form != PageForms().constEnd())
        return (*form)(dialog, hostInfo, sheet, model);
    // An unknown class name is not an error here: a placeholder is built with the same arguments.
    return new TFormCfgPlaceholder(dialog, true, hostInfo, sheet, model, formClass);
}
