#pragma once
// One configuration page: a thin widget page over its core page model (TCfgPageModel), which
// holds the page's state, its MIB arrays and its rules. The page builds its controls, binds
// them to the model's fields by key (TCfgPageBinder) and shows what the model holds; it keeps
// no load, store, export, import or validation logic of its own.
//
// The seven page operations keep their names: SetModified and SetLoading, InitPage (built by
// each page, called at the end of its constructor), and LoadFromDevice, StoreToDevice,
// ExportToFile, ImportFromFile, which delegate to the model. Whenever the model becomes
// modified (an edit, a key generation, an import) the page posts WM_CFG_PAGE_MODIFIED to its
// OwnerDialog.

#include "core/snmp/mib.h"
#include "gui/config/form_ctrl_child.h"

#include <memory>

class TCfgPageBinder;
class TCfgPageModel;
class TProfileFile;

class TFormCfgChild : public TFormCtrlChild {
    Q_OBJECT
public:
    // Embedded in `sheet` of `dialog`, over `model` (owned by the dialog's model; it must
    // outlive the page).
    TFormCfgChild(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                  TCfgPageModel& model);
    ~TFormCfgChild() override;

    TCfgPageModel& Model() const { return m_model; }
    TCfgPageBinder& Binder() const { return *m_binder; }

    bool Modified() const;
    // Sets the model's Modified; true posts WM_CFG_PAGE_MODIFIED to OwnerDialog (when set).
    virtual void SetModified(bool value);
    // While set, change handlers do nothing (code is filling the controls).
    bool Loading() const { return m_loading; }
    virtual void SetLoading(bool value) { m_loading = value; }

    // Builds the page's controls and binds them; every page has its own.
    virtual void InitPage() = 0;
    virtual void LoadFromDevice();
    virtual void StoreToDevice();
    virtual void ExportToFile(TProfileFile& file) const;
    // False when the file has no section for the page (the page is left as it is).
    virtual bool ImportFromFile(const TProfileFile& file);

    // The dialog assigns its manager: the page and its model talk through it.
    void SetManager(TOidManager* manager);
    // Puts the focus on the control of the field `key`; false when the page has none.
    bool FocusField(const QString& key);

private:
    void PostModified();

    TCfgPageModel& m_model;
    std::unique_ptr<TCfgPageBinder> m_binder;
    bool m_loading = false;
};

// Sets a page's Loading for its lifetime and puts the previous value back.
class TLoadingScope {
public:
    explicit TLoadingScope(TFormCfgChild& page) : m_page(page), m_before(page.Loading()) {
        m_page.SetLoading(true);
    }
    ~TLoadingScope() { m_page.SetLoading(m_before); }
    TLoadingScope(const TLoadingScope&) = delete;
    TLoadingScope& operator=(const TLoadingScope&) = delete;

private:
    TFormCfgChild& m_page;
    bool m_before;
};
