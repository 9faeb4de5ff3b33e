#pragma once
// The hosts view's device list `lvDevices`: one model shown in four styles (icon, small
// icon, list, report) that share one selection; several rows selectable, whole rows, read
// only. The list's keys are reported as commands, whatever the actions' enabled state.

#include <QList>
#include <QStackedWidget>
#include <QTimer>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;
class QListView;
class QMenu;
class QTreeView;

class TDeviceListView : public QStackedWidget {
    Q_OBJECT
public:
    enum ViewStyle : int { vsIcon = 0, vsSmallIcon = 1, vsList = 2, vsReport = 3 };
    enum KeyCommand : int { kcNew, kcEdit, kcRemove };

    explicit TDeviceListView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model);
    QItemSelectionModel* selectionModel() const;
    int ViewStyle() const { return m_style; }
    void SetViewStyle(int style);
    void SetPopupMenu(QMenu* menu) { m_popup = menu; }
    // The rows selected, in list order.
    QList<int> SelectedRows() const;
    void SelectAll();
    QAbstractItemView* CurrentView() const;
    QTreeView* ReportView() const { return m_report; }

signals:
    void RowDoubleClicked(int row);
    void ColumnClicked(int column);
    void KeyPressed(int command);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void FitColumns();

    QTreeView* m_report;
    QListView* m_icons;
    QMenu* m_popup = nullptr;
    int m_style = vsReport;
    QTimer m_fitTimer;
    int m_fitColumn = 1; // the next column FitColumns measures
};
