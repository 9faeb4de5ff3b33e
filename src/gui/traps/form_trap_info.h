#pragma once
// The trap view: the trap log as a table (Time, Source, Event), refreshed as traps arrive,
// with Open and Save As of log files and sorting by a column header click.

#include "gui/app/frame_child.h"

#include <QMainWindow>

class QAbstractItemModel;
class QAction;
class QMenu;
class QTableView;
class TDialogServices;
class TTrapLog;
class TTrapLogModel;

class TFormTrapInfo : public QMainWindow, public TFrameChild {
    Q_OBJECT
public:
    TFormTrapInfo(TTrapLog& log, TDialogServices& services, QWidget* parent = nullptr);
    ~TFormTrapInfo() override;

    QList<QMenu*> MergedMenus() const override;
    QSize sizeHint() const override { return {680, 320}; }

    // Shows these lines (an opened file) until the next trap brings the log back.
    void ShowTrapLines(const QStringList& lines);
    TTrapLogModel& Model() { return *m_model; }
    // The rows as trap lines, in the order shown.
    QStringList RowLines() const;

    void acOpenTrapExecute();
    void acSaveTrapExecute();

    QTableView* lvTrapInfo;
    QAction* acOpenTrap;
    QAction* acSaveTrap;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SizeColumns();
    void WidenColumns(const QAbstractItemModel* model, int first, int last);

    TDialogServices& m_services;
    TTrapLogModel* m_model;
    QMenu* m_fileMenu;
};
