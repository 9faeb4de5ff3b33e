#pragma once
// The TFTP page (TFormCfgTftp, "TFTP") of the access point dialog, whose tab is never shown:
// the "Private Transfer" switch and the transfer time-out in seconds (up to three digits).
// Model: TCfgTftpPage.

#include "gui/config/form_cfg_child.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class TCfgTftpPage;

class TFormCfgTftp : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgTftp(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                 TCfgTftpPage& model);

    void InitPage() override;

    QCheckBox* chkPrivate = nullptr;
    QLabel* lblTFTPTimeOut = nullptr;
    QLineEdit* medtTftpTimeout = nullptr;
    QLabel* lblSeconds = nullptr;
};
