#pragma once
// "Events": the MDI child that shows the station's events. A thin window over the event model
// (through TEventFilterModel): filter by severity, host and text, sort by any column,
// acknowledge one, a selection or all, mute the hosts of a selection, export what is shown as
// CSV; a double click opens the host's monitor.

#include "gui/app/frame_child.h"

#include <QMainWindow>
#include <functional>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTableView;
class TDialogServices;
class TEventFilterModel;
class TEventStation;
class TEventViewModel;

class TFormEvents : public QMainWindow, public TFrameChild {
    Q_OBJECT
public:
    TFormEvents(TEventStation& station, TDialogServices& services, QWidget* parent = nullptr);
    ~TFormEvents() override;

    QList<QMenu*> MergedMenus() const override;
    QSize sizeHint() const override { return {1120, 440}; }

    // Opens the monitor of a host (the frame sets it); false when it could not.
    std::function<bool(const QString& address)> OnOpenMonitor;

    // The ids of the selected rows, in the order shown.
    QList<quint64> SelectedIds() const;
    // The hosts of the selected rows, each once.
    QStringList SelectedHosts() const;
    void SelectRows(const QList<int>& viewRows);
    QTableView* Table() const { return tvEvents; }
    TEventFilterModel& Filter() const { return *m_filter; }
    QString StatusText() const;

    // Command bodies.
    void acEventAcknowledgeExecute();
    void acEventAcknowledgeAllExecute();
    void acEventMuteExecute();
    void acEventUnmuteExecute();
    void acEventExportExecute();
    void OpenMonitorOfRow(int viewRow);

    QComboBox* cbxSeverity;
    QLineEdit* edtHostFilter;
    QLineEdit* edtTextFilter;
    QCheckBox* chkUnacknowledged;
    QAction* acEventAcknowledge;
    QAction* acEventAcknowledgeAll;
    QAction* acEventMute;
    QAction* acEventUnmute;
    QAction* acEventExport;

private:
    void CreateActions();
    void UpdateStatus();
    void UpdateActions();

    TEventStation& m_station;
    TDialogServices& m_services;
    TEventFilterModel* m_filter;
    TEventViewModel* m_view;
    QTableView* tvEvents;
    QWidget* m_status; // a status line (TStatusText)
    QMenu* m_mnEvents;
    QMenu* m_popup;
};
