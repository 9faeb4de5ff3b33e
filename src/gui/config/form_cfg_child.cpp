/*
 * Forwards a configuration page's state and device operations to its TCfgPageModel and relays the
 * model's PageModified signal to the owning dialog as a posted WM_CFG_PAGE_MODIFIED event. The
 * binder, made in the constructor, maps field keys to controls for FocusField.
 */
#include "gui/config/form_cfg_child.h"

#include "core/common/posted_events.h"
#include "core/config/cfg_page_model.h"
#include "core/snmp/oid_manager.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/config/form_cfg_parent.h"

#include <QCoreApplication>

TFormCfgChild::TFormCfgChild(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                             QWidget* sheet, TCfgPageModel& model)
    : TFormCtrlChild(dialog, sharesManager, hostInfo, sheet), m_model(model),
      m_binder(std::make_unique<TCfgPageBinder>(model, *this)) {
    // A page that does not share the dialog's manager gives its own to the model; a sharing page
    // gets one later through SetManager.
    if (!SharesManager)
        m_model.SetManager(Manager);
    connect(&m_model, &TCfgPageModel::PageModified, this, &TFormCfgChild::PostModified);
}

TFormCfgChild::~TFormCfgChild() = default;

bool TFormCfgChild::Modified() const {
    return m_model.Modified();
}

void TFormCfgChild::SetModified(bool value) {
    // The model emits PageModified for true, which posts the message.
    m_model.SetModified(value);
}

void TFormCfgChild::PostModified() {
    // The event is queued, so the dialog handles it after the current edit returns; a change made
    // before OwnerDialog is set is not reported.
    if (OwnerDialog)
        QCoreApplication::postEvent(OwnerDialog,
                                    new TPostedEvent<WM_CFG_PAGE_MODIFIED, TCfgMessage>());
}

void TFormCfgChild::LoadFromDevice() {
    m_model.LoadFromDevice();
}

void TFormCfgChild::StoreToDevice() {
    m_model.StoreToDevice();
}

void TFormCfgChild::ExportToFile(TProfileFile& file) const {
    m_model.ExportToFile(file);
}

bool TFormCfgChild::ImportFromFile(const TProfileFile& file) {
    return m_model.ImportFromFile(file);
}

void TFormCfgChild::SetManager(TOidManager* manager) {
    // The page and its model must talk through the same manager, so both are set together.
    Manager = manager;
    m_model.SetManager(manager);
}

bool TFormCfgChild::FocusField(const QString& key) {
    QWidget* control = m_binder->Control(key);
    if (!control)
        return false;
    control->setFocus(Qt::OtherFocusReason);
    return true;
}
