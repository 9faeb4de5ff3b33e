#include "gui/config/cfg_page_forms.h"

#include "core/config/cfg_ip_page.h"
#include "core/config/cfg_wep_page.h"
#include "core/config/cfg_wireless_page.h"
#include "gui/config/pages/form_cfg_ip.h"
#include "gui/config/pages/form_cfg_placeholder.h"
#include "gui/config/pages/form_cfg_wep.h"
#include "gui/config/pages/form_cfg_wireless.h"

#include <QHash>
#include <stdexcept>

namespace {

template <typename TForm, typename TModel> TCfgPageFormFactory PageForm() {
    return [](QWidget* dialog, const TDeviceInfo& hostInfo, QWidget* sheet,
              TCfgPageModel& model) -> TFormCfgChild* {
        auto* typed = dynamic_cast<TModel*>(&model);
        if (!typed)
            throw std::logic_error("a page model of the wrong kind for its widget page");
        return new TForm(dialog, true, hostInfo, sheet, *typed);
    };
}

const QHash<QString, TCfgPageFormFactory>& PageForms() {
    static const QHash<QString, TCfgPageFormFactory> forms = {
        {QStringLiteral("TFormCfgIP"), PageForm<TFormCfgIP, TCfgIPPage>()},
        {QStringLiteral("TFormCfgAPWireless"), PageForm<TFormCfgAPWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgBridgeWireless"),
         PageForm<TFormCfgBridgeWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgWebWireless"), PageForm<TFormCfgWebWireless, TCfgWirelessPage>()},
        {QStringLiteral("TFormCfgWep"), PageForm<TFormCfgWep, TCfgWepPage>()},
    };
    return forms;
}

} // namespace

bool HasCfgPageForm(const QString& formClass) {
    return PageForms().contains(formClass);
}

TFormCfgChild* CreateCfgPageForm(const QString& formClass, QWidget* dialog,
                                 const TDeviceInfo& hostInfo, QWidget* sheet,
                                 TCfgPageModel& model) {
    const auto form = PageForms().constFind(formClass);
    if (form != PageForms().constEnd())
        return (*form)(dialog, hostInfo, sheet, model);
    return new TFormCfgPlaceholder(dialog, true, hostInfo, sheet, model, formClass);
}
