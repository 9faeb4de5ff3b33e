#pragma once
// The WEB's Ethernet page (TFormCfgWebEthernet, tab "Ethernet"): how the client bridge learns
// its wired clients' addresses (auto detect, or the fixed addresses shown in pnlFixedAddr
// exactly when auto detect is off) and when it holds its wireless connection (always, or until
// an idle time; the idle box is enabled exactly when "Idle Time" is chosen, also after a load
// or an import). Model: TCfgWebEthernetPage.
//
// The fixed addresses are those the device reports: acAddrEdit (Enter, double click) edits the
// selected one in TFormAddrEdit, one at a time; acAddrClear (Delete) clears it. Leaving the
// idle box keeps its number within 60..60000 (LeaveIdleTime; another text is left to the
// store's check).

#include "gui/config/form_cfg_child.h"

class QAction;
class QButtonGroup;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QRadioButton;
class QTableView;
class QToolBar;
class TCfgRowList;
class TCfgWebEthernetPage;

class TFormCfgWebEthernet : public TFormCfgChild {
    Q_OBJECT
public:
    TFormCfgWebEthernet(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                        QWidget* sheet, TCfgWebEthernetPage& model);

    void InitPage() override;

    QLabel* Label3 = nullptr;
    QCheckBox* chkAutoDetect = nullptr;
    QFrame* pnlFixedAddr = nullptr;
    QLabel* Panel1 = nullptr;
    TCfgRowList* AddressList = nullptr;
    QTableView* lvMacAddress = nullptr;
    QToolBar* ToolBar1 = nullptr;
    QMenu* ppmFixedAddr = nullptr;
    QAction* acAddrEdit = nullptr;
    QAction* acAddrClear = nullptr;
    QLabel* Label2 = nullptr;
    QRadioButton* rdoAlwaysConnect = nullptr;
    QRadioButton* rdoIdleTime = nullptr;
    QLineEdit* medtIdleTime = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* lbIdletimeMemo = nullptr;

    void acAddrEditExecute();
    void acAddrClearExecute();
    void medtIdleTimeExit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateFixedPanel();

    TCfgWebEthernetPage& m_page;
    bool m_editing = false; // a TFormAddrEdit is open
};
