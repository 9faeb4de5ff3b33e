/*
 * Builds the filter page from the model: one check box for each model field, in field order,
 * captioned with the field's key and bound under that key. FilterBoxes keeps the boxes in the same
 * order as the fields.
 */
#include "gui/config/pages/form_cfg_filter.h"

#include "core/config/cfg_filter_page.h"
#include "gui/config/cfg_page_binder.h"

#include <QCheckBox>
#include <QVBoxLayout>

TFormCfgFilter::TFormCfgFilter(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                               QWidget* sheet, TCfgFilterPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgFilter"));
    setWindowTitle(QStringLiteral("Filter"));
    InitPage();
}

void TFormCfgFilter::InitPage() {
    auto* layout = new QVBoxLayout(this);
    // The boxes stand in one column, indented, one under the other.
    layout->setContentsMargins(100, 20, 20, 20);
    layout->setSpacing(14);
    // Boxes are named chkFilter0, chkFilter1 and so on, by field index. With zero fields only the
    // stretch is added, so the page is empty.
    for (int i = 0; i < m_page.FieldCount(); ++i) {
        const QString& key = m_page.Field(i).Key;
        auto* box = new QCheckBox(key, this);
        box->setObjectName(QStringLiteral("chkFilter%1").arg(i));
        layout->addWidget(box);
        Binder().Bind(key, box);
        FilterBoxes.append(box);
    }
    layout->addStretch(1);
}
