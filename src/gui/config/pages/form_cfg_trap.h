#pragma once
// The trap server page (TFormCfgTrap, "Trap"): the device's trap destinations, each a
// receiver's address and its port type. Model: TCfgTrapPage.
//
// The rows are those the device reports: acTrapEdit (Enter, double click) edits the selected
// row in TFormTrapNewEdit, one at a time; acTrapClear (Delete) clears it; a click on a column
// header sorts the rows.

#include "gui/config/form_cfg_child.h"

class QAction;
class QMenu;
class QTableView;
class QToolBar;
class TCfgRowList;
class TCfgTrapPage;

class TFormCfgTrap : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgTrap(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                 TCfgTrapPage& model);

    void InitPage() override;

    TCfgRowList* TrapList = nullptr;
    QTableView* lvTrapList = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QMenu* ppmMacAccessCtrls = nullptr; // the list's pop-up menu
    QAction* acTrapEdit = nullptr;
    QAction* acTrapClear = nullptr;

    void acTrapEditExecute();
    void acTrapClearExecute();

private:
    TCfgTrapPage& m_page;
    bool m_editing = false; // a TFormTrapNewEdit is open
};
