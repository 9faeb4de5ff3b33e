#pragma once
// The TFTP page (TFormCfgTftp, "TFTP") of the access point's dialog, whose tab is never shown:
// the "Private Transfer" switch and the transfer time-out in seconds, exchanged with the
// device only through the dialog's export, import and store. The time-out is stored within
// 3..255 (an empty text stores 3); the file keeps it as shown. Section "TFTP".

#include "core/config/cfg_page_model.h"

class TCfgTftpPage : public TCfgPageModel {
    Q_OBJECT
public:
    enum TField : int { fPrivate, fTimeOut };

    explicit TCfgTftpPage(const TDeviceInfo& host, QObject* parent = nullptr);
};
