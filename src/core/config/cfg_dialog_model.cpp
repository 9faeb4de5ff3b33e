#include "core/config/cfg_dialog_model.h"

#include "core/config/cfg_page_model.h"
#include "core/config/cfg_wireless_page.h"
#include "core/config/config_file.h"
#include "core/config/profile_file.h"
#include "core/snmp/oid_manager.h"

bool TCfgDialogModel::IsOidNotFound(const QString& message) {
    return message == TOidManager::ErrorStatusText(2);
}

TCfgDialogModel::TCfgDialogModel(const TCfgDialogInfo& dialog, const TDeviceInfo& host,
                                 TOidManager* manager)
    : m_dialog(dialog), m_host(host) {
    for (const TCfgPageInfo& info : m_dialog.Pages) {
        m_pages.push_back(info.Create(m_host));
        m_loaded.append(false);
        m_dropped.append(false);
    }
    SetManager(manager);
}

TCfgDialogModel::~TCfgDialogModel() = default;

void TCfgDialogModel::SetManager(TOidManager* manager) {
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

void TCfgDialogModel::LoadPage(int index) {
    if (m_loaded.at(index) || !PageActive(index))
        return;
    Page(index)->LoadFromDevice();
    m_loaded[index] = true;
}

void TCfgDialogModel::DropPage(int index) {
    m_dropped[index] = true;
    Page(index)->SetModified(false);
}

void TCfgDialogModel::CheckPages() const {
    for (int i = 0; i < PageCount(); ++i) {
        if (!PageActive(i) || !Page(i)->Modified())
            continue;
        try {
            Page(i)->Check();
        } catch (EInvalidParameter& error) {
            error.Page = i;
            throw;
        }
    }
}

bool TCfgDialogModel::SsidAccepted(int index) const {
    if (!PageActive(index) || !PageLoaded(index))
        return true;
    const auto* wireless = dynamic_cast<const TCfgWirelessPage*>(Page(index));
    return !wireless || wireless->CheckSsid();
}

void TCfgDialogModel::CheckForStore() const {
    for (int i = 0; i < PageCount(); ++i) {
        if (!PageActive(i))
            continue;
        try {
            if (Page(i)->Modified())
                Page(i)->Check();
            else if (!SsidAccepted(i))
                throw EInvalidParameter(TCfgWirelessPage::SsidRefusedText(),
                                        Page(i)->Field(TCfgWirelessPage::fSsid).Key);
        } catch (EInvalidParameter& error) {
            error.Page = i;
            throw;
        }
    }
}

QList<int> TCfgDialogModel::StoreAllPages() {
    CheckPages();
    QList<int> stored;
    for (int i = 0; i < PageCount(); ++i) {
        if (!PageActive(i) || !Page(i)->Modified())
            continue;
        try {
            Page(i)->StoreToDevice();
        } catch (EInvalidParameter& error) {
            error.Page = i;
            throw;
        } catch (const EError& error) {
            throw ECfgPageError(i, error.Message());
        } catch (const std::exception& error) {
            throw ECfgPageError(i, QString::fromLocal8Bit(error.what()));
        }
        stored.append(i);
    }
    return stored;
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
        if (!PageActive(i) || !load(i) || !PageActive(i))
            continue;
        Page(i)->ExportToFile(file);
    }
    WriteConfigHeader(file, m_host);
}

QList<int> TCfgDialogModel::ImportPages(const TProfileFile& file, const QList<bool>& chosen,
                                        const TCfgPageLoader& load) {
    CheckConfigHeader(file, m_host);
    QList<int> imported;
    std::vector<std::pair<int, TCfgPageModel::TSnapshot>> before;
    try {
        for (int i = 0; i < PageCount(); ++i) {
            if (!chosen.value(i) || !PageActive(i) || !load(i) || !PageActive(i))
                continue;
            before.emplace_back(i, Page(i)->Snapshot());
            if (Page(i)->ImportFromFile(file))
                imported.append(i);
        }
    } catch (...) {
        for (auto it = before.rbegin(); it != before.rend(); ++it)
            Page(it->first)->Restore(it->second);
        throw;
    }
    return imported;
}

void TCfgDialogModel::WriteConfigFile(const QString& fileName, const TCfgPageLoader& load) {
    TProfileFile file;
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
