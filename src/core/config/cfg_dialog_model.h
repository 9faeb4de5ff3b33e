#pragma once
// The pages of one configuration dialog for one host, without windows: what the dialog
// (TFormCfgParent), the command-line tool and fleet work share. It creates the page models
// from the dialog's table, loads pages once each, drops a page whose variables the device
// lacks, checks every modified page before the first SetRequest, stores them page by page and
// says which were written, and writes and reads configuration files over the pages.
//
// The pages' requests run where the job runner puts them (core/config/cfg_page_job.h): by
// default here, through the request manager; a window dialog runs them on a worker while its
// window goes on. A window dialog keeps its own Busy flag, events, error boxes and posted
// messages around these calls: its LoadPage(i) calls LoadPage(i) here inside its try block
// and, on an error whose text is the OID-not-found text, hides the tab and calls DropPage(i).

#include "core/common/error.h"
#include "core/config/cfg_dialogs.h"
#include "core/config/cfg_page_job.h"
#include "core/config/cfg_page_model.h"

#include <QList>
#include <functional>
#include <memory>
#include <vector>

class TCfgPageModel;
class TOidManager;
class TProfileFile;

// Loads page `index` if needed; false when it could not be loaded (the caller has reported
// why). The dialog passes its LoadPage (with its error boxes), tools pass their own.
using TCfgPageLoader = std::function<bool(int index)>;

// What a store of the modified pages did: the pages written, in page order; the page whose
// requests failed (-1: none) with the request manager's text; and the modified pages after
// it, which were not written (they, and the failed one, stay modified).
struct TCfgStoreResult {
    QList<int> Written;
    int Failed = -1;
    QString Error;
    QList<int> NotWritten;
    bool Ok() const { return Failed < 0; }
};

// "IP, Filter written; Wireless failed: TEXT; Encryption, Trap Server not written", with the
// captions of the dialog's pages (parts without pages are left out).
QString StoreResultText(const TCfgStoreResult& result, const QStringList& captions);

// A store that failed on a page: the page's dialog index, the request manager's text and the
// whole result.
class ECfgPageError : public EError {
public:
    ECfgPageError(int page, const QString& message, const TCfgStoreResult& result = {})
        : EError(message), Page(page), Result(result) {}
    int Page;
    TCfgStoreResult Result;
};

// An import whose chosen pages the file does not hold.
inline constexpr const char* kNoChosenPageText = "The file holds none of the chosen pages.";

class TCfgDialogModel {
public:
    // The text of SNMP error status 2: the device lacks the page's variables.
    static bool IsOidNotFound(const QString& message);

    TCfgDialogModel(const TCfgDialogInfo& dialog, const TDeviceInfo& host,
                    TOidManager* manager = nullptr);
    ~TCfgDialogModel();
    TCfgDialogModel(const TCfgDialogModel&) = delete;
    TCfgDialogModel& operator=(const TCfgDialogModel&) = delete;

    const TCfgDialogInfo& Dialog() const { return m_dialog; }
    const TDeviceInfo& HostInfo() const { return m_host; }
    void SetManager(TOidManager* manager);
    // Where the pages' jobs run from now on; an empty runner runs them here, through the
    // manager.
    void SetJobRunner(TCfgJobRunner runner) { m_runner = std::move(runner); }

    int PageCount() const { return static_cast<int>(m_pages.size()); }
    TCfgPageModel* Page(int index) const { return m_pages.at(index).get(); }
    const TCfgPageInfo& PageInfo(int index) const { return m_dialog.Pages.at(index); }
    // Every tab caption in tab order, hidden tabs included (the import dialog's list).
    QStringList Captions() const;
    // The page whose caption, section or form class is `name` (any letter case); -1 if none.
    int FindPage(const QString& name) const;

    bool PageLoaded(int index) const { return m_loaded.at(index); }
    // The page takes part in load, store, export and import: the device has it and it was
    // not dropped.
    bool PageActive(int index) const;
    // The tab shows (present, not never-shown, not dropped).
    bool TabVisible(int index) const;
    bool AnyModified() const;

    // Loads the page unless it is loaded; throws the request manager's error (nothing is
    // loaded then; a later call tries again). An inactive page is not loaded.
    void LoadPage(int index);
    // The device lacks the page's variables: from now on the page is not Modified and takes
    // no part in store, export or import.
    void DropPage(int index);

    // What the device would refuse of the modified active pages, found before anything is
    // sent: the first refusal of each page (Page set), in page order. Empty: a store may
    // start.
    QList<EInvalidParameter> RefusedPages() const;
    // Throws the first of RefusedPages(). This is also OK's check in the dialog: the SSID rule
    // of a Wireless page applies only when that page is modified (it would be written).
    void CheckPages() const;
    // Whether page `index` may be left as it shows: false only for a loaded, active Wireless
    // page whose CheckSsid() fails (an ad-hoc network without an SSID).
    bool SsidAccepted(int index) const;
    // CheckPages() (throws EInvalidParameter: nothing was sent), then the store of every
    // modified active page in index order, until one fails: see TCfgStoreResult. Pages that
    // are not modified send nothing.
    TCfgStoreResult StorePages();
    // StorePages, with a failure thrown as ECfgPageError. Returns the pages written.
    QList<int> StoreAllPages();

    // Every active page that `load` loads writes its section, then "Header"/"Device".
    void ExportPages(TProfileFile& file, const TCfgPageLoader& load);
    // The header check ("Invalid Config File !", nothing changed), then each chosen active page
    // that `load` loads reads its section. All or nothing: when a page's import throws, every
    // page is put back as it was and the error passes on. Returns the pages that imported;
    // when none did, throws EError(kNoChosenPageText).
    QList<int> ImportPages(const TProfileFile& file, const QList<bool>& chosen,
                           const TCfgPageLoader& load);

    // The file operations of the dialog. WriteConfigFile keeps every other section of an
    // existing file and replaces the file only when all went well (mode 0600).
    void WriteConfigFile(const QString& fileName, const TCfgPageLoader& load);
    QList<int> ReadConfigFile(const QList<bool>& chosen, const QString& fileName,
                              const TCfgPageLoader& load);

    // The export and import of the dialog's buttons once the operator chose a file: a relative
    // name (as typed in the box) is taken from the per-user configuration folder.
    void ExportConfig(const QString& typedName, const TCfgPageLoader& load);
    QList<int> ImportConfig(const QList<bool>& chosen, const QString& typedName,
                            const TCfgPageLoader& load);

    // A loader that calls LoadPage and lets errors pass.
    TCfgPageLoader PlainLoader();

private:
    void RunJob(TCfgPageJob& job);

    TCfgDialogInfo m_dialog;
    TOidManager* m_manager = nullptr;
    TCfgJobRunner m_runner;
    TDeviceInfo m_host;
    std::vector<std::unique_ptr<TCfgPageModel>> m_pages;
    QList<bool> m_loaded;
    QList<bool> m_dropped;
};
