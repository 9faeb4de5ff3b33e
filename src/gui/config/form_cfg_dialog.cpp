/*
 * Hosts one device's configuration pages in a tab widget with Export, Import, OK and Cancel
 * buttons. The constructor creates one page form per model page, gives each the dialog's manager,
 * and wires the parent's message hooks: a modified page enables OK, a finished store accepts the
 * dialog, and a page error drops that page or closes the dialog. Tab changes pass through
 * CurrentChanged, which can refuse a change and put the old tab back; each accepted change loads
 * the new page. CreateCfgDialog picks the dialog kind from the product type.
 */
#include "gui/config/form_cfg_dialog.h"

#include "core/config/cfg_page_model.h"
#include "core/config/cfg_wireless_page.h"
#include "gui/app/dialog_services.h"
#include "gui/config/cfg_page_forms.h"
#include "gui/config/form_cfg_child.h"
#include "gui/config/wait_cursor.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QScopeGuard>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

TFormCfgDialog::TFormCfgDialog(const TCfgDialogInfo& dialog, const TDeviceInfo& hostInfo,
                               TDialogServices& services, int timeout, QWidget* owner)
    : TFormCfgParent(dialog, hostInfo, services, owner) {
    setObjectName(dialog.FormClass);
    Manager->SetTimeout(timeout);
    setWindowTitle(CfgDialogCaption(HostInfo));

    m_pageControl = new QTabWidget(this);
    m_pageControl->setObjectName(dialog.PageControl);
    m_pageControl->setUsesScrollButtons(false); // several rows of tabs rather than arrows
    // Each sheet is added to the tab widget before its page form is built on it, so tab index,
    // page index and model index stay the same number.
    for (int i = 0; i < PageCount(); ++i) {
        const TCfgPageInfo& info = Model().PageInfo(i);
        auto* sheet = new QWidget;
        sheet->setObjectName(info.TabName);
        m_pageControl->addTab(sheet, info.Caption);
        TFormCfgChild* page =
            CreateCfgPageForm(info.FormClass, this, HostInfo, sheet, *Model().Page(i));
        SetPage(i, page);
        page->SetManager(Manager.get());
        page->OwnerDialog = this;
        page->show();
    }
    // Visibility is set only after every tab exists.
    for (int i = 0; i < PageCount(); ++i)
        m_pageControl->setTabVisible(i, Model().TabVisible(i));

    pnlTool = new QWidget(this);
    pnlTool->setObjectName(QStringLiteral("pnlTool"));
    btnExport = new QPushButton(QStringLiteral("&Export"), pnlTool);
    btnExport->setObjectName(QStringLiteral("btnExport"));
    btnImport = new QPushButton(QStringLiteral("&Import"), pnlTool);
    btnImport->setObjectName(QStringLiteral("btnImport"));
    bbtnOK = new QPushButton(QStringLiteral("OK"), pnlTool);
    bbtnOK->setObjectName(QStringLiteral("bbtnOK"));
    bbtnOK->setDefault(true);
    // OK stays disabled until a page reports a modification through OnPageModified.
    bbtnOK->setEnabled(false);
    bbtnCancel = new QPushButton(dialog.CancelCaption, pnlTool);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    // Only OK acts as the default button, so Enter in a field never triggers Export, Import or
    // Cancel.
    for (QPushButton* button : {btnExport, btnImport, bbtnCancel})
        button->setAutoDefault(false);
    auto* tools = new QHBoxLayout(pnlTool);
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(btnExport);
    tools->addWidget(btnImport);
    tools->addStretch(1);
    tools->addWidget(bbtnOK);
    tools->addWidget(bbtnCancel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pageControl, 1);
    layout->addWidget(pnlTool);
    // SetFixedSize sizes the dialog to its contents and stops the user from resizing it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btnExport, &QPushButton::clicked, this, &TFormCfgDialog::btnExportClick);
    connect(btnImport, &QPushButton::clicked, this, &TFormCfgDialog::btnImportClick);
    connect(bbtnOK, &QPushButton::clicked, this, &TFormCfgDialog::bbtnOKClick);
    connect(bbtnCancel, &QPushButton::clicked, this, &TFormCfgDialog::reject);

    OnPageModified = [this](const TCfgMessage&) { bbtnOK->setEnabled(true); };
    OnStoreDone = [this](const TCfgMessage&) { done(QDialog::Accepted); };
    OnPageError = [this](const TCfgMessage& message) { PageError(message); };
    // With request handlers, the busy cursor and hint are set around each load and store by these
    // hooks; without them PageControlChange and bbtnOKClick show a wait cursor for the duration of
    // the call instead.
    if (dialog.RequestHandlers) {
        OnBeforeLoadPage = [this](int) { RequestStart(); };
        OnAfterLoadPage = [this] { RequestEnd(); };
        OnBeforeStore = [this] { RequestStart(); };
        OnAfterStore = [this] { RequestEnd(); };
    }

    // The IP tab is active; it is loaded as soon as the event loop runs (the dialog shows,
    // busy, while the device answers), never while the caller waits for the constructor.
    m_pageControl->setCurrentIndex(0);
    // m_current is taken before currentChanged is connected, so the setCurrentIndex(0) above never
    // reaches CurrentChanged.
    m_current = m_pageControl->currentIndex();
    connect(m_pageControl, &QTabWidget::currentChanged, this, &TFormCfgDialog::CurrentChanged);
    QMetaObject::invokeMethod(this, &TFormCfgDialog::PageControlChange, Qt::QueuedConnection);
}

TFormCfgDialog::~TFormCfgDialog() = default;

QWidget* TFormCfgDialog::Sheet(int index) const {
    return m_pageControl->widget(index);
}

int TFormCfgDialog::ActivePage() const {
    return m_pageControl->currentIndex();
}

bool TFormCfgDialog::TabVisible(int index) const {
    return m_pageControl->isTabVisible(index);
}

void TFormCfgDialog::PageControlChange() {
    const int index = m_pageControl->currentIndex();
    // The wait cursor, when used, is restored as the optional leaves scope after LoadPage returns.
    std::optional<TCursorScope> wait;
    if (!Model().Dialog().RequestHandlers)
        wait.emplace(Qt::WaitCursor);
    LoadPage(index);
}

bool TFormCfgDialog::PageControlChanging() {
    // A running request refuses every tab change.
    if (Busy())
        return false;
    // The SSID rule tests the page being left, m_current, not the one being opened.
    if (Model().Dialog().ChecksSsidOnLeave && !Model().SsidAccepted(m_current)) {
        Services().ErrorBox(this, TCfgWirelessPage::SsidRefusedText(), QStringLiteral("Error"));
        return false;
    }
    return true;
}

void TFormCfgDialog::CurrentChanged(int index) {
    // The setCurrentIndex made while reverting emits currentChanged again, which must be ignored
    // here.
    if (m_reverting)
        return;
    // Changes made through SelectPage skip the checks, as does the first change while m_current is
    // below zero.
    if (!m_selecting && m_current >= 0 && index != m_current && !PageControlChanging()) {
        // Qt has no veto before a tab change: the refused change is taken back.
        m_reverting = true;
        m_pageControl->setCurrentIndex(m_current);
        m_reverting = false;
        return;
    }
    m_current = index;
    PageControlChange();
}

void TFormCfgDialog::SelectPage(int index) {
    m_selecting = true;
    m_pageControl->setCurrentIndex(index);
    m_selecting = false;
}

void TFormCfgDialog::ShowPageField(int index, const QString& fieldKey) {
    SelectPage(index);
    TFormCfgParent::ShowPageField(index, fieldKey);
}

void TFormCfgDialog::PageError(const TCfgMessage& message) {
    const int index = message.WParam;
    // Only LParam 1 with a valid page index means the device lacks that page; any other page error
    // closes the dialog as rejected.
    if (message.LParam != 1 || index < 0 || index >= PageCount()) {
        CloseDialog(QDialog::Rejected);
        return;
    }
    // The device lacks the page: it takes no further part, and its tab goes.
    Model().DropPage(index);
    // Example: five pages, page 2 fails while current and page 3 is hidden: the forward search
    // picks 4; if 3 and 4 were both hidden, the backward search would pick 1. The new tab is
    // selected before page 2 is hidden, and SelectPage skips the leave checks that would otherwise
    // test the dropped page.
    if (m_pageControl->currentIndex() == index) {
        int next = -1;
        for (int i = index + 1; i < PageCount() && next < 0; ++i)
            next = TabVisible(i) ? i : -1;
        for (int i = index - 1; i >= 0 && next < 0; --i)
            next = TabVisible(i) ? i : -1;
        if (next >= 0)
            SelectPage(next);
    }
    m_pageControl->setTabVisible(index, false);
}

void TFormCfgDialog::bbtnOKClick() {
    // The tool panel stays disabled for the whole click, so no second OK, Import or Export can
    // start meanwhile; the guard enables it again on every return path.
    pnlTool->setEnabled(false);
    const auto enable = qScopeGuard([this] { pnlTool->setEnabled(true); });
    // Refused input is shown before anything is asked or written (the SSID rule only for a
    // Wireless page that would be written).
    try {
        // CheckPages throws EInvalidParameter for refused input; the message is shown and nothing
        // is asked or written.
        Model().CheckPages();
    } catch (const EInvalidParameter& error) {
        ShowInvalidParameter(error);
        return;
    }
    // Yes stores every page, No closes without storing, and Cancel leaves the dialog open for more
    // edits.
    const QMessageBox::StandardButton answer = Services().MessageBox(
        this, Model().Dialog().ConfirmText, QStringLiteral("Warning"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning);
    if (answer == QMessageBox::Yes) {
        std::optional<TCursorScope> wait;
        if (!Model().Dialog().RequestHandlers)
            wait.emplace(Qt::WaitCursor);
        // The dialog closes only when OnStoreDone arrives, not when this call returns.
        StoreAllPages();
    } else if (answer == QMessageBox::No) {
        reject();
    }
}

void TFormCfgDialog::btnExportClick() {
    ExportConfig();
}

void TFormCfgDialog::btnImportClick() {
    // Every caption, hidden tabs too.
    ImportConfig(Model().Captions());
}

void TFormCfgDialog::RequestStart() {
    // Paired with RequestEnd, which restores this override cursor and clears the hint.
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    pnlTool->setEnabled(false);
    SetHint(CfgRequestHint(HostInfo));
}

void TFormCfgDialog::RequestEnd() {
    pnlTool->setEnabled(true);
    SetHint({});
    QGuiApplication::restoreOverrideCursor();
}

void TFormCfgDialog::SetHint(const QString& hint) {
    // HintChanged is emitted only when the text actually changes.
    if (m_hint == hint)
        return;
    m_hint = hint;
    emit HintChanged(hint);
}

TFormAPCfg::TFormAPCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
                       QWidget* owner)
    : TFormCfgDialog(ApCfgDialog(), hostInfo, services, timeout, owner) {}

TFormBridgeCfg::TFormBridgeCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
                               QWidget* owner)
    : TFormCfgDialog(BridgeCfgDialog(), hostInfo, services, timeout, owner) {}

TFormWebCfg::TFormWebCfg(const TDeviceInfo& hostInfo, TDialogServices& services, int timeout,
                         QWidget* owner)
    : TFormCfgDialog(WebCfgDialog(), hostInfo, services, timeout, owner) {}

std::unique_ptr<TFormCfgDialog> CreateCfgDialog(const TDeviceInfo& hostInfo,
                                                TDialogServices& services, int timeout,
                                                QWidget* owner) {
    // LX310 and LX4810 share the access-point dialog; every other product type gets no dialog, and
    // the caller receives null.
    switch (hostInfo.ProductType) {
    case ptLX310:
    case ptLX4810:
        return std::make_unique<TFormAPCfg>(hostInfo, services, timeout, owner);
    case ptWEB:
        return std::make_unique<TFormWebCfg>(hostInfo, services, timeout, owner);
    case ptBridge:
        return std::make_unique<TFormBridgeCfg>(hostInfo, services, timeout, owner);
    default:
        return nullptr;
    }
}
