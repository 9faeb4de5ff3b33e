#pragma once
// The filter page (TFormCfgFilter, "Filter"): one check box per protocol family of the
// device's protocol filter, made from the page model's fields (caption = the field's name).
// Model: TCfgFilterPage.

#include "gui/config/form_cfg_child.h"

#include <QList>

class QCheckBox;
class TCfgFilterPage;

class TFormCfgFilter : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgFilter(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                   TCfgFilterPage& model);

    void InitPage() override;

    // In the order of the model's fields.
    QList<QCheckBox*> FilterBoxes;

private:
    TCfgFilterPage& m_page;
};
