#pragma once
// An embeddable form that works on one host: a copy of the host's record, the dialog that
// embeds it (none for a stand-alone form) and the request manager it talks through, either
// the dialog's (SharesManager) or one of its own.

#include "core/hosts/device_info.h"
#include "gui/config/child_form.h"

#include <memory>

class TFormCfgParent;
class TOidManager;

class TFormCtrlChild : public TChildForm {
    Q_OBJECT
public:
    // Embedded in `sheet` of `dialog`.
    TFormCtrlChild(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                   QWidget* sheet);
    // Stand-alone (the firmware upgrade form): with SharesManager false it opens its own
    // manager (time-out 1000 ms).
    TFormCtrlChild(QWidget* owner, bool sharesManager, const TDeviceInfo& hostInfo);
    ~TFormCtrlChild() override;

    TDeviceInfo HostInfo;
    // Set by the dialog after construction; null for a stand-alone form.
    TFormCfgParent* OwnerDialog = nullptr;
    const bool SharesManager;
    // The dialog's manager once the dialog assigned it (SharesManager), else the form's own.
    TOidManager* Manager = nullptr;

private:
    void OpenOwnManager();

    std::unique_ptr<TOidManager> m_ownManager;
};
