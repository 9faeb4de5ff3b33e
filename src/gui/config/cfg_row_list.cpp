/*
 * Shows a table page's rows in a read-only view and puts the same QAction objects on both a tool
 * bar and a pop-up menu. Actions added with needsRow are tracked and follow the selection: they
 * are enabled when it changes, when the item model resets, and when they are added. Double clicks
 * and the Enter, Insert and Delete keys reach the open, insert and delete actions only through
 * Run, which triggers an action only when it is set and enabled. A disabled row action therefore
 * can't be reached by key either. Until the Set calls name those actions, the keys do nothing,
 * though Enter is still swallowed.
 */
#include "gui/config/cfg_row_list.h"

#include "core/config/cfg_table_page.h"
#include "gui/config/cfg_table_item_model.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableView>
#include <QToolBar>

TCfgRowList::TCfgRowList(TCfgTablePageModel& page, const QString& listName,
                         const QString& toolBarName, const QString& menuName,
                         Qt::Orientation toolBar, QWidget* parent)
    : QWidget(parent), m_page(page) {
    Items = new TCfgTableItemModel(page, this);
    View = new QTableView(this);
    View->setObjectName(listName);
    View->setModel(Items);
    View->setSelectionBehavior(QAbstractItemView::SelectRows);
    View->setSelectionMode(QAbstractItemView::SingleSelection);
    // Nothing is edited in place; every change goes through the actions and the page model.
    View->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control instead of stepping between cells.
    View->setTabKeyNavigation(false);
    View->setShowGrid(false);
    View->setWordWrap(false);
    View->setAlternatingRowColors(false);
    View->verticalHeader()->hide();
    View->horizontalHeader()->setHighlightSections(false);
    View->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    View->horizontalHeader()->setStretchLastSection(true);
    // Header clicks start off; SetSortable turns them on together with m_sortable.
    View->horizontalHeader()->setSectionsClickable(false);
    View->setContextMenuPolicy(Qt::CustomContextMenu);
    // The filter lets eventFilter see key presses before the view acts on them.
    View->installEventFilter(this);

    ToolBar = new QToolBar(this);
    ToolBar->setObjectName(toolBarName);
    ToolBar->setOrientation(toolBar);
    ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    Menu = new QMenu(this);
    Menu->setObjectName(menuName);

    // A vertical tool bar stands to the right of the list in a row layout, and a horizontal one
    // sits below it in a column layout. The view gets stretch 1, so the tool bar keeps its natural
    // size.
    QBoxLayout* layout = toolBar == Qt::Vertical ? static_cast<QBoxLayout*>(new QHBoxLayout(this))
                                                 : static_cast<QBoxLayout*>(new QVBoxLayout(this));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(View, 1);
    layout->addWidget(ToolBar);

    // Goes through Run, so a double click does nothing while the open action is unset or disabled.
    connect(View, &QTableView::doubleClicked, this, [this] { Run(m_open); });
    connect(View, &QTableView::customContextMenuRequested, this,
            [this](const QPoint& at) { Menu->popup(View->viewport()->mapToGlobal(at)); });
    connect(View->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int column) {
        if (m_sortable)
            m_page.SortRows(column);
    });
    // The view creates its selection model in setModel, so this connection has to come after that
    // call.
    connect(View->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TCfgRowList::UpdateActions);
    // A reset can drop the selection, so the row actions are checked again here as well.
    connect(Items, &QAbstractItemModel::modelReset, this, &TCfgRowList::UpdateActions);
}

QAction* TCfgRowList::AddAction(const QString& name, const QString& text, const QString& hint,
                                bool needsRow, const std::function<void()>& run) {
    auto* action = new QAction(text, this);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    connect(action, &QAction::triggered, this, run);
    ToolBar->addAction(action);
    Menu->addAction(action);
    if (needsRow) {
        m_rowActions.append(action);
        // Sets the starting state to match the current selection, since UpdateActions runs only on
        // later changes.
        action->setEnabled(SelectedRow() >= 0);
    }
    return action;
}

void TCfgRowList::SetSortable(bool sortable) {
    m_sortable = sortable;
    View->horizontalHeader()->setSectionsClickable(sortable);
}

int TCfgRowList::SelectedRow() const {
    const QModelIndexList rows = View->selectionModel()->selectedRows();
    // With single selection at most one row is selected, so the first entry is the row.
    return rows.isEmpty() ? -1 : rows.front().row();
}

void TCfgRowList::SelectRow(int row) {
    // A row out of range, such as -1 or an index past the end after a deletion, clears the
    // selection, and that disables the row actions.
    if (row < 0 || row >= Items->rowCount()) {
        View->clearSelection();
        return;
    }
    // Setting the current index moves keyboard navigation to the row; selectRow then selects the
    // whole row.
    View->setCurrentIndex(Items->index(row, 0));
    View->selectRow(row);
}

void TCfgRowList::UpdateActions() {
    const bool selected = SelectedRow() >= 0;
    for (QAction* action : m_rowActions)
        action->setEnabled(selected);
}

void TCfgRowList::Run(QAction* action) {
    if (action && action->isEnabled())
        action->trigger();
}

bool TCfgRowList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == View && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        QAction* action = nullptr;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            action = m_open;
            break;
        case Qt::Key_Insert:
            action = m_insert;
            break;
        case Qt::Key_Delete:
            action = m_delete;
            break;
        default:
            break;
        }
        // The keypad modifier is masked out, so keypad Enter counts as plain Enter. Shift+Delete
        // and other modified keys fall through to the view.
        if (action && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            Run(action);
            return true;
        }
        // Enter without an open action still stays in the list.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            return true;
    }
    // Every other event, and other watched objects, get the default handling.
    return QWidget::eventFilter(watched, event);
}
