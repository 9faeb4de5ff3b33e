/*
 * Builds the trap server page as one row list over the page model. The list has edit and clear
 * actions and no add action, so the rows only change in place. Edit opens TFormTrapNewEdit modally
 * through the owner dialog's services, with m_editing blocking a second editor. Clear goes
 * straight to the model.
 */
#include "gui/config/pages/form_cfg_trap.h"

#include "core/config/cfg_trap_page.h"
#include "gui/app/dialog_services.h"
#include "gui/config/cfg_row_list.h"
#include "gui/config/form_cfg_parent.h"
#include "gui/config/pages/form_trap_new_edit.h"

#include <QScopedValueRollback>
#include <QVBoxLayout>

TFormCfgTrap::TFormCfgTrap(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                           QWidget* sheet, TCfgTrapPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgTrap"));
    setWindowTitle(QStringLiteral("Trap"));
    InitPage();
}

void TFormCfgTrap::InitPage() {
    // The view, tool bar and menu get the object names lvTrapList, ToolBar2 and ppmMacAccessCtrls,
    // and the fields below take the same names.
    TrapList = new TCfgRowList(m_page, QStringLiteral("lvTrapList"), QStringLiteral("ToolBar2"),
                               QStringLiteral("ppmMacAccessCtrls"), Qt::Vertical, this);
    lvTrapList = TrapList->View;
    ToolBar2 = TrapList->ToolBar;
    ppmMacAccessCtrls = TrapList->Menu;
    acTrapEdit = TrapList->AddAction(
        QStringLiteral("acTrapEdit"), QStringLiteral("&Edit Trap Server"),
        QStringLiteral("Edit Trap Server"), true, [this] { acTrapEditExecute(); });
    acTrapClear = TrapList->AddAction(
        QStringLiteral("acTrapClear"), QStringLiteral("&Clear Trap Server"),
        QStringLiteral("Clear Trap Server"), true, [this] { acTrapClearExecute(); });
    TrapList->SetOpenAction(acTrapEdit);
    TrapList->SetDeleteAction(acTrapClear);
    TrapList->SetSortable(true);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TrapList);
}

// Returns early with no selection, with an editor already open, or with no owner dialog. An
// accepted edit goes through EditRow and the row is selected again.
void TFormCfgTrap::acTrapEditExecute() {
    const int row = TrapList->SelectedRow();
    if (row < 0 || m_editing || !OwnerDialog)
        return;
    const QScopedValueRollback editing(m_editing, true);
    TFormTrapNewEdit editor(OwnerDialog->Services(), this);
    editor.SetEdit(TCfgTrapPage::EditOfRow(m_page.Row(row)));
    if (OwnerDialog->Services().ExecDialog(editor) != QDialog::Accepted)
        return;
    m_page.EditRow(row, editor.Edit());
    TrapList->SelectRow(row);
}

// Clears the selected row with no confirmation; a negative row means nothing is selected and is
// ignored.
void TFormCfgTrap::acTrapClearExecute() {
    const int row = TrapList->SelectedRow();
    if (row >= 0)
        m_page.ClearRow(row);
}
