#pragma once
// The widget page of a tab whose page has no settings of its own yet: an empty page over a
// model that loads, stores, exports and imports nothing.

#include "gui/config/form_cfg_child.h"

class TFormCfgPlaceholder : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgPlaceholder(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                        QWidget* sheet, TCfgPageModel& model, const QString& formClass);

    void InitPage() override {}
};
