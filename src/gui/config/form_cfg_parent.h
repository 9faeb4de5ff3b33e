#pragma once
// One configuration dialog: a thin window over its dialog model (TCfgDialogModel), which
// creates the page models, loads each page once, drops a page the device lacks, checks every
// modified page before the first SetRequest, stores the pages and writes and reads
// configuration files. This class adds what belongs to a window: Busy, the seven events, the
// error boxes and the posted messages.
//
// Messages (posted; handled by calling the matching event with the message when it is set):
//   WM_CFG_PAGE_MODIFIED (0, 0)          a page became modified       -> OnPageModified
//   WM_CFG_PAGE_ERROR (page, 1 or 0)     a load or the store failed;  -> OnPageError
//                                        1: the device lacks the page's variables
//   WM_CFG_STORE_DONE (0, 0)             every page was stored        -> OnStoreDone
//
// The pages' requests go out from a worker thread (TCfgJobWorker): while a load or the store
// waits for the device, the station's event loop goes on (other windows, polls, repaints),
// and the dialog is Busy: it cannot be closed or cancelled, user input to its widgets is
// dropped, and the messages that arrive are handled once the request is over.

#include "core/config/cfg_dialog_model.h"
#include "gui/config/form_host_info.h"

#include <QDialog>
#include <QList>
#include <functional>
#include <utility>

class EInvalidParameter;
class TBusyInputGuard;
class TCfgJobWorker;
class TDialogServices;
class TFormCfgChild;

// wParam and lParam of a posted configuration message.
struct TCfgMessage {
    int WParam = 0;
    int LParam = 0;
};

class TFormCfgParent : public QDialog, public TFormHostInfo {
    Q_OBJECT
public:
    // Builds the dialog's page models from `dialog` (PageCount is its number of pages); the
    // pages' widgets are set by the derived dialog (SetPage). Boxes and file dialogs go
    // through `services`.
    TFormCfgParent(const TCfgDialogInfo& dialog, const TDeviceInfo& hostInfo,
                   TDialogServices& services, QWidget* owner = nullptr);
    ~TFormCfgParent() override;

    bool Busy() const;
    int PageCount() const { return m_model.PageCount(); }
    bool PageLoaded(int index) const { return m_model.PageLoaded(index); }
    // The widget pages in tab order (null where none was set).
    const QList<TFormCfgChild*>& Pages() const { return m_pages; }
    TCfgDialogModel& Model() { return m_model; }
    const TCfgDialogModel& Model() const { return m_model; }
    TDialogServices& Services() const { return m_services; }

    std::function<void(const TCfgMessage&)> OnPageError;
    std::function<void(const TCfgMessage&)> OnPageModified;
    std::function<void(const TCfgMessage&)> OnStoreDone;
    std::function<void(int index)> OnBeforeLoadPage;
    std::function<void()> OnAfterLoadPage;
    std::function<void()> OnBeforeStore;
    std::function<void()> OnAfterStore;

    // Loads page `index` unless it is loaded. A failure shows its text in an error box, posts
    // WM_CFG_PAGE_ERROR and returns false (a later call tries again).
    bool LoadPage(int index);
    // Checks the modified pages (a refusal shows "Invalid Paramater" and the field; nothing is
    // sent), then stores them in page order; true after WM_CFG_STORE_DONE was posted. A
    // request failure shows its text (with the pages written and not written, when there are
    // any: StoreResultText) and posts WM_CFG_PAGE_ERROR for the page.
    bool StoreAllPages();

    // The export and import dialogs, and the file operations they end in. Errors (a value
    // that cannot be written, a file that cannot be, "Invalid Config File !", a file without
    // the chosen pages) are shown in an error box; the dialog goes on. An import that fails
    // leaves every page, and OK, as they were.
    void ExportConfig();
    void ImportConfig(const QStringList& captions);
    bool WriteConfigFile(const QString& fileName);
    bool ReadConfigFile(const QList<bool>& chosen, const QString& fileName);

    // Closes with `result` now, or as soon as the dialog is shown when it is not yet (a load
    // that failed while the dialog was built).
    void CloseDialog(int result);

public slots:
    void reject() override;

protected:
    void SetPage(int index, TFormCfgChild* page);
    // Shows the field a check refused: the derived dialog selects the page's tab; the base
    // then focuses the field.
    virtual void ShowPageField(int index, const QString& fieldKey);
    void ShowInvalidParameter(const EInvalidParameter& error);
    void ShowError(const QString& text);
    void SetBusy(bool busy);

    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Shows `shown` and posts WM_CFG_PAGE_ERROR for the page, with lParam from the request
    // manager's `error` text.
    void PostPageError(int index, const QString& shown, const QString& error);
    bool RunFileOperation(const std::function<void()>& operation);
    // An import: when it fails, the page-modified messages it caused are dropped.
    bool RunImport(const std::function<void()>& import);

    TDialogServices& m_services;
    TCfgDialogModel m_model;
    QList<TFormCfgChild*> m_pages;
    TBusyInputGuard* m_busyGuard; // child of the dialog
    TCfgJobWorker* m_worker;      // child of the dialog
    // Messages that arrived while Busy, posted again when it ends.
    QList<std::pair<int, TCfgMessage>> m_deferred;
    bool m_closePending = false;
    int m_pendingResult = QDialog::Rejected;
};
