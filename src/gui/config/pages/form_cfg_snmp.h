#pragma once
// The SNMP access control page (TFormCfgSNMP, "SNMP Access Ctrl"): the device's managers, each
// an IP address, a password (the community, shown masked in the list) and access rights.
// Model: TCfgSNMPPage.
//
// The rows are those the device reports: acSNMPEdit (Enter, double click) edits the selected
// row in TFormSNMPNewEdit, one at a time; acSNMPClear (Delete) clears it; a click on a column
// header sorts the rows. The password is in no tool tip, status text or message.

#include "gui/config/form_cfg_child.h"

class QAction;
class QMenu;
class QTableView;
class QToolBar;
class TCfgRowList;
class TCfgSNMPPage;

class TFormCfgSNMP : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgSNMP(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                 TCfgSNMPPage& model);

    void InitPage() override;

    TCfgRowList* AccessList = nullptr;
    QTableView* lvSNMPAccessCtrls = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* ppmSNMPAccessCtrls = nullptr;
    QAction* acSNMPEdit = nullptr;
    QAction* acSNMPClear = nullptr;

    void acSNMPEditExecute();
    void acSNMPClearExecute();

private:
    TCfgSNMPPage& m_page;
    bool m_editing = false; // a TFormSNMPNewEdit is open
};
