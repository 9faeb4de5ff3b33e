/*
 * Drives one dialog's page models through load, check, store, export and import, keeping loaded
 * and dropped flags in lists parallel to the page vector. Every request goes through RunJob, which
 * prefers the installed job runner and otherwise runs the job here on the request manager. A store
 * first checks every modified active page, then writes them in index order and stops writing at
 * the first failure. An import snapshots each page before reading it, so a throw puts every
 * touched page back.
 */
#include "core/config/cfg_dialog_model.h"

#include "core/config/cfg_page_model.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/config_file.h"
#include "core/config/profile_file.h"
#include "core/snmp/oid_manager.h"

#include <stdexcept>

bool TCfgDialogModel::IsOidNotFound(const QString& message) {
    // An exact, case-sensitive match against the manager's text for error status 2, so a message
    // with extra wording is not taken as a missing variable.
    return message == TOidManager::ErrorStatusText(2);
}

TCfgDialogModel::TCfgDialogModel(const TCfgDialogInfo& dialog, const TDeviceInfo& host,
                                 TOidManager* manager)
    : m_dialog(dialog), m_host(host) {
    // One model per table entry, in table order, so a page index is valid for m_pages, m_loaded,
    // m_dropped and m_dialog.Pages alike.
    for (const TCfgPageInfo& info : m_dialog.Pages) {
        m_pages.push_back(info.Create(m_host));
        m_loaded.append(false);
        m_dropped.append(false);
    }
    // Called after the pages exist so that each page receives the manager too.
    SetManager(manager);
}

TCfgDialogModel::~TCfgDialogModel() = default;

void TCfgDialogModel::SetManager(TOidManager* manager) {
    m_manager = manager;
    for (const auto& page : m_pages)
        page->SetManager(manager);
}

QStringList TCfgDialogModel::Captions() const {
    QStringList captions;
    for (const TCfgPageInfo& info : m_dialog.Pages)
        captions.append(info.Caption);
    return captions;
}

int TCfgDialogModel::FindPage(const QString& name) const {
    for (int i = 0; i < PageCount(); ++i) {
        const TCfgPageInfo& info = PageInfo(i);
        // Caption is tried before section and form class, and the first page with any match wins.
        for (const QString& candidate : {info.Caption, info.Section, info.FormClass})
            if (candidate.compare(name, Qt::CaseInsensitive) == 0)
                return i;
    }
    return -1;
}

bool TCfgDialogModel::PageActive(int index) const {
    return PagePresent(PageInfo(index), m_host) && !m_dropped.at(index);
}

bool TCfgDialogModel::TabVisible(int index) const {
    return PageTabShown(PageInfo(index), m_host) && !m_dropped.at(index);
}

bool TCfgDialogModel::AnyModified() const {
    for (int i = 0; i < PageCount(); ++i)
        if (PageActive(i) && Page(i)->Modified())
            return true;
    return false;
}

void TCfgDialogModel::RunJob(TCfgPageJob& job) {
    // An installed runner takes every job even when a manager is set; with neither, no job can
    // run.
    if (m_runner) {
        m_runner(job);
        return;
    }
    if (!m_manager)
        throw std::logic_error("configuration dialog without a request manager");
    RunPageJobHere(job, *m_manager);
}

void TCfgDialogModel::LoadPage(int index) {
    if (m_loaded.at(index) || !PageActive(index))
        return;
    TCfgPageJob job = Page(index)->LoadJob();
    if (job)
        RunJob(job);
    // Set only after RunJob returns, so a throw leaves the page unloaded and the next call
    // retries. A page whose LoadJob is empty still counts as loaded.
    m_loaded[index] = true;
}

void TCfgDialogModel::DropPage(int index) {
    m_dropped[index] = true;
    // Modified is cleared as well, so nothing that reads the page's own flag sees pending changes.
    Page(index)->SetModified(false);
}

QList<EInvalidParameter> TCfgDialogModel::RefusedPages() const {
    QList<EInvalidParameter> refused;
    for (int i = 0; i < PageCount(); ++i) {
        if (!PageActive(i) || !Page(i)->Modified())
            continue;
        try {
            // Check throws on the first rule broken, so each page yields at most one entry; Page
            // is filled in here with the dialog index.
            Page(i)->Check();
        } catch (EInvalidParameter& error) {
            error.Page = i;
            refused.append(error);
        }
    }
    return refused;
}

void TCfgDialogModel::CheckPages() const {
    const QList<EInvalidParameter> refused = RefusedPages();
    if (!refused.isEmpty())
        throw refused.first();
}

bool TCfgDialogModel::SsidAccepted(int index) const {
    if (!PageActive(index) || !PageLoaded(index))
        return true;
    const auto* wireless = dynamic_cast<const TCfgWirelessPage*>(Page(index));
    // Any page that is not a Wireless page passes.
    return !wireless || wireless->CheckSsid();
}

TCfgStoreResult TCfgDialogModel::StorePages() {
    CheckPages();
    TCfgStoreResult result;
    for (int i = 0; i < PageCount(); ++i) {
        if (!PageActive(i) || !Page(i)->Modified())
            continue;
        // Once a page has failed, later modified pages are listed but not sent. For example, with
        // modified pages 0, 2 and 5 and page 2 failing, the result is Written [0], Failed 2,
        // NotWritten [5].
        if (!result.Ok()) {
            result.NotWritten.append(i);
            continue;
        }
        try {
            TCfgPageJob job = Page(i)->StoreJob();
            if (job)
                RunJob(job);
            result.Written.append(i);
        } catch (const EError& error) {
            result.Failed = i;
            result.Error = error.Message();
        } catch (const std::exception& error) {
            result.Failed = i;
            result.Error = QString::fromLocal8Bit(error.what());
        }
    }
    return result;
}

QList<int> TCfgDialogModel::StoreAllPages() {
    const TCfgStoreResult result = StorePages();
    if (!result.Ok())
        throw ECfgPageError(result.Failed, result.Error, result);
    return result.Written;
}

QString StoreResultText(const TCfgStoreResult& result, const QStringList& captions) {
    const auto names = [&captions](const QList<int>& pages) {
        QStringList list;
        for (int page : pages)
            list.append(captions.value(page));
        return list.join(QStringLiteral(", "));
    };
    QStringList parts;
    if (!result.Written.isEmpty())
        parts.append(names(result.Written) + QStringLiteral(" written"));
    if (!result.Ok())
        parts.append(
            QStringLiteral("%1 failed: %2").arg(captions.value(result.Failed), result.Error));
    if (!result.NotWritten.isEmpty())
        parts.append(names(result.NotWritten) + QStringLiteral(" not written"));
    return parts.join(QStringLiteral("; "));
}

void TCfgDialogModel::ExportConfig(const QString& typedName, const TCfgPageLoader& load) {
    WriteConfigFile(ConfigFilePath(typedName), load);
}

QList<int> TCfgDialogModel::ImportConfig(const QList<bool>& chosen, const QString& typedName,
                                         const TCfgPageLoader& load) {
    return ReadConfigFile(chosen, ConfigFilePath(typedName), load);
}

TCfgPageLoader TCfgDialogModel::PlainLoader() {
    return [this](int index) {
        LoadPage(index);
        return true;
    };
}

void TCfgDialogModel::ExportPages(TProfileFile& file, const TCfgPageLoader& load) {
    for (int i = 0; i < PageCount(); ++i) {
        // PageActive is tested again after load because the dialog's loader may drop a page whose
        // variables the device lacks.
        if (!PageActive(i) || !load(i) || !PageActive(i))
            continue;
        Page(i)->ExportToFile(file);
    }
    WriteConfigHeader(file, m_host);
}

QList<int> TCfgDialogModel::ImportPages(const TProfileFile& file, const QList<bool>& chosen,
                                        const TCfgPageLoader& load) {
    // Checked before any page is touched, so a foreign file changes nothing.
    CheckConfigHeader(file, m_host);
    QList<int> imported;
    std::vector<std::pair<int, TCfgPageModel::TSnapshot>> before;
    try {
        for (int i = 0; i < PageCount(); ++i) {
            if (!chosen.value(i) || !PageActive(i) || !load(i) || !PageActive(i))
                continue;
            // The snapshot is taken before ImportFromFile, so a throw from this page or a later
            // one can put it back.
            before.emplace_back(i, Page(i)->Snapshot());
            if (Page(i)->ImportFromFile(file))
                imported.append(i);
        }
    } catch (...) {
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            Page(it->first)->Restore(it->second);
        throw;
    }
    // Reached only without a throw; pages whose ImportFromFile returned false are not listed.
    if (imported.isEmpty())
        throw EError(QString::fromLatin1(kNoChosenPageText));
    return imported;
}

void TCfgDialogModel::WriteConfigFile(const QString& fileName, const TCfgPageLoader& load) {
    TProfileFile file;
    // Loading the existing file first keeps the sections this dialog does not write.
    file.Load(fileName);
    ExportPages(file, load);
    file.Save(fileName);
}

QList<int> TCfgDialogModel::ReadConfigFile(const QList<bool>& chosen, const QString& fileName,
                                           const TCfgPageLoader& load) {
    TProfileFile file;
    file.Load(fileName);
    return ImportPages(file, chosen, load);
}
