#pragma once
// The MAC access control page (TFormCfgMac, "Mac Access Ctrls") of the access point dialog:
// the access option and the list of station addresses (Status, MAC Address, Identification).
// Model: TCfgMacPage.
//
// acMacNew (Insert), acMacEdit (Enter, double click) and acMacDelete (Delete) work through
// TFormMacNewEdit, one at a time; a click on a column header sorts the list (the order the
// entries are written in). Loads and stores of more than five entries show the progress panel
// over the list and let the dialog repaint between requests (its input stays excluded).

#include "gui/config/form_cfg_child.h"

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QProgressBar;
class QTableView;
class QToolBar;
class TCfgMacPage;
class TCfgRowList;
struct TCfgProgress;

class TFormCfgMac : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgMac(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                TCfgMacPage& model);
    ~TFormCfgMac() override;

    void InitPage() override;

    QLabel* Label4 = nullptr;
    QComboBox* cbxAccessOpt = nullptr;
    TCfgRowList* MacList = nullptr;
    QTableView* lvMacAccessCtrls = nullptr;
    QToolBar* ToolBar2 = nullptr;
    QMenu* ppmMacAccessCtrls = nullptr;
    QAction* acMacNew = nullptr;
    QAction* acMacEdit = nullptr;
    QAction* acMacDelete = nullptr;
    QFrame* epnlMacLoading = nullptr;
    QLabel* lbMacWorking = nullptr;
    QProgressBar* prgMacAccess = nullptr;

    void acMacNewExecute();
    void acMacEditExecute();
    void acMacDeleteExecute();

private:
    void ShowProgress(const TCfgProgress& progress);

    TCfgMacPage& m_page;
    bool m_editing = false; // a TFormMacNewEdit is open
};
