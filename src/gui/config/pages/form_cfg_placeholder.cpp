/*
 * Builds an empty page named after the page class it stands for. InitPage is empty, so the
 * constructor runs only the base TFormCfgChild setup.
 */
#include "gui/config/pages/form_cfg_placeholder.h"

TFormCfgPlaceholder::TFormCfgPlaceholder(QWidget* dialog, bool sharesManager,
                                         const TDeviceInfo& hostInfo, QWidget* sheet,
                                         TCfgPageModel& model, const QString& formClass)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model) {
    // Named after the page it stands for ("TFormCfgFilter").
    setObjectName(formClass);
    InitPage();
}
