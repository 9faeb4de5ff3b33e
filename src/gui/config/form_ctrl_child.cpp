/*
 * Keeps the host record and decides the request manager. A form that shares one leaves Manager
 * null for the dialog to assign; otherwise it opens one and owns it.
 */
#include "gui/config/form_ctrl_child.h"

#include "core/snmp/oid_manager.h"

TFormCtrlChild::TFormCtrlChild(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                               QWidget* sheet)
    : TChildForm(dialog, sheet), HostInfo(hostInfo), SharesManager(sharesManager) {
    OpenOwnManager();
}

TFormCtrlChild::TFormCtrlChild(QWidget* owner, bool sharesManager, const TDeviceInfo& hostInfo)
    : TChildForm(owner), HostInfo(hostInfo), SharesManager(sharesManager) {
    OpenOwnManager();
}

TFormCtrlChild::~TFormCtrlChild() = default;

// m_ownManager holds ownership; Manager only borrows that pointer, so it stays valid for the
// form's lifetime.
void TFormCtrlChild::OpenOwnManager() {
    if (SharesManager)
        return;
    m_ownManager = std::make_unique<TOidManager>();
    m_ownManager->Open();
    Manager = m_ownManager.get();
}
