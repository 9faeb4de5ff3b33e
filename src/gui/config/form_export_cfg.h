#pragma once
// "Configuration Export": the operator picks the file a dialog's pages are written to. A
// relative name is taken from the per-user configuration folder (core/config/config_file.h).

#include "core/hosts/device_info.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDialogServices;

class TFormExportCfg : public QDialog {
    Q_OBJECT
public:
    TFormExportCfg(const TDeviceInfo& hostInfo, TDialogServices& services,
                   QWidget* parent = nullptr);

    // The path the operator confirmed with Export (empty before).
    QString FileName() const { return m_fileName; }

    QLabel* lbINIOption;
    QLineEdit* edtFilePath;
    QToolButton* sbtnBrowse;
    QToolButton* spdClear;
    QToolButton* spdDefault;
    QPushButton* bbtnExport;
    QPushButton* bbtnClose;

    void edtFilePathChange();
    void sbtnBrowseClick();
    void spdClearClick();
    void spdDefaultClick();
    void btnExportClick();

private:
    TDeviceInfo m_host;
    TDialogServices& m_services;
    QString m_fileName;
};
