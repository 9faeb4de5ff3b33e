#pragma once
// "Configuration Import": the operator picks a file and the pages to read from it. A
// relative name is taken from the per-user configuration folder; the default name is offered
// when that file exists.

#include "core/hosts/device_info.h"

#include <QDialog>
#include <QList>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TDialogServices;

class TFormImportCfg : public QDialog {
    Q_OBJECT
public:
    TFormImportCfg(const TDeviceInfo& hostInfo, TDialogServices& services,
                   QWidget* parent = nullptr);

    // One checked item per page caption, in tab order.
    void SetPages(const QStringList& captions);
    // The path confirmed with Import (empty before) and one flag per page.
    QString FileName() const { return m_fileName; }
    QList<bool> Chosen() const;

    QLabel* lbINIOption;
    QLineEdit* edtFilePath;
    QToolButton* sbtnBrowse;
    QLabel* lbSelectPage;
    QListWidget* chklPages;
    QToolButton* spdALL;
    QToolButton* spdClear;
    QPushButton* bbtnImport;
    QPushButton* BitBtn4;

    void edtFilePathChange();
    void sbtnBrowseClick();
    void chklPagesClickCheck();
    void spdALLClick();
    void spdClearClick();
    void btnConfigClick();

private:
    void CheckAll(bool checked);
    bool AnyChecked() const;

    TDialogServices& m_services;
    QString m_fileName;
};
