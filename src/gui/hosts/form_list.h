#pragma once
// "Hosts View": the MDI child with the table of managed hosts. One row per host address,
// each kept current by its own background poll; discovery answers become rows; the
// commands act on the selected rows. The logic behind the rows is THostList.

#include "core/hosts/host_list.h"
#include "gui/app/frame_child.h"

#include <QList>
#include <QMainWindow>
#include <QSet>
#include <QStringList>
#include <memory>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class TDeviceListView;
class TDialogServices;
class TEventStation;
class THostCommandRunner;
class THostViewModel;
class TOrvManager;

class TFormList : public QMainWindow, public TFrameChild {
    Q_OBJECT
public:
    // Times in ms as the frame window holds them; `orvManager` is borrowed (may be null in
    // tests without discovery); the boxes, dialogs and the wait window go through `services`
    // (the frame window's).
    TFormList(int timeout, int discoveryTimeout, int refreshInterval, TOrvManager* orvManager,
              TDialogServices& services, QWidget* parent = nullptr);
    ~TFormList() override;

    QList<QMenu*> MergedMenus() const override;
    void ApplySettings(int timeout, int discoveryTimeout, int refreshInterval) override;
    void AttachEvents(TEventStation& events) override;
    // Opens wide enough for all seven columns of a typical row.
    QSize sizeHint() const override { return {860, 460}; }

    bool HostExists(const QString& address) const;
    void ShowStatus(const QString& text);
    void ShowAgentCount();
    QString StatusText() const;

    THostRow* AddHost(const QString& address);
    void CloseAllConnections();
    void SuspendSelectedPolls();
    void ResumeSelectedPolls();

    bool Closing() const { return m_hosts->Closing; }
    THostList& Hosts() { return *m_hosts; }
    TDeviceListView* DeviceList() const { return lvDevices; }
    QTimer* DiscoveryTimer() const { return TimerDiscovery; }
    int ViewStyle() const { return FViewStyle; }
    // Rows selected, in list order.
    QList<THostRow*> SelectedRows() const;
    void SelectRows(const QList<THostRow*>& rows);
    // Re-evaluates the actions' enabling rules now (normally after each change).
    void UpdateActions();
    // True while a command waits on a device (a reset, the model read before an upgrade):
    // the view takes no input, refuses to close and its device commands are off.
    bool CommandBusy() const;

    int FTimeout;
    int FDiscoveryTimeout;
    int FRefreshInterval;

    QAction* acHostAutoDiscovery;
    QAction* acHostMointor;
    QAction* acHostConfig;
    QAction* acLoadDefault;
    QAction* acHostReset;
    QAction* acUpgradeFirmware;
    QAction* acHostNew;
    QAction* acHostEdit;
    QAction* acHostRemove;
    QAction* acHostImport;
    QAction* acHostExport;
    QAction* acViewIcon;
    QAction* acViewSmallIcon;
    QAction* acViewList;
    QAction* acViewReport;
    QMenu* ppmHost;

    // Command bodies (the actions and the list's keys run these).
    void acHostAutoDiscoveryExecute();
    void acHostMointorExecute();
    void acHostConfigExecute();
    void acHostResetExecute();
    void acLoadDefaultExecute();
    void acUpgradeFirmwareExecute();
    void acHostNewExecute();
    void acHostEditExecute();
    void acHostRemoveExecute();
    void acHostImportExecute();
    void acHostExportExecute();
    void SortByColumn(int column);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    QMenu* CreateSortMenu(QWidget* parent);
    void SetViewStyle(int style);
    void ScheduleUpdateActions();
    void TimerDiscoveryTimer();
    void StartPollsMessage();
    void RestartPollsMessage();
    void ResetSelected(bool loadDefault);
    void AddPendingAgents();
    void ShowError(const QString& text);

    THostList* m_hosts;
    THostViewModel* m_viewModel;
    TOrvManager* FOrvManager;
    TDialogServices& m_services;
    TEventStation* m_events = nullptr; // the frame's, when the view is in a frame
    THostCommandRunner* m_commands; // child of the view
    int FViewStyle = 3;
    TDeviceListView* lvDevices;
    QStatusBar* sbStatus;
    QLabel* m_statusText;
    QToolBar* m_toolBar;
    QTimer* TimerDiscovery;
    QActionGroup* m_viewGroup;
    QMenu* m_mnFile;
    QMenu* m_mnEdit;
    QMenu* m_mnHost;
    QMenu* m_mnView;
    bool m_updatePending = false;
    // Discovery answers accepted but not yet rows: a burst of answers becomes rows in groups,
    // so the window stays responsive while a large fleet answers.
    QStringList m_pendingAgents;
    QSet<QString> m_pendingSet;
    // Listed hosts identified again in this discovery period (an agent answers each request).
    QSet<QString> m_reidentified;
};
