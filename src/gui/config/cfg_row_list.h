#pragma once
// The list of a table page with its tool bar and pop-up menu: a read-only list view with
// whole-row selection over the page's rows (TCfgTableItemModel), and the page's actions on a
// tool bar and in the pop-up menu of the list.
//
// - Actions that work on a row are enabled exactly when a row is selected.
// - A double click and Enter run the open action (the row's editor); Insert and Delete run
//   the actions given for them. These keys stay in the list: Enter never reaches the dialog's
//   default button.
// - A click on a column header sorts the page's rows by that column (SortRows: the order the
//   rows are written in, so the page becomes modified), when the list is sortable.

#include <QString>
#include <QWidget>
#include <functional>

class QAction;
class QMenu;
class QTableView;
class QToolBar;
class TCfgTableItemModel;
class TCfgTablePageModel;

class TCfgRowList : public QWidget {
    Q_OBJECT
public:
    // `toolBar`: vertical beside the list, or horizontal under it.
    TCfgRowList(TCfgTablePageModel& page, const QString& listName, const QString& toolBarName,
                const QString& menuName, Qt::Orientation toolBar, QWidget* parent);

    QTableView* View = nullptr;
    QToolBar* ToolBar = nullptr;
    QMenu* Menu = nullptr;
    TCfgTableItemModel* Items = nullptr;

    // An action on the tool bar and in the pop-up menu; its hint is its tool tip and status
    // tip. `needsRow`: enabled only while a row is selected.
    QAction* AddAction(const QString& name, const QString& text, const QString& hint, bool needsRow,
                       const std::function<void()>& run);
    // Double click and Enter.
    void SetOpenAction(QAction* action) { m_open = action; }
    void SetInsertAction(QAction* action) { m_insert = action; }
    void SetDeleteAction(QAction* action) { m_delete = action; }
    void SetSortable(bool sortable);

    // The selected row, -1 when none.
    int SelectedRow() const;
    void SelectRow(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void UpdateActions();
    static void Run(QAction* action);

    TCfgTablePageModel& m_page;
    QList<QAction*> m_rowActions;
    QAction* m_open = nullptr;
    QAction* m_insert = nullptr;
    QAction* m_delete = nullptr;
    bool m_sortable = false;
};
