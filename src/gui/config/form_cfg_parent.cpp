/*
 * Carries out the window side of a configuration dialog over its TCfgDialogModel. LoadPage and
 * StoreAllPages run the model's requests on the worker, with the dialog Busy and the before and
 * after handlers around that span. Results arrive as posted events that event() hands to
 * OnPageModified, OnPageError or OnStoreDone. While Busy, event() queues them in m_deferred
 * instead, and SetBusy(false) posts them again. Failures show an error box first and then post
 * WM_CFG_PAGE_ERROR. Export and import run inside a wait cursor, and an import that fails drops
 * the page-modified messages it caused.
 */
#include "gui/config/form_cfg_parent.h"

#include "core/common/posted_events.h"
#include "core/config/cfg_job_worker.h"
#include "core/config/cfg_page_model.h"
#include "gui/app/busy_input_guard.h"
#include "gui/app/dialog_services.h"
#include "gui/config/form_cfg_child.h"
#include "gui/config/form_export_cfg.h"
#include "gui/config/form_import_cfg.h"
#include "gui/config/wait_cursor.h"

#include <QApplication>
#include <optional>
#include <utility>

namespace {

using TPageModifiedEvent = TPostedEvent<WM_CFG_PAGE_MODIFIED, TCfgMessage>;
using TPageErrorEvent = TPostedEvent<WM_CFG_PAGE_ERROR, TCfgMessage>;
using TStoreDoneEvent = TPostedEvent<WM_CFG_STORE_DONE, TCfgMessage>;

// Rebuilds a posted event from a deferred (type, message) pair. Any type other than the first two
// becomes a store-done event, which is enough because event() only defers the three configuration
// types.
QEvent* CfgEvent(int type, const TCfgMessage& message) {
    switch (type) {
    case WM_CFG_PAGE_MODIFIED:
        return new TPageModifiedEvent(message);
    case WM_CFG_PAGE_ERROR:
        return new TPageErrorEvent(message);
    default:
        return new TStoreDoneEvent(message);
    }
}

} // namespace

// Manager and HostInfo come from the TFormHostInfo base, which is built before these members, so
// the model gets a valid manager pointer.
TFormCfgParent::TFormCfgParent(const TCfgDialogInfo& dialog, const TDeviceInfo& hostInfo,
                               TDialogServices& services, QWidget* owner)
    : QDialog(owner), TFormHostInfo(hostInfo), m_services(services),
      m_model(dialog, HostInfo, Manager.get()), m_busyGuard(new TBusyInputGuard(*this)),
      m_worker(new TCfgJobWorker(this)) {
    // One null slot per page, so SetPage can assign by index and value() yields null for a page
    // without a widget.
    m_pages = QList<TFormCfgChild*>(m_model.PageCount(), nullptr);
    // Every request of the pages goes out from the worker; the manager is the worker's while
    // it waits (the dialog is Busy then and sends nothing else).
    m_model.SetJobRunner([this](TCfgPageJob& job) { m_worker->Run(job, *Manager); });
}

TFormCfgParent::~TFormCfgParent() {
    // A request still out (the program ends) is waited for before the manager goes.
    delete m_worker;
    // The pages are bound to the page models: they go first.
    for (TFormCfgChild* page : m_pages)
        delete page;
}

bool TFormCfgParent::Busy() const {
    return m_busyGuard->Busy();
}

void TFormCfgParent::SetPage(int index, TFormCfgChild* page) {
    m_pages[index] = page;
}

// Repeating the current state does nothing. Leaving Busy empties m_deferred before reposting, so
// the messages come back in arrival order, each handled on a later pass of the event loop.
void TFormCfgParent::SetBusy(bool busy) {
    if (m_busyGuard->Busy() == busy)
        return;
    m_busyGuard->SetBusy(busy);
    if (busy)
        return;
    for (const auto& [type, message] : std::exchange(m_deferred, {}))
        QCoreApplication::postEvent(this, CfgEvent(type, message));
}

// Out-of-range and inactive (dropped) pages return false with no box. An already loaded page
// returns true without a request.
bool TFormCfgParent::LoadPage(int index) {
    if (index < 0 || index >= PageCount())
        return false;
    if (m_model.PageLoaded(index))
        return true;
    if (!m_model.PageActive(index))
        return false;
    if (OnBeforeLoadPage)
        OnBeforeLoadPage(index);
    SetBusy(true);
    // Until the device's values are there the page shows none: it is greyed meanwhile.
    TFormCfgChild* page = m_pages.value(index);
    if (page)
        page->setEnabled(false);
    bool loaded = false;
    try {
        m_model.LoadPage(index);
        loaded = true;
    } catch (const EError& error) {
        PostPageError(index, error.Message(), error.Message());
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        PostPageError(index, text, text);
    }
    // The page is re-enabled on failure too, so a later call can retry it on a usable page.
    if (page)
        page->setEnabled(true);
    SetBusy(false);
    // OnAfterLoadPage runs whether or not the load succeeded, after Busy has ended.
    if (OnAfterLoadPage)
        OnAfterLoadPage();
    return loaded;
}

bool TFormCfgParent::StoreAllPages() {
    if (OnBeforeStore)
        OnBeforeStore();
    SetBusy(true);
    bool stored = false;
    // A check refusal is held here: nothing was sent, so no page error is posted, and its box
    // waits until the dialog is not busy.
    std::optional<EInvalidParameter> refused;
    try {
        const TCfgStoreResult result = m_model.StorePages();
        if (result.Ok()) {
            QCoreApplication::postEvent(this, new TStoreDoneEvent());
            stored = true;
        } else {
            // The request manager's text alone when no other page was written or left.
            const bool partWay = !result.Written.isEmpty() || !result.NotWritten.isEmpty();
            PostPageError(result.Failed,
                          partWay ? StoreResultText(result, m_model.Captions()) : result.Error,
                          result.Error);
        }
    } catch (const EInvalidParameter& error) {
        refused = error;
    } catch (const EError& error) {
        // Page -1 marks a failure not tied to one page.
        PostPageError(-1, error.Message(), error.Message());
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        PostPageError(-1, text, text);
    }
    SetBusy(false);
    if (OnAfterStore)
        OnAfterStore();
    // Shown once the dialog is no longer busy: it switches tabs.
    if (refused)
        ShowInvalidParameter(*refused);
    return stored;
}

// lParam is judged from the raw request-manager text, not from the shown text, which may have page
// lists added. The modal box comes before the event is posted.
void TFormCfgParent::PostPageError(int index, const QString& shown, const QString& error) {
    ShowError(shown);
    QCoreApplication::postEvent(
        this, new TPageErrorEvent({index, TCfgDialogModel::IsOidNotFound(error) ? 1 : 0}));
}

void TFormCfgParent::ShowError(const QString& text) {
    m_services.ErrorBox(this, text, QStringLiteral("Error"));
}

void TFormCfgParent::ShowInvalidParameter(const EInvalidParameter& error) {
    m_services.MessageBox(this, error.Message(), QString::fromLatin1(kInvalidParameterTitle),
                          QMessageBox::Ok, QMessageBox::Warning);
    // A refusal without a valid page shows only its box. Otherwise the virtual ShowPageField lets
    // the derived dialog select the tab first.
    if (error.Page >= 0 && error.Page < PageCount())
        ShowPageField(error.Page, error.FieldKey);
}

void TFormCfgParent::ShowPageField(int index, const QString& fieldKey) {
    if (TFormCfgChild* page = m_pages.value(index))
        page->FocusField(fieldKey);
}

// The wait cursor lives inside the try, so it is restored during unwinding, before any error box
// appears.
bool TFormCfgParent::RunFileOperation(const std::function<void()>& operation) {
    try {
        TCursorScope wait;
        operation();
        return true;
    } catch (const EError& error) {
        ShowError(error.Message());
    } catch (const std::exception& error) {
        ShowError(QString::fromLocal8Bit(error.what()));
    }
    return false;
}

bool TFormCfgParent::RunImport(const std::function<void()>& import) {
    // Messages of earlier edits are handled first: what is pending afterwards is the import's.
    QCoreApplication::sendPostedEvents(this, WM_CFG_PAGE_MODIFIED);
    // Pending messages were delivered by sendPostedEvents just above, or deferred if Busy. Any
    // page-modified message still queued after a failure therefore came from the import.
    if (RunFileOperation(import))
        return true;
    // The pages are back as they were: their messages must not enable OK. They wait in the
    // queue, or among the messages deferred while a page loaded.
    QCoreApplication::removePostedEvents(this, WM_CFG_PAGE_MODIFIED);
    m_deferred.removeIf([](const std::pair<int, TCfgMessage>& message) {
        return message.first == WM_CFG_PAGE_MODIFIED;
    });
    return false;
}

// The file name is read only after the dialog is accepted. The LoadPage callback lets the model
// load pages not yet shown so they can be written, and a page that fails shows its own box and
// error event.
void TFormCfgParent::ExportConfig() {
    TFormExportCfg dialog(HostInfo, m_services, this);
    if (m_services.ExecDialog(dialog) != QDialog::Accepted)
        return;
    const QString typed = dialog.FileName();
    RunFileOperation(
        [&] { m_model.ExportConfig(typed, [this](int index) { return LoadPage(index); }); });
}

void TFormCfgParent::ImportConfig(const QStringList& captions) {
    TFormImportCfg dialog(HostInfo, m_services, this);
    dialog.SetPages(captions);
    if (m_services.ExecDialog(dialog) != QDialog::Accepted)
        return;
    const QString typed = dialog.FileName();
    // One flag per caption passed to SetPages, which tells the model which pages to import.
    const QList<bool> chosen = dialog.Chosen();
    RunImport([&] {
        m_model.ImportConfig(chosen, typed, [this](int index) { return LoadPage(index); });
    });
}

// Same as ExportConfig without the dialog; returns whether the write succeeded.
bool TFormCfgParent::WriteConfigFile(const QString& fileName) {
    return RunFileOperation(
        [&] { m_model.WriteConfigFile(fileName, [this](int index) { return LoadPage(index); }); });
}

bool TFormCfgParent::ReadConfigFile(const QList<bool>& chosen, const QString& fileName) {
    return RunImport([&] {
        m_model.ReadConfigFile(chosen, fileName, [this](int index) { return LoadPage(index); });
    });
}

// Example: a page load fails while the dialog is being built and not yet visible. The result is
// kept, and showEvent closes the dialog once it appears.
void TFormCfgParent::CloseDialog(int result) {
    if (isVisible()) {
        done(result);
        return;
    }
    m_closePending = true;
    m_pendingResult = result;
}

// Escape, Cancel and the window's close button all end in reject, so none of them closes the
// dialog during a load or store.
void TFormCfgParent::reject() {
    if (Busy())
        return;
    QDialog::reject();
}

void TFormCfgParent::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (m_closePending) {
        m_closePending = false;
        // Queued so done() runs after the show has finished rather than inside showEvent.
        QMetaObject::invokeMethod(
            this, [this] { done(m_pendingResult); }, Qt::QueuedConnection);
    }
}

bool TFormCfgParent::event(QEvent* event) {
    const int type = event->type();
    if (type != WM_CFG_PAGE_MODIFIED && type != WM_CFG_PAGE_ERROR && type != WM_CFG_STORE_DONE)
        return QDialog::event(event);
    // All three carry the same payload, each in an event class of its own.
    const TCfgMessage message =
        type == WM_CFG_PAGE_MODIFIED ? static_cast<TPageModifiedEvent*>(event)->Data
        : type == WM_CFG_PAGE_ERROR  ? static_cast<TPageErrorEvent*>(event)->Data
                                     : static_cast<TStoreDoneEvent*>(event)->Data;
    if (Busy()) {
        // Handled after the running load or store, never inside it (progress runs events).
        m_deferred.append({type, message});
        return true;
    }
    const auto& handler = type == WM_CFG_PAGE_MODIFIED ? OnPageModified
                          : type == WM_CFG_PAGE_ERROR  ? OnPageError
                                                       : OnStoreDone;
    // With no handler set the message is dropped, but still reported as handled.
    if (handler)
        handler(message);
    return true;
}
