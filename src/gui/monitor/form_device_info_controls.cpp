// The controls of the device monitor: four tabs at the bottom, each with its tool buttons.

#include "core/monitor/station_list_model.h"
#include "core/monitor/statistics_tree.h"
#include "gui/monitor/form_device_info.h"
#include "gui/monitor/monitor_images.h"
#include "gui/monitor/rate_chart.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Images 5, 6 and 7 of the statistics tree: a counter, an expanded and a collapsed branch.
class TStatisticsImages : public QStyledItemDelegate {
public:
    // The delegate's parent is the view, so it is deleted along with the view. The view is kept so
    // that expansion can be asked about each time a row is painted.
    TStatisticsImages(QTreeView* view) : QStyledItemDelegate(view), m_view(view) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        // The base call fills the text and other fields from the model. Only the icon and its size
        // are overridden afterwards.
        QStyledItemDelegate::initStyleOption(option, index);
        // The icon is chosen again on every paint from the node's children and the view's
        // expansion state, so it follows expanding and collapsing without any model signal.
        option->icon = MonitorImage(StatisticsImage(*m_view, index));
        // The base sets this flag only when the model supplies a decoration, and without it the
        // style draws no icon.
        option->features |= QStyleOptionViewItem::HasDecoration;
        // With no icon size set on the view, 16 x 16 is used, which matches the smaller pixmap of
        // each monitor image.
        option->decorationSize = m_view->iconSize().isValid() ? m_view->iconSize() : QSize(16, 16);
    }

private:
    // The delegate does not own this view; it is the delegate's parent.
    QTreeView* m_view;
};

// Images 9..13 of the station list, on the first column.
class TStationImages : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Only the first column's decoration changes. The model's ImageRole number becomes the
        // icon; a value that does not convert to a number reads as 0 and so gives an empty icon.
        if (role == Qt::DecorationRole && index.column() == 0)
            return MonitorImage(
                QIdentityProxyModel::data(index, TStationListModel::ImageRole).toInt());
        // Every other role and column passes through unchanged from the source model.
        return QIdentityProxyModel::data(index, role);
    }
};

// The statistics tree's first width: its branches and the start of every counter's name.
constexpr int kStatisticsTreeWidth = 240;

// Buttons come from AddToolButton and appear in the order they are added. EndToolBar must come
// last: its stretch pushes the buttons to the left only when it follows them.
QWidget* ToolBar(QWidget* parent) {
    auto* bar = new QWidget(parent);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    return bar;
}

void EndToolBar(QWidget* bar) {
    // The cast holds only for bars made by ToolBar, whose layout is a QHBoxLayout.
    static_cast<QHBoxLayout*>(bar->layout())->addStretch(1);
}

// A read-only, grey edit that takes no focus.
QLineEdit* StateEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    // The palette is copied from the edit so every other role keeps its value. The Base colour,
    // which is the field's background, takes the Window colour.
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    edit->setPalette(palette);
    return edit;
}

QProgressBar* QualityBar(QWidget* parent, const char* name) {
    auto* bar = new QProgressBar(parent);
    bar->setObjectName(QString::fromLatin1(name));
    // A value of 15 fills the bar, 0 leaves it empty, and 8 fills a little over half. The text is
    // hidden, so only the fill shows.
    bar->setRange(0, 15);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

} // namespace

int StatisticsImage(const QTreeView& view, const QModelIndex& index) {
    // A missing model counts as having no children, so such a node gets the leaf image.
    return StatisticsNodeImage(index.model() && index.model()->hasChildren(index),
                               view.isExpanded(index));
}

QToolButton* TFormDeviceInfo::AddToolButton(QWidget* bar, const char* name, const QString& hint,
                                            const QIcon& icon) {
    // Each button is parented to the bar and appended to the bar's layout, so callers add all
    // buttons before calling EndToolBar.
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(hint);
    button->setStatusTip(hint); // the frame's status bar shows it
    button->setIcon(icon);
    // Auto-raise draws the button flat until the pointer passes over it.
    button->setAutoRaise(true);
    bar->layout()->addWidget(button);
    return button;
}

void TFormDeviceInfo::CreateControls() {
    // The tab bar sits below the pages.
    pgcDeviceInfo = new QTabWidget(this);
    pgcDeviceInfo->setObjectName(QStringLiteral("pgcDeviceInfo"));
    pgcDeviceInfo->setTabPosition(QTabWidget::South);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(pgcDeviceInfo);

    // All four tabs are always created, so every member they set exists even when a tab is not
    // added.
    tbsAPInfo = CreateSummaryTab();
    tbsWirelessState = CreateWirelessStateTab();
    tbsStatistics = CreateStatisticsTab();
    tbsStations = CreateStationsTab();
    // A tab the device does not have is left out rather than hidden: the tab bar's keys
    // would still reach a hidden tab.
    pgcDeviceInfo->addTab(tbsAPInfo, QStringLiteral("Summary"));
    if (m_layout.WirelessStateTab)
        pgcDeviceInfo->addTab(tbsWirelessState, QStringLiteral("Wireless State"));
    else
        tbsWirelessState->hide();
    pgcDeviceInfo->addTab(tbsStatistics, QStringLiteral("Statistics"));
    if (m_layout.StationsTab)
        pgcDeviceInfo->addTab(tbsStations, m_layout.StationsCaption);
    else
        tbsStations->hide();
    // The summary page is shown first, whichever tabs were added.
    pgcDeviceInfo->setCurrentWidget(tbsAPInfo);
    // Tab changes are refused while a read is outstanding.
    pgcDeviceInfo->tabBar()->installEventFilter(this);
    // Filters on both the tab bar and the tab widget let the form see events sent to either of
    // them.
    pgcDeviceInfo->installEventFilter(this);
}

QWidget* TFormDeviceInfo::CreateSummaryTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tbsAPInfo"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    QWidget* bar = ToolBar(tab);
    // The summary tab has a single Refresh button.
    tbtnSummaryRefresh = AddToolButton(bar, "tbtnSummaryRefresh", QStringLiteral("Refresh"),
                                       style()->standardIcon(QStyle::SP_BrowserReload));
    EndToolBar(bar);
    layout->addWidget(bar);

    // The table starts with no rows and with two columns, for the variable and its value.
    sgSummary = new QTableWidget(0, 2, tab);
    sgSummary->setObjectName(QStringLiteral("sgSummary"));
    // Headers are left-aligned, so the leading spaces keep their text off the header's left edge.
    sgSummary->setHorizontalHeaderLabels({QStringLiteral(" Variable"), QStringLiteral(" Value")});
    sgSummary->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Interactive sections let the operator drag the column widths, starting at 100 and 200 px.
    sgSummary->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    sgSummary->verticalHeader()->hide();
    sgSummary->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgSummary->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgSummary->setColumnWidth(0, 100);
    sgSummary->setColumnWidth(1, 200);
    layout->addWidget(sgSummary);
    return tab;
}

QWidget* TFormDeviceInfo::CreateWirelessStateTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tbsWirelessState"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    QWidget* bar = ToolBar(tab);
    tbtnStartWirelessState =
        AddToolButton(bar, "tbtnStartWirelessState", QStringLiteral("Start Get Statistics"),
                      style()->standardIcon(QStyle::SP_MediaPlay));
    tbtnStopWirelessState =
        AddToolButton(bar, "tbtnStopWirelessState", QStringLiteral("Stop Get Statistics"),
                      style()->standardIcon(QStyle::SP_MediaStop));
    tbtnFrequency_Wireless =
        AddToolButton(bar, "tbtnFrequency_Wireless", QStringLiteral("Frequency Interval"),
                      style()->standardIcon(QStyle::SP_FileDialogInfoView));
    tbtnExportWireless = AddToolButton(bar, "tbtnExportWireless", QStringLiteral("Export Chart"),
                                       style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Stop starts disabled, because no reading is running when the tab is made.
    tbtnStopWirelessState->setEnabled(false);
    EndToolBar(bar);
    layout->addWidget(bar);

    // The grid holds captions in column 0 and edits in column 1. Column 2 holds two label and bar
    // pairs on rows 0 to 3. The stretch of 2 to 1 gives the edits two thirds of any spare width.
    auto* grid = new QGridLayout();
    const char* captions[] = {"State :", "Current SSID :", "Currenet BSSID :", "Current Channel :"};
    edtPortState = StateEdit(tab, "edtPortState");
    edtCurSSID = StateEdit(tab, "edtCurSSID");
    edtCurBSSID = StateEdit(tab, "edtCurBSSID");
    edtCurrentChannel = StateEdit(tab, "edtCurrentChannel");
    QLineEdit* edits[] = {edtPortState, edtCurSSID, edtCurBSSID, edtCurrentChannel};
    // Captions and edits are paired by index. Both arrays hold four entries, so the bound of 4
    // must change along with both of them.
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(new QLabel(QString::fromUtf8(captions[row]), tab), row, 0);
        grid->addWidget(edits[row], row, 1);
    }
    // The two labels start at 0, like the bars below them.
    lbLinkQuality = new QLabel(QStringLiteral("Link Quality : 0"), tab);
    lbLinkQuality->setObjectName(QStringLiteral("lbLinkQuality"));
    prgLinkQuality = QualityBar(tab, "prgLinkQuality");
    lbSignalStrength = new QLabel(QStringLiteral("Signal Strength : 0"), tab);
    lbSignalStrength->setObjectName(QStringLiteral("lbSignalStrength"));
    prgSignalStrength = QualityBar(tab, "prgSignalStrength");
    grid->addWidget(lbLinkQuality, 0, 2);
    grid->addWidget(prgLinkQuality, 1, 2);
    grid->addWidget(lbSignalStrength, 2, 2);
    grid->addWidget(prgSignalStrength, 3, 2);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    // The chart reads m_wirelessHistory. Counters 0 and 1 of that history are plotted, sharing an
    // axis when they have the same unit.
    chWireless = new TRateChart(m_wirelessHistory, tab);
    chWireless->setObjectName(QStringLiteral("chWireless"));
    chWireless->chart()->setTitle(QStringLiteral("Link Quality and Signal Strength"));
    chWireless->SetCounters({0, 1});
    // A stretch of 1 gives the chart all spare height below the grid.
    layout->addWidget(chWireless, 1);
    return tab;
}

QWidget* TFormDeviceInfo::CreateStatisticsTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tbsStatistics"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    QWidget* bar = ToolBar(tab);
    tbtnStartStatistics =
        AddToolButton(bar, "tbtnStartStatistics", QStringLiteral("Start Get Statistics"),
                      style()->standardIcon(QStyle::SP_MediaPlay));
    tbtnStopStatistics =
        AddToolButton(bar, "tbtnStopStatistics", QStringLiteral("Stop Get Statistics"),
                      style()->standardIcon(QStyle::SP_MediaStop));
    tbtnFullExpand = AddToolButton(bar, "tbtnFullExpand", QStringLiteral("Full Expand"),
                                   style()->standardIcon(QStyle::SP_ArrowDown));
    tbtnFullCollapse = AddToolButton(bar, "tbtnFullCollapse", QStringLiteral("Full Collapse"),
                                     style()->standardIcon(QStyle::SP_ArrowUp));
    tbtnFrequency_Statistics =
        AddToolButton(bar, "tbtnFrequency_Statistics", QStringLiteral("Frequency Interval"),
                      style()->standardIcon(QStyle::SP_FileDialogInfoView));
    tbtnExportStatistics =
        AddToolButton(bar, "tbtnExportStatistics", QStringLiteral("Export Chart"),
                      style()->standardIcon(QStyle::SP_DialogSaveButton));
    // Stop starts disabled, as on the wireless state tab.
    tbtnStopStatistics->setEnabled(false);
    EndToolBar(bar);
    layout->addWidget(bar);

    auto* splitter = new QSplitter(Qt::Horizontal, tab);
    // The tree and the chart are both created inside the splitter, with the tree first and the
    // chart second.
    tvStatistics = new QTreeView(splitter);
    tvStatistics->setObjectName(QStringLiteral("tvStatistics"));
    tvStatistics->setHeaderHidden(true);
    tvStatistics->setUniformRowHeights(true);
    tvStatistics->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvStatistics->setModel(m_tree);
    // The delegate is parented to the tree and draws the counter and branch images.
    tvStatistics->setItemDelegate(new TStatisticsImages(tvStatistics));
    // A narrow tree keeps the start of a counter's name and its value in sight.
    tvStatistics->setTextElideMode(Qt::ElideMiddle);
    // Indentation is 14 px per level, tighter than a default tree, to suit the narrow starting
    // width.
    tvStatistics->setIndentation(14);
    chStatistics = new TRateChart(m_statisticsHistory, splitter);
    chStatistics->setObjectName(QStringLiteral("chStatistics"));
    splitter->setObjectName(QStringLiteral("spStatistics"));
    splitter->addWidget(tvStatistics);
    splitter->addWidget(chStatistics);
    splitter->setChildrenCollapsible(false);
    // The chart takes the larger share, and all the room a larger window gains; the tree
    // starts narrow (its leaves scroll) and the operator may widen it.
    tvStatistics->setMinimumWidth(120);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    // For example, a form whose size hint is 800 px wide asks for 240 px for the tree and 560 px
    // for the chart.
    splitter->setSizes({kStatisticsTreeWidth, sizeHint().width() - kStatisticsTreeWidth});
    layout->addWidget(splitter, 1);
    return tab;
}

QWidget* TFormDeviceInfo::CreateStationsTab() {
    auto* tab = new QWidget(this);
    tab->setObjectName(QStringLiteral("tbsStations"));
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    QWidget* bar = ToolBar(tab);
    // The stations tab has a single Refresh button.
    tbtnStationsRefresh = AddToolButton(bar, "tbtnStationsRefresh", QStringLiteral("Refresh"),
                                        style()->standardIcon(QStyle::SP_BrowserReload));
    EndToolBar(bar);
    layout->addWidget(bar);

    lvStations = new QTreeView(tab);
    lvStations->setObjectName(QStringLiteral("lvStations"));
    // No root decoration is drawn, so the rows sit flush left as a flat list.
    lvStations->setRootIsDecorated(false);
    lvStations->setUniformRowHeights(true);
    lvStations->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvStations->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The proxy is parented to the view and deleted with it. It wraps m_stations only to add the
    // station images on the first column.
    auto* images = new TStationImages(lvStations);
    images->setSourceModel(m_stations);
    lvStations->setModel(images);
    lvStations->header()->setSectionsClickable(true);
    // Without a stretched last column, each column keeps its own width, and a horizontal scroll
    // bar appears when the columns are wider than the view.
    lvStations->header()->setStretchLastSection(false);
    layout->addWidget(lvStations, 1);
    lbStations = new QLabel(QStringLiteral("Number of Stations: "), tab);
    lbStations->setObjectName(QStringLiteral("lbStations"));
    layout->addWidget(lbStations);
    return tab;
}
