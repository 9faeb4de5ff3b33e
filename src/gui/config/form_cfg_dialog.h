#pragma once
// The configuration dialogs, built from their tables (core/config/cfg_dialogs.h): a page
// control with one tab per page (caption, tab sheet, widget page by form class; tabs the
// device lacks or that are never shown stay hidden) above the tool panel with Export, Import,
// OK (disabled until a page is modified) and Cancel.
//
// - A tab is loaded the first time it is shown; changing tabs is refused while a load or the
//   store runs, and Bridge and WEB refuse to leave the Wireless tab with an ad-hoc SSID that
//   is empty or "Any".
// - OK first checks every modified page (the SSID too, on a modified Wireless page): a
//   refusal shows "Invalid Paramater", switches to the page, focuses the field and keeps the
//   dialog open with nothing written. Then it asks the dialog's reset question: Yes stores every
//   modified page (the dialog closes with OK when all are written), No closes it without
//   writing, Cancel stays.
// - A page whose variables the device lacks loses its tab and takes no further part; any
//   other load or store failure closes the dialog (Cancel) after its error box.
// - The AP dialog shows "Send SNMP Request to ADDRESS" as its hint (HintChanged) and disables
//   the tool panel while a request runs.
//
// TFormAPCfg (8 pages), TFormBridgeCfg (8) and TFormWebCfg (7) are this dialog over their
// tables; CreateCfgDialog picks the one of a host's product type.

#include "gui/config/form_cfg_parent.h"

#include <memory>

class QPushButton;
class QTabWidget;
class QWidget;

class TFormCfgDialog : public TFormCfgParent {
    Q_OBJECT
public:
    // `timeout`: the request time-out (ms) of the dialog's manager, kept within 1000..30000.
    // The IP page is loaded once the event loop runs (as the dialog shows); when that fails
    // the dialog closes as soon as it is shown.
    TFormCfgDialog(const TCfgDialogInfo& dialog, const TDeviceInfo& hostInfo,
                   TDialogServices& services, int timeout, QWidget* owner = nullptr);
    ~TFormCfgDialog() override;

    QTabWidget* PageControl() const { return m_pageControl; }
    // The tab sheet of page `index` ("tbsIP").
    QWidget* Sheet(int index) const;
    int ActivePage() const;
    bool TabVisible(int index) const;
    // The hint shown while a request runs (AP dialog); empty otherwise.
    QString Hint() const { return m_hint; }

    QWidget* pnlTool = nullptr;
    QPushButton* btnExport = nullptr;
    QPushButton* btnImport = nullptr;
    QPushButton* bbtnOK = nullptr;
    QPushButton* bbtnCancel = nullptr;

    // Handlers.
    void PageControlChange();
    bool PageControlChanging();
    void bbtnOKClick();
    void btnExportClick();
    void btnImportClick();

signals:
    void HintChanged(const QString& hint);

protected:
    void ShowPageField(int index, const QString& fieldKey) override;

private:
    void CurrentChanged(int index);
    // Selects a tab without the refusals of an operator's change (it still loads the page).
    void SelectPage(int index);
    void PageError(const TCfgMessage& message);
    void RequestStart();
    void RequestEnd();
    void SetHint(const QString& hint);

    QTabWidget* m_pageControl = nullptr;
    int m_current = -1;
    bool m_reverting = false;
    bool m_selecting = false;
    QString m_hint;
};

class TFormAPCfg : public TFormCfgDialog {
    Q_OBJECT
public:
    TFormAPCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
               QWidget* owner = nullptr);
};

class TFormBridgeCfg : public TFormCfgDialog {
    Q_OBJECT
public:
    TFormBridgeCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
                   QWidget* owner = nullptr);
};

class TFormWebCfg : public TFormCfgDialog {
    Q_OBJECT
public:
    TFormWebCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
                QWidget* owner = nullptr);
};

// The dialog of the host's product type (1 and 6: TFormAPCfg, 3: TFormWebCfg, 5:
// TFormBridgeCfg); null for every other type.
std::unique_ptr<TFormCfgDialog> CreateCfgDialog(const TDeviceInfo& hostInfo,
                                                TDialogServices& services, int timeout,
                                                QWidget* owner = nullptr);
