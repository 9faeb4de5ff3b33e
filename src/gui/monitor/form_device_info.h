#pragma once
// The device monitor: one MDI child per device with its summary, for WEB devices the state of
// the wireless link, the traffic counters and the stations (or clients) associated with it.
// Summary and stations are read on demand with the window's own request manager; the
// counters and the wireless state are polled in the background by two polls the operator
// starts and stops. Charts show the counters' rates and the link quality over the last ten
// minutes, from histories stamped with the device's own up-time.

#include "core/monitor/counter_history.h"
#include "core/monitor/monitor_layout.h"
#include "core/snmp/mib_rows.h"
#include "gui/app/frame_child.h"
#include "gui/config/form_host_info.h"
#include "gui/hosts/host_monitors.h"

#include <QPointer>
#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QTreeView;
class TDialogServices;
class TEventStation;
class TMibThread;
class TRateChart;
class TStationListModel;
class TStatisticsTreeModel;
class TWindowRequest;

// The payload of WM_MONITOR_POLL_FAILED and WM_MONITOR_SHOW_FAILED: which poll (WParam 0 the
// statistics, 1 the wireless state) and the generation of the poll that failed. A message of
// a poll that has since been stopped or restarted is stale and ignored.
struct TMonitorPollMessage {
    int WParam = 0;
    quint64 Generation = 0;
};

// The image a node of the statistics tree shows in `view`: 5 a counter, 6 an expanded and
// 7 a collapsed branch.
int StatisticsImage(const QTreeView& view, const QModelIndex& index);

class TFormDeviceInfo : public QWidget,
                        public TFormHostInfo,
                        public TFrameChild,
                        public THostMonitor {
    Q_OBJECT
public:
    enum TPollKind : int { pkStatistics = 0, pkWireless = 1 };

    // `pollTimeout`: the frame's SNMP time-out (ms). Starts reading the summary, then the
    // stations. Throws EError("UnSupport Device!") for product types other than 1, 3, 5, 6.
    TFormDeviceInfo(const TDeviceInfo& hostInfo, int pollTimeout, TDialogServices& services,
                    QWidget* parent = nullptr);
    ~TFormDeviceInfo() override;

    QSize sizeHint() const override { return {680, 460}; }

    // The new SNMP time-out for the window's reads and for polls started from now on; polls
    // already running keep theirs, and the poll interval stays the window's own.
    void ApplySettings(int timeout, int discoveryTimeout, int refreshInterval) override;
    // Poll answers go to the station's restart and link-quality watches.
    void AttachEvents(TEventStation& events) override;
    // Stops the statistics poll, then the wireless-state poll.
    void StopPolls() override;

    // Read the summary or the station list; the result is shown when it arrives. False (and
    // nothing read) while another read of the window is outstanding.
    bool RefreshSummary();
    bool RefreshStations();
    bool Requesting() const { return FRequesting; }

    // The two polls (Start and Stop buttons, the failure messages).
    void StartPoll(int kind);
    void StopPoll(int kind);
    void StopStatisticsPoll() { StopPoll(pkStatistics); }
    void StopWirelessPoll() { StopPoll(pkWireless); }
    bool Polling(int kind) const;
    // The generation of the poll running (or last run) of that kind.
    quint64 PollGeneration(int kind) const;
    // The poll thread running, null when stopped (or being stopped).
    const TMibThread* PollThread(int kind) const;
    int PollInterval() const { return FPollInterval; }
    // The interval of polls started from now on, in ms (at least 100); the Display Option
    // box sets whole seconds, tests shorter times.
    void SetPollInterval(int milliseconds);
    int PollTimeout() const { return FPollTimeout; }

    // The "Display Option" box of a tab's Frequency Interval button.
    void AskPollInterval(int kind);
    // Writes what the tab's chart shows as CSV, to a file the operator chooses.
    void ExportChart(int kind);
    void FullExpand();
    void FullCollapse();

    const TMonitorLayout& Layout() const { return m_layout; }
    const TCounterHistory& History(int kind) const;
    TRateChart* Chart(int kind) const;
    TStationListModel& StationList() const { return *m_stations; }
    TStatisticsTreeModel& StatisticsTree() const { return *m_tree; }

    // Controls, by their names (also their object names).
    QTabWidget* pgcDeviceInfo;
    QWidget* tbsAPInfo;
    QWidget* tbsWirelessState;
    QWidget* tbsStatistics;
    QWidget* tbsStations;
    QTableWidget* sgSummary;
    QToolButton* tbtnSummaryRefresh;
    QLineEdit* edtPortState;
    QLineEdit* edtCurSSID;
    QLineEdit* edtCurBSSID;
    QLineEdit* edtCurrentChannel;
    QLabel* lbLinkQuality;
    QProgressBar* prgLinkQuality;
    QLabel* lbSignalStrength;
    QProgressBar* prgSignalStrength;
    QToolButton* tbtnStartWirelessState;
    QToolButton* tbtnStopWirelessState;
    QToolButton* tbtnFrequency_Wireless;
    QToolButton* tbtnExportWireless;
    TRateChart* chWireless;
    QTreeView* tvStatistics;
    QToolButton* tbtnStartStatistics;
    QToolButton* tbtnStopStatistics;
    QToolButton* tbtnFullExpand;
    QToolButton* tbtnFullCollapse;
    QToolButton* tbtnFrequency_Statistics;
    QToolButton* tbtnExportStatistics;
    TRateChart* chStatistics;
    QTreeView* lvStations;
    QLabel* lbStations;
    QToolButton* tbtnStationsRefresh;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct TPoll {
        TMibThread* Thread = nullptr;
        quint64 Generation = 0;
        bool Stopping = false; // StopPoll is waiting for it
        QToolButton* Start = nullptr;
        QToolButton* Stop = nullptr;
    };

    // Building the controls (form_device_info_controls.cpp).
    void CreateControls();
    QWidget* CreateSummaryTab();
    QWidget* CreateWirelessStateTab();
    QWidget* CreateStatisticsTab();
    QWidget* CreateStationsTab();
    QToolButton* AddToolButton(QWidget* bar, const char* name, const QString& hint,
                               const QIcon& icon);

    void SetRequesting(bool value);
    bool ReadSummary(bool thenStations);
    void ShowSummary();
    void ShowStations(const TMibRows& rows);
    void SizeStationColumns();
    void StatisticsUpdate(quint64 generation, TMibArray& mibs, bool& settled);
    void WirelessStateUpdate(quint64 generation, TMibArray& mibs, bool& settled);
    void PostPollMessage(int type, int kind, quint64 generation);
    void UpdatePollButtons(int kind);
    void ShowSelectedCounters();
    void FinishPollsNow();

    TMonitorLayout m_layout;
    TDialogServices& m_services;
    int FPollTimeout;
    int FPollInterval = 1000;
    bool FRequesting = false;
    // The arrays as the layout gives them: the polls' arrays end with the device's up-time.
    TMibArray FSummary;
    TMibArray FStatistics;
    TMibArray FStations;
    TMibArray FWirelessState;
    QPointer<TEventStation> m_events;
    TMibRows FStationRows;
    TPoll m_polls[2];
    quint64 m_lastGeneration = 0;
    TCounterHistory m_statisticsHistory;
    TCounterHistory m_wirelessHistory;
    TStatisticsTreeModel* m_tree;
    TStationListModel* m_stations;
    std::unique_ptr<TWindowRequest> m_request;
    bool m_busyCursor = false;
};
