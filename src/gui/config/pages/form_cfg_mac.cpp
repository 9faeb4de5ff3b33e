/*
 * Builds the MAC access control page: an access-option combo box, a row list over the page model
 * with new, edit and remove actions, and a hidden progress panel laid over the list. The model
 * reports progress through its OnProgress callback. InitPage sets that callback and the destructor
 * clears it; ShowProgress turns each report into the panel's text, bar and visibility. New and
 * edit run a modal TFormMacNewEdit through the owner dialog's services and write an accepted entry
 * back to the model. m_editing stops a second editor from opening while one is open.
 */
#include "gui/config/pages/form_cfg_mac.h"

#include "core/config/cfg_mac_page.h"
#include "gui/app/dialog_services.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/form_cfg_parent.h"
#include "gui/config/pages/form_mac_new_edit.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QVBoxLayout>
#include <algorithm>

TFormCfgMac::TFormCfgMac(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                         QWidget* sheet, TCfgMacPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgMac"));
    setWindowTitle(QStringLiteral("Mac Access Ctrls"));
    InitPage();
}

// Without this, a later progress report from the model would call the lambda that still holds this
// page's destroyed `this`.
TFormCfgMac::~TFormCfgMac() {
    // The model outlives the page.
    m_page.OnProgress = nullptr;
}

void TFormCfgMac::InitPage() {
    Label4 = new QLabel(QStringLiteral("Access Options :"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    cbxAccessOpt = new QComboBox(this);
    cbxAccessOpt->setObjectName(QStringLiteral("cbxAccessOpt"));
    Label4->setBuddy(cbxAccessOpt);

    MacList =
        new TCfgRowList(m_page, QStringLiteral("lvMacAccessCtrls"), QStringLiteral("ToolBar2"),
                        QStringLiteral("ppmMacAccessCtrls"), Qt::Vertical, this);
    lvMacAccessCtrls = MacList->View;
    ToolBar2 = MacList->ToolBar;
    ppmMacAccessCtrls = MacList->Menu;
    acMacNew =
        MacList->AddAction(QStringLiteral("acMacNew"), QStringLiteral("&New MacAddress"),
                           QStringLiteral("New Mac Address"), false, [this] { acMacNewExecute(); });
    acMacEdit = MacList->AddAction(QStringLiteral("acMacEdit"), QStringLiteral("&Edit MacAddress"),
                                   QStringLiteral("Edit Mac Address"), true,
                                   [this] { acMacEditExecute(); });
    acMacDelete = MacList->AddAction(
        QStringLiteral("acMacDelete"), QStringLiteral("&Remove MacAddress"),
        QStringLiteral("Remove Mac Address"), true, [this] { acMacDeleteExecute(); });
    MacList->SetInsertAction(acMacNew);
    MacList->SetOpenAction(acMacEdit);
    MacList->SetDeleteAction(acMacDelete);
    MacList->SetSortable(true);

    // The progress panel, hidden, over the list.
    epnlMacLoading = new QFrame(this);
    epnlMacLoading->setObjectName(QStringLiteral("epnlMacLoading"));
    epnlMacLoading->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    epnlMacLoading->setAutoFillBackground(true);
    lbMacWorking = new QLabel(QStringLiteral("Loading ..."), epnlMacLoading);
    lbMacWorking->setObjectName(QStringLiteral("lbMacWorking"));
    prgMacAccess = new QProgressBar(epnlMacLoading);
    prgMacAccess->setObjectName(QStringLiteral("prgMacAccess"));
    prgMacAccess->setRange(0, 100);
    prgMacAccess->setMinimumWidth(240);
    auto* panel = new QVBoxLayout(epnlMacLoading);
    panel->addWidget(lbMacWorking);
    panel->addWidget(prgMacAccess);
    epnlMacLoading->hide();

    auto* option = new QHBoxLayout;
    option->addWidget(Label4);
    option->addWidget(cbxAccessOpt);
    option->addStretch(1);
    auto* list = new QGridLayout;
    list->addWidget(MacList, 0, 0);
    // Same cell as MacList, centered; ShowProgress raises the panel so it is drawn above the list.
    list->addWidget(epnlMacLoading, 0, 0, Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(option);
    layout->addLayout(list, 1);

    Binder().Bind(QStringLiteral("Access Option"), cbxAccessOpt, Label4);
    // Set after the panel widgets exist, because ShowProgress uses them.
    m_page.OnProgress = [this](const TCfgProgress& progress) { ShowProgress(progress); };
}

// The bar's range is taken from each report. The position is capped at Maximum, so Position 12
// with Maximum 10 shows a full bar at 10. raise is needed because the panel and the list share one
// grid cell.
void TFormCfgMac::ShowProgress(const TCfgProgress& progress) {
    lbMacWorking->setText(progress.Text);
    prgMacAccess->setRange(0, progress.Maximum);
    prgMacAccess->setValue(std::min(progress.Position, progress.Maximum));
    epnlMacLoading->setVisible(progress.Visible);
    if (progress.Visible)
        epnlMacLoading->raise();
}

// Does nothing while an editor is open or when there is no owner dialog. The rollback resets
// m_editing on every return, including when the editor is cancelled. An accepted entry is appended
// and the last row, RowCount() - 1, is selected.
void TFormCfgMac::acMacNewExecute() {
    if (m_editing || !OwnerDialog)
        return;
    const QScopedValueRollback editing(m_editing, true);
    TFormMacNewEdit editor(OwnerDialog->Services(), this);
    editor.SetEntry({});
    if (OwnerDialog->Services().ExecDialog(editor) != QDialog::Accepted)
        return;
    m_page.AddEntry(editor.Entry());
    MacList->SelectRow(m_page.RowCount() - 1);
}

// SelectedRow is negative when nothing is selected. The editor is filled from the row through
// EntryOfRow, and after EditEntry the same row index is selected again.
void TFormCfgMac::acMacEditExecute() {
    const int row = MacList->SelectedRow();
    if (row < 0 || m_editing || !OwnerDialog)
        return;
    const QScopedValueRollback editing(m_editing, true);
    TFormMacNewEdit editor(OwnerDialog->Services(), this);
    editor.SetEntry(TCfgMacPage::EntryOfRow(m_page.Row(row)));
    if (OwnerDialog->Services().ExecDialog(editor) != QDialog::Accepted)
        return;
    m_page.EditEntry(row, editor.Entry());
    MacList->SelectRow(row);
}

// Removes the row without opening an editor or checking m_editing. DeleteEntry returns the row
// index to select next, which is passed straight to SelectRow.
void TFormCfgMac::acMacDeleteExecute() {
    const int row = MacList->SelectedRow();
    if (row < 0)
        return;
    const int next = m_page.DeleteEntry(row);
    MacList->SelectRow(next);
}
