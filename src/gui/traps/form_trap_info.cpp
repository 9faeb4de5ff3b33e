/*
 * Builds the trap view: a table over TTrapLogModel, seen through a proxy that puts an information
 * icon in each row's first column, with Open and Save As actions shared by a left tool bar and the
 * File menu that MergedMenus hands out. Column widths are kept in two ways: SizeColumns measures
 * every column on a model reset and on show, and WidenColumns measures only newly inserted rows
 * and never narrows a column. Open loads a file's lines into the model through ShowTrapLines, Save
 * writes RowLines, and every file dialog and error box goes through TDialogServices.
 */
#include "gui/traps/form_trap_info.h"

#include "core/common/error.h"
#include "core/traps/trap_log.h"
#include "core/traps/trap_log_model.h"
#include "gui/app/dialog_services.h"

#include <QAction>
#include <QFileInfo>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QMenu>
#include <QStyle>
#include <QTableView>
#include <QToolBar>

namespace {

// Both file dialogs get this filter and the suffix below, so Open and Save As offer the same kind
// of file.
const QString kLogFilter = QStringLiteral("*.log (*.log)");
const QString kLogSuffix = QStringLiteral("log");

// Adds the row picture to the first column.
class TTrapRowIcons : public QIdentityProxyModel {
public:
    TTrapRowIcons(const QIcon& icon, QObject* parent) : QIdentityProxyModel(parent), m_icon(icon) {}
    // Only the decoration of column 0 is replaced, so every row shows the same icon; every other
    // role and column passes through to the source model.
    QVariant data(const QModelIndex& index, int role) const override {
        if (role == Qt::DecorationRole && index.column() == 0)
            return m_icon;
        return QIdentityProxyModel::data(index, role);
    }

private:
    QIcon m_icon;
};

} // namespace

TFormTrapInfo::TFormTrapInfo(TTrapLog& log, TDialogServices& services, QWidget* parent)
    : QMainWindow(parent), m_services(services) {
    setWindowTitle(QStringLiteral("Trap View"));
    setObjectName(QStringLiteral("FormTrapInfo"));

    m_model = new TTrapLogModel(&log, this);
    // The view shows the proxy, not m_model; QIdentityProxyModel maps rows one to one, so row
    // numbers signalled by the proxy are the log model's row numbers.
    auto* icons = new TTrapRowIcons(style()->standardIcon(QStyle::SP_MessageBoxInformation), this);
    icons->setSourceModel(m_model);

    // A table view: rows of one fixed height cost nothing to lay out, so a long log takes a
    // new trap without touching the other rows (a tree view lays out every row again).
    lvTrapInfo = new QTableView(this);
    lvTrapInfo->setObjectName(QStringLiteral("lvTrapInfo"));
    lvTrapInfo->setShowGrid(false);
    lvTrapInfo->setWordWrap(false);
    lvTrapInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTrapInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTrapInfo->verticalHeader()->hide();
    lvTrapInfo->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Every row is the font height plus 6 pixels; with a 16-pixel font, rows are 22 pixels high.
    lvTrapInfo->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    lvTrapInfo->setModel(icons);
    lvTrapInfo->horizontalHeader()->setSectionsClickable(true);
    lvTrapInfo->horizontalHeader()->setStretchLastSection(true);
    // resizeColumnToContents then measures about 500 rows rather than the whole log, which bounds
    // what SizeColumns costs on a long log.
    lvTrapInfo->horizontalHeader()->setResizeContentsPrecision(500);
    setCentralWidget(lvTrapInfo);
    // A header click sorts ascending by that column; the next trap restores log order.
    connect(lvTrapInfo->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { m_model->sort(column, Qt::AscendingOrder); });
    // A reset can replace every row, so every column is measured anew rather than only widened.
    connect(m_model, &QAbstractItemModel::modelReset, this, &TFormTrapInfo::SizeColumns);
    // A new trap only ever widens a column to fit its own texts: no pass over the whole log.
    connect(icons, &QAbstractItemModel::rowsInserted, this,
            [this, icons](const QModelIndex&, int first, int last) {
                // The proxy is passed, so the texts measured are exactly the ones the view draws.
                WidenColumns(icons, first, last);
            });

    acOpenTrap = new QAction(QStringLiteral("&Open"), this);
    acOpenTrap->setObjectName(QStringLiteral("acOpenTrap"));
    acOpenTrap->setStatusTip(QStringLiteral("Open Trap Log"));
    acOpenTrap->setToolTip(QStringLiteral("Open Trap Log"));
    acOpenTrap->setIcon(style()->standardIcon(QStyle::SP_DialogOpenButton));
    acSaveTrap = new QAction(QStringLiteral("&Save As"), this);
    acSaveTrap->setObjectName(QStringLiteral("acSaveTrap"));
    acSaveTrap->setStatusTip(QStringLiteral("Save Trap Log"));
    acSaveTrap->setToolTip(QStringLiteral("Save Trap Log"));
    acSaveTrap->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    connect(acOpenTrap, &QAction::triggered, this, &TFormTrapInfo::acOpenTrapExecute);
    connect(acSaveTrap, &QAction::triggered, this, &TFormTrapInfo::acSaveTrapExecute);

    auto* toolBar = new QToolBar(QStringLiteral("ToolBar1"), this);
    toolBar->setObjectName(QStringLiteral("ToolBar1"));
    toolBar->addActions({acOpenTrap, acSaveTrap});
    addToolBar(Qt::LeftToolBarArea, toolBar);

    m_fileMenu = new QMenu(QStringLiteral("&File"), this);
    m_fileMenu->addActions({acOpenTrap, acSaveTrap});
    SizeColumns();
}

TFormTrapInfo::~TFormTrapInfo() = default;

QList<QMenu*> TFormTrapInfo::MergedMenus() const {
    return {m_fileMenu};
}

void TFormTrapInfo::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Sizing to the content needs visible rows; before the first show there are none.
    SizeColumns();
}

void TFormTrapInfo::WidenColumns(const QAbstractItemModel* model, int first, int last) {
    QHeaderView* header = lvTrapInfo->horizontalHeader();
    const QFontMetrics metrics(lvTrapInfo->font());
    // Space around the text: twice the style's focus frame margin plus 8; a margin of 2 gives 12
    // pixels.
    const int margin = 2 * lvTrapInfo->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 8;
    // The last column stretches; the others must show their whole text.
    for (int column = 0; column + 1 < model->columnCount(); ++column) {
        int width = header->sectionSize(column);
        for (int row = first; row <= last; ++row) {
            const QModelIndex index = model->index(row, column);
            int needed = metrics.horizontalAdvance(index.data().toString()) + margin;
            // Column 0 also draws the icon: the view's icon width plus 4, or 20 pixels when no
            // icon size is set.
            if (column == 0)
                needed +=
                    lvTrapInfo->iconSize().width() > 0 ? lvTrapInfo->iconSize().width() + 4 : 20;
            width = std::max(width, needed);
        }
        // Only a larger need resizes, so a column never shrinks here and a width the user dragged
        // wider is kept.
        if (width > header->sectionSize(column))
            header->resizeSection(column, width);
    }
}

void TFormTrapInfo::SizeColumns() {
    // Unlike WidenColumns, this includes the last column and can narrow columns as well.
    for (int column = 0; column < m_model->columnCount(); ++column)
        lvTrapInfo->resizeColumnToContents(column);
}

void TFormTrapInfo::ShowTrapLines(const QStringList& lines) {
    m_model->ShowTrapLines(lines);
}

QStringList TFormTrapInfo::RowLines() const {
    return m_model->RowLines();
}

void TFormTrapInfo::acOpenTrapExecute() {
    // An empty name returns before anything is read, leaving the rows and the title as they were.
    const QString fileName = m_services.OpenFileName(this, {}, kLogFilter, kLogSuffix);
    if (fileName.isEmpty())
        return;
    try {
        const QStringList lines = TTrapLog::ReadLines(fileName);
        // The title changes only after ReadLines returned, so a file that throws leaves the title
        // and the rows unchanged.
        setWindowTitle(QFileInfo(fileName).absoluteFilePath());
        ShowTrapLines(lines);
    } catch (const EError& error) {
        // Shown, and the program goes on: nothing is lost by a file that cannot be read.
        m_services.ErrorBox(this, error.Message(), QStringLiteral("Error"));
    }
}

void TFormTrapInfo::acSaveTrapExecute() {
    const QString fileName = m_services.SaveFileName(this, {}, kLogFilter, kLogSuffix);
    if (fileName.isEmpty())
        return;
    try {
        // RowLines follows the order shown, so a view sorted by a header click is saved sorted;
        // the title changes only if the write did not throw.
        TTrapLog::WriteLines(fileName, RowLines());
        setWindowTitle(QFileInfo(fileName).absoluteFilePath());
    } catch (const EError& error) {
        m_services.ErrorBox(this, error.Message(), QStringLiteral("Error"));
    }
}
