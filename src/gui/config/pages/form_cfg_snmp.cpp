/*
 * Builds the SNMP access page as one row list over the page model. The list has edit and clear
 * actions and no add action, so the rows stay those the model holds and change only in place. Edit
 * opens TFormSNMPNewEdit modally through the owner dialog's services, with m_editing blocking a
 * second editor. Clear goes straight to the model.
 */
#include "gui/config/pages/form_cfg_snmp.h"

#include "core/config/cfg_snmp_page.h"
#include "gui/app/dialog_services.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/form_cfg_parent.h"
#include "gui/config/pages/form_snmp_new_edit.h"

#include <QScopedValueRollback>
#include <QVBoxLayout>

TFormCfgSNMP::TFormCfgSNMP(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                           QWidget* sheet, TCfgSNMPPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgSNMP"));
    setWindowTitle(QStringLiteral("SNMP Access Ctrl"));
    InitPage();
}

void TFormCfgSNMP::InitPage() {
    AccessList =
        new TCfgRowList(m_page, QStringLiteral("lvSNMPAccessCtrls"), QStringLiteral("ToolBar1"),
                        QStringLiteral("ppmSNMPAccessCtrls"), Qt::Vertical, this);
    lvSNMPAccessCtrls = AccessList->View;
    ToolBar1 = AccessList->ToolBar;
    ppmSNMPAccessCtrls = AccessList->Menu;
    acSNMPEdit = AccessList->AddAction(
        QStringLiteral("acSNMPEdit"), QStringLiteral("&Edit Address"),
        QStringLiteral("Edit Address"), true, [this] { acSNMPEditExecute(); });
    acSNMPClear = AccessList->AddAction(
        QStringLiteral("acSNMPClear"), QStringLiteral("&Clear Address"),
        QStringLiteral("Clear Address"), true, [this] { acSNMPClearExecute(); });
    AccessList->SetOpenAction(acSNMPEdit);
    AccessList->SetDeleteAction(acSNMPClear);
    AccessList->SetSortable(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AccessList);
}

// SelectedRow is negative with no selection. The dialog is filled from EditOfRow. An accepted edit
// is written with EditRow and the row is selected again; the rollback resets m_editing on a cancel
// too.
void TFormCfgSNMP::acSNMPEditExecute() {
    const int row = AccessList->SelectedRow();
    if (row < 0 || m_editing || !OwnerDialog)
        return;
    const QScopedValueRollback editing(m_editing, true);
    TFormSNMPNewEdit editor(OwnerDialog->Services(), this);
    editor.SetEdit(TCfgSNMPPage::EditOfRow(m_page.Row(row)));
    if (OwnerDialog->Services().ExecDialog(editor) != QDialog::Accepted)
        return;
    m_page.EditRow(row, editor.Edit());
    AccessList->SelectRow(row);
}

// Clears the selected row at once, without confirmation and without checking m_editing; a negative
// row is ignored.
void TFormCfgSNMP::acSNMPClearExecute() {
    const int row = AccessList->SelectedRow();
    if (row >= 0)
        m_page.ClearRow(row);
}
