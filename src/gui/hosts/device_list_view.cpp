/*
 * A device list that stacks a tree view (report style) and a list view (icon, small icon and list
 * styles) over one model. setModel binds both views and gives the list view the tree's selection
 * model, so a selection survives style changes. SetViewStyle configures the list view and picks
 * the visible page. Model changes start a 500 ms single-shot timer, and FitColumns then measures
 * one column per event-loop turn. An event filter on both views and their viewports turns Select
 * All, Insert, Return/Enter and Delete into signals, and opens the pop-up menu on context-menu
 * events.
 */
#include "gui/hosts/device_list_view.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QTreeView>
#include <algorithm>

TDeviceListView::TDeviceListView(QWidget* parent)
    : QStackedWidget(parent), m_report(new QTreeView(this)), m_icons(new QListView(this)) {
    setObjectName(QStringLiteral("lvDevices"));
    // Both views get the same settings. Filters go on each view and its viewport: key presses
    // reach the view, while mouse and context-menu events reach the viewport.
    for (QAbstractItemView* view :
         {static_cast<QAbstractItemView*>(m_report), static_cast<QAbstractItemView*>(m_icons)}) {
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->installEventFilter(this);
        view->viewport()->installEventFilter(this);
        // The row is the row of the model given to setModel; both views report rows of that same
        // model.
        connect(view, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex& index) { emit RowDoubleClicked(index.row()); });
        addWidget(view);
    }
    // A flat table: no expansion decoration, so rows read as records rather than a tree.
    m_report->setRootIsDecorated(false);
    m_report->setItemsExpandable(false);
    m_report->setUniformRowHeights(true); // keeps thousands of rows quick
    m_report->setAllColumnsShowFocus(true);
    // Header clicks only emit ColumnClicked; no indicator is drawn, and the sorting itself is left
    // to the receiver.
    m_report->header()->setSectionsClickable(true);
    m_report->header()->setSortIndicatorShown(false);
    m_report->header()->setStretchLastSection(false);
    connect(m_report->header(), &QHeaderView::sectionClicked, this,
            &TDeviceListView::ColumnClicked);
    // Single shot, and restarted only when idle: a burst of model changes yields one FitColumns
    // chain 500 ms after the first change.
    m_fitTimer.setSingleShot(true);
    m_fitTimer.setInterval(500);
    connect(&m_fitTimer, &QTimer::timeout, this, &TDeviceListView::FitColumns);
    m_icons->setUniformItemSizes(true);
    m_icons->setResizeMode(QListView::Adjust);
    m_icons->setMovement(QListView::Static);
    // Shows the report page from the start, matching m_style's initial value.
    SetViewStyle(vsReport);
}

void TDeviceListView::setModel(QAbstractItemModel* model) {
    m_report->setModel(model);
    m_icons->setModel(model);
    // One selection for every style.
    QItemSelectionModel* old = m_icons->selectionModel();
    m_icons->setSelectionModel(m_report->selectionModel());
    delete old;
    QHeaderView* header = m_report->header();
    // Column 0 keeps this fixed width: FitColumns starts at column 1 and never measures it.
    header->resizeSection(0, 120);
    // The other columns follow their texts. Measuring every row on every change would make
    // thousands of polled rows stall the window, so the widths are fitted at most twice a
    // second, from a sample of rows.
    header->setResizeContentsPrecision(200);
    const auto schedule = [this] {
        if (!m_fitTimer.isActive())
            m_fitTimer.start();
    };
    connect(model, &QAbstractItemModel::rowsInserted, this, schedule);
    connect(model, &QAbstractItemModel::dataChanged, this, schedule);
    connect(model, &QAbstractItemModel::modelReset, this, schedule);
}

void TDeviceListView::FitColumns() {
    // One column per turn of the event loop: measuring them all at once in a list of
    // thousands of polled rows would hold the window up for tens of milliseconds.
    const int column = m_fitColumn++;
    if (column >= m_report->header()->count()) {
        m_fitColumn = 1;
        return;
    }
    m_report->resizeColumnToContents(column);
    // A zero-time shot lets pending input and painting run between columns.
    QTimer::singleShot(0, this, &TDeviceListView::FitColumns);
}

QItemSelectionModel* TDeviceListView::selectionModel() const {
    return m_report->selectionModel();
}

void TDeviceListView::SetViewStyle(int style) {
    // Out-of-range styles are clamped: 7 becomes vsReport, -1 becomes vsIcon.
    m_style = std::clamp(style, static_cast<int>(vsIcon), static_cast<int>(vsReport));
    switch (m_style) {
    case vsIcon:
        m_icons->setViewMode(QListView::IconMode);
        m_icons->setIconSize(QSize(32, 32));
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        break;
    case vsSmallIcon:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setFlow(QListView::LeftToRight);
        m_icons->setWrapping(true);
        break;
    case vsList:
        m_icons->setViewMode(QListView::ListMode);
        m_icons->setIconSize(QSize(16, 16));
        m_icons->setFlow(QListView::TopToBottom);
        m_icons->setWrapping(true);
        break;
    // vsReport leaves the list view as it was; only the visible page changes below.
    default:
        break;
    }
    setCurrentWidget(m_style == vsReport ? static_cast<QWidget*>(m_report) : m_icons);
}

QAbstractItemView* TDeviceListView::CurrentView() const {
    return m_style == vsReport ? static_cast<QAbstractItemView*>(m_report) : m_icons;
}

QList<int> TDeviceListView::SelectedRows() const {
    QList<int> rows;
    // Null before setModel has run; the list is then empty.
    if (!selectionModel())
        return rows;
    // selectedRows() lists rows whose every column is selected. That is what whole-row selection
    // gives. The result is sorted because the selection keeps the order in which rows were
    // clicked.
    for (const QModelIndex& index : selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TDeviceListView::SelectAll() {
    // Selecting on the report view is enough: the shared selection model shows it in every style.
    m_report->selectAll();
}

void TDeviceListView::focusInEvent(QFocusEvent* event) {
    QStackedWidget::focusInEvent(event);
    // Focus moves on to the visible page, so keys reach the filter.
    CurrentView()->setFocus();
}

bool TDeviceListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Checked before the modifier test, so Ctrl+A is consumed whatever style is shown.
        if (key->matches(QKeySequence::SelectAll)) {
            SelectAll();
            return true;
        }
        // Only unmodified keys (or keypad keys, which carry KeypadModifier) become commands;
        // Shift+Delete and similar fall through to the view.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            switch (key->key()) {
            case Qt::Key_Insert:
                emit KeyPressed(kcNew);
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                emit KeyPressed(kcEdit);
                return true;
            case Qt::Key_Delete:
                emit KeyPressed(kcRemove);
                return true;
            default:
                break;
            }
        }
    } else if (event->type() == QEvent::ContextMenu && m_popup) {
        m_popup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QStackedWidget::eventFilter(watched, event);
}
