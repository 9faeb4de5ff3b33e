/*
 * Builds the Events window. The station's event model passes through TEventFilterModel, which the
 * toolbar's severity box, host and text fields and Unacknowledged box drive. It then passes
 * through TEventViewModel for icons and fonts, into a sortable table. The actions acknowledge,
 * mute, unmute and export events through the station's engine and the dialog services, and the
 * Events menu and the table's popup share them. A single-shot timer collapses bursts of model
 * signals into one status-line update. CreateActions needs the table built first.
 */
#include "gui/events/form_events.h"

#include "core/common/error.h"
#include "core/events/event_csv.h"
#include "core/events/event_filter_model.h"
#include "core/events/event_station.h"
#include "gui/app/dialog_services.h"
#include "gui/events/event_view_model.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <set>

namespace {

// The object name lets the action be found by name. The hint serves as both tooltip and status-bar
// tip.
QAction* MakeAction(QObject* parent, const char* name, const QString& caption,
                    const QString& hint) {
    auto* action = new QAction(caption, parent);
    action->setObjectName(QString::fromLatin1(name));
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// A status line whose text changes without laying anything out again: a QLabel asks for a new
// geometry on every text, and that reaches the frame window, which lays out every child.
class TStatusText : public QWidget {
public:
    // The fixed vertical policy and a size hint that ignores the text keep the status bar's height
    // the same whatever is shown.
    explicit TStatusText(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 4}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    const QString& Text() const { return m_text; }
    // Equal text returns early, so repeated updates cost no repaint. The tooltip holds the full
    // text, which the painting may cut.
    void SetText(const QString& text) {
        if (text == m_text)
            return;
        m_text = text;
        setToolTip(text);
        update();
    }

protected:
    // Draws the text cut with an ellipsis to the current width instead of asking for more room.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         fontMetrics().elidedText(m_text, Qt::ElideRight, width()));
    }

private:
    QString m_text;
};

// The filter and default suffix for the export's save dialog.
const QString kCsvFilter = QStringLiteral("CSV File (*.csv)");
const QString kCsvSuffix = QStringLiteral("csv");

} // namespace

TFormEvents::TFormEvents(TEventStation& station, TDialogServices& services, QWidget* parent)
    : QMainWindow(parent), m_station(station), m_services(services) {
    setWindowTitle(QStringLiteral("Events"));
    setObjectName(QStringLiteral("FormEvents"));
    setMinimumSize(400, 200);

    // The chain runs station model → m_filter (which rows) → m_view (how they look) → tvEvents.
    // Table rows are m_view rows, which equal m_filter rows.
    m_filter = new TEventFilterModel(this);
    m_filter->setSourceModel(&station.Model());
    m_view = new TEventViewModel(this);
    m_view->setSourceModel(m_filter);

    // Rows of one fixed height: a new event costs no layout of the others.
    tvEvents = new QTableView(this);
    tvEvents->setObjectName(QStringLiteral("tvEvents"));
    tvEvents->setShowGrid(false);
    tvEvents->setWordWrap(false);
    tvEvents->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvEvents->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvEvents->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvEvents->verticalHeader()->hide();
    // Fixed sections of font height + 6 pixels, so the row height never depends on the content.
    tvEvents->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tvEvents->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The model is set before the selection model's signal is connected below, because setting a
    // model gives the view a new selection model.
    tvEvents->setModel(m_view);
    QHeaderView* header = tvEvents->horizontalHeader();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::Interactive);
    // Every column can be dragged, and the text column takes the width left over. The last column
    // is not stretched, so the text column alone absorbs the slack.
    header->setSectionResizeMode(TEventModel::colText, QHeaderView::Stretch);
    // Each column as wide as its usual content; the text takes the rest.
    const QFontMetrics metrics = fontMetrics();
    const int pad = 4 * style()->pixelMetric(QStyle::PM_HeaderMargin);
    const auto fit = [&](int column, const QString& sample) {
        header->resizeSection(column, std::max(metrics.horizontalAdvance(sample) + pad,
                                               header->sectionSizeHint(column)));
    };
    const int digit = metrics.horizontalAdvance(QLatin1Char('0'));
    fit(TEventModel::colTime, QStringLiteral("2000-00-00 00:00:00"));
    // The severity cell holds an icon beside its word, so it gets room for "Information" plus two
    // small-icon widths.
    header->resizeSection(TEventModel::colSeverity,
                          metrics.horizontalAdvance(QStringLiteral("Information")) + pad +
                              2 * style()->pixelMetric(QStyle::PM_SmallIconSize));
    fit(TEventModel::colHost, QStringLiteral("255.255.255.255"));
    fit(TEventModel::colName, QStringLiteral("Bridge-00000"));
    fit(TEventModel::colKind, QStringLiteral("authentication failure"));
    fit(TEventModel::colCount, QStringLiteral("Count0"));
    fit(TEventModel::colAcknowledged, QStringLiteral("Acknowledged"));
    // Sorting is asked of m_view, which as an identity proxy hands it on to m_filter.
    tvEvents->setSortingEnabled(true);
    tvEvents->sortByColumn(TEventModel::colTime, Qt::DescendingOrder); // newest first
    setCentralWidget(tvEvents);

    CreateActions();

    auto* filters = new QToolBar(QStringLiteral("Filter"), this);
    filters->setObjectName(QStringLiteral("tbEventFilter"));
    filters->setMovable(false);
    addToolBar(Qt::TopToolBarArea, filters);
    filters->addWidget(new QLabel(QStringLiteral(" Show: "), filters));
    cbxSeverity = new QComboBox(filters);
    cbxSeverity->setObjectName(QStringLiteral("cbxSeverity"));
    // Each item's data is the lowest severity it shows. The lambda below passes it to the filter.
    cbxSeverity->addItem(QStringLiteral("All events"), int(TEventSeverity::Information));
    cbxSeverity->addItem(QStringLiteral("Warnings and criticals"), int(TEventSeverity::Warning));
    cbxSeverity->addItem(QStringLiteral("Criticals"), int(TEventSeverity::Critical));
    filters->addWidget(cbxSeverity);
    edtHostFilter = new QLineEdit(filters);
    edtHostFilter->setObjectName(QStringLiteral("edtHostFilter"));
    edtHostFilter->setPlaceholderText(QStringLiteral("Host or name"));
    edtHostFilter->setClearButtonEnabled(true);
    // Width limits of 22 and 30 digit widths keep the fields from taking the whole toolbar.
    edtHostFilter->setMaximumWidth(digit * 22);
    filters->addWidget(edtHostFilter);
    edtTextFilter = new QLineEdit(filters);
    edtTextFilter->setObjectName(QStringLiteral("edtTextFilter"));
    edtTextFilter->setPlaceholderText(QStringLiteral("Text or kind"));
    edtTextFilter->setClearButtonEnabled(true);
    edtTextFilter->setMaximumWidth(digit * 30);
    filters->addWidget(edtTextFilter);
    chkUnacknowledged = new QCheckBox(QStringLiteral("Unacknowledged only"), filters);
    chkUnacknowledged->setObjectName(QStringLiteral("chkUnacknowledged"));
    filters->addWidget(chkUnacknowledged);

    auto* commands = new QToolBar(QStringLiteral("Events"), this);
    commands->setObjectName(QStringLiteral("tbEvents"));
    commands->setMovable(false);
    commands->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addToolBar(Qt::TopToolBarArea, commands);
    commands->addActions({acEventAcknowledge, acEventAcknowledgeAll});
    commands->addSeparator();
    commands->addActions({acEventMute, acEventUnmute});
    commands->addSeparator();
    commands->addAction(acEventExport);
    // The command toolbar goes on its own row below the filters.
    insertToolBarBreak(commands);

    m_status = new TStatusText(this);
    statusBar()->addWidget(m_status, 1);

    // Connected only after the items were added, so filling the box does not touch the filter. The
    // filter keeps its own starting minimum until the operator picks an item.
    connect(cbxSeverity, &QComboBox::currentIndexChanged, this, [this] {
        m_filter->SetMinimumSeverity(
            static_cast<TEventSeverity>(cbxSeverity->currentData().toInt()));
    });
    connect(edtHostFilter, &QLineEdit::textChanged, m_filter, &TEventFilterModel::SetHostFilter);
    connect(edtTextFilter, &QLineEdit::textChanged, m_filter, &TEventFilterModel::SetTextFilter);
    connect(chkUnacknowledged, &QCheckBox::toggled, m_filter,
            &TEventFilterModel::SetUnacknowledgedOnly);
    // A double-click uses the view row of the clicked cell.
    connect(tvEvents, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenMonitorOfRow(index.row()); });
    connect(tvEvents->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFormEvents::UpdateActions);
    // The status line follows the rows, at most four times a second: a text that changes
    // lays out the whole frame window again.
    auto* statusTimer = new QTimer(this);
    // scheduleStatus starts the timer only when it is idle, so a burst collapses into one update.
    // For example, 1000 rows inserted within 250 ms cause a single update at the end of that
    // interval.
    statusTimer->setSingleShot(true);
    statusTimer->setInterval(250);
    connect(statusTimer, &QTimer::timeout, this, &TFormEvents::UpdateStatus);
    const auto scheduleStatus = [statusTimer] {
        if (!statusTimer->isActive())
            statusTimer->start();
    };
    // The filter's signals cover rows that appear in, leave or change within the shown set.
    connect(m_filter, &QAbstractItemModel::rowsInserted, this, scheduleStatus);
    connect(m_filter, &QAbstractItemModel::rowsRemoved, this, scheduleStatus);
    connect(m_filter, &QAbstractItemModel::modelReset, this, scheduleStatus);
    connect(m_filter, &QAbstractItemModel::layoutChanged, this, scheduleStatus);
    connect(m_filter, &QAbstractItemModel::dataChanged, this, scheduleStatus);
    // The model's counts also change for rows the filter hides, and those rows send no filter
    // signal.
    connect(&station.Model(), &TEventModel::CountsChanged, this, scheduleStatus);
    // The first status and action states are set now, not after the first model change.
    UpdateStatus();
    UpdateActions();
}

TFormEvents::~TFormEvents() = default;

void TFormEvents::CreateActions() {
    acEventAcknowledge = MakeAction(this, "acEventAcknowledge", QStringLiteral("&Acknowledge"),
                                    QStringLiteral("Acknowledge the selected events"));
    // Ctrl+K works only while the focus is inside this window. Adding the action to the window
    // itself lets the shortcut fire from the table, not only from the menus.
    acEventAcknowledge->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    acEventAcknowledge->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    acEventAcknowledge->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    acEventAcknowledgeAll =
        MakeAction(this, "acEventAcknowledgeAll", QStringLiteral("Acknowledge A&ll"),
                   QStringLiteral("Acknowledge every event"));
    acEventAcknowledgeAll->setIcon(style()->standardIcon(QStyle::SP_DialogYesButton));
    acEventMute = MakeAction(this, "acEventMute", QStringLiteral("&Mute Hosts ..."),
                             QStringLiteral("Mute the hosts of the selected events for a while"));
    acEventMute->setIcon(style()->standardIcon(QStyle::SP_MediaVolumeMuted));
    acEventUnmute = MakeAction(this, "acEventUnmute", QStringLiteral("&Unmute Hosts"),
                               QStringLiteral("Let the hosts of the selected events notify again"));
    acEventUnmute->setIcon(style()->standardIcon(QStyle::SP_MediaVolume));
    acEventExport = MakeAction(this, "acEventExport", QStringLiteral("&Export CSV ..."),
                               QStringLiteral("Save the events shown as a CSV file"));
    acEventExport->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    addActions({acEventAcknowledge});

    connect(acEventAcknowledge, &QAction::triggered, this, &TFormEvents::acEventAcknowledgeExecute);
    connect(acEventAcknowledgeAll, &QAction::triggered, this,
            &TFormEvents::acEventAcknowledgeAllExecute);
    connect(acEventMute, &QAction::triggered, this, &TFormEvents::acEventMuteExecute);
    connect(acEventUnmute, &QAction::triggered, this, &TFormEvents::acEventUnmuteExecute);
    connect(acEventExport, &QAction::triggered, this, &TFormEvents::acEventExportExecute);

    // This menu reaches the frame window through MergedMenus. Unlike the popup, it carries Export.
    m_mnEvents = new QMenu(QStringLiteral("&Events"), this);
    m_mnEvents->addActions({acEventAcknowledge, acEventAcknowledgeAll});
    m_mnEvents->addSeparator();
    m_mnEvents->addActions({acEventMute, acEventUnmute});
    m_mnEvents->addSeparator();
    m_mnEvents->addAction(acEventExport);

    m_popup = new QMenu(this);
    m_popup->addActions({acEventAcknowledge, acEventAcknowledgeAll});
    m_popup->addSeparator();
    m_popup->addActions({acEventMute, acEventUnmute});
    // The requested position is relative to the table's viewport, hence the mapping before the
    // popup opens.
    tvEvents->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tvEvents, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { m_popup->popup(tvEvents->viewport()->mapToGlobal(pos)); });
}

QList<QMenu*> TFormEvents::MergedMenus() const {
    return {m_mnEvents};
}

QList<quint64> TFormEvents::SelectedIds() const {
    QList<quint64> ids;
    // selectedRows gives one index per fully selected row, in selection order. Sorting by view row
    // hands the ids on in the order shown.
    QModelIndexList rows = tvEvents->selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    for (const QModelIndex& index : rows)
        ids << m_view->data(index, TEventModel::IdRole).value<quint64>();
    return ids;
}

QStringList TFormEvents::SelectedHosts() const {
    QStringList hosts;
    // Rows without a host are skipped, and each host appears once, in the order of its first
    // selected row.
    for (const QModelIndex& index : tvEvents->selectionModel()->selectedRows()) {
        const QString host = m_view->data(index, TEventModel::HostRole).toString();
        if (!host.isEmpty() && !hosts.contains(host))
            hosts << host;
    }
    return hosts;
}

void TFormEvents::SelectRows(const QList<int>& viewRows) {
    QItemSelection selection;
    for (int row : viewRows)
        selection.select(m_view->index(row, 0),
                         m_view->index(row, TEventModel::colColumnCount - 1));
    tvEvents->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    UpdateActions();
}

void TFormEvents::UpdateActions() {
    const bool any = tvEvents->selectionModel()->hasSelection();
    acEventAcknowledge->setEnabled(any);
    // Acknowledge All and Export always stay enabled. Mute and Unmute need a selected row that has
    // a host.
    const bool hosts = any && !SelectedHosts().isEmpty();
    acEventMute->setEnabled(hosts);
    acEventUnmute->setEnabled(hosts);
}

QString TFormEvents::StatusText() const {
    // Returns the text last set, which can lag up to 250 ms behind the rows.
    return static_cast<TStatusText*>(m_status)->Text();
}

void TFormEvents::UpdateStatus() {
    const TEventModel& model = m_station.Model();
    // Example: " 12 of 40 events shown; 3 unacknowledged warnings and criticals (1 critical); 2
    // hosts muted". The first number counts the filter's rows; the others count the whole model.
    QString text = QStringLiteral(" %1 of %2 events shown; %3 unacknowledged warnings and "
                                  "criticals (%4 critical)")
                       .arg(m_filter->rowCount())
                       .arg(model.rowCount())
                       .arg(model.UnacknowledgedAlerts())
                       .arg(model.UnacknowledgedCriticals());
    // Counts only the mutes active at the engine's current time, so expired ones drop out on the
    // next update.
    const int muted =
        static_cast<int>(m_station.Engine().Mutes().Active(m_station.Engine().Now()).size());
    if (muted > 0)
        text += QStringLiteral("; %1 hosts muted").arg(muted);
    // The rate-limit part appears only once something was suppressed.
    if (m_station.Engine().SuppressedCount() > 0)
        text += QStringLiteral("; %1 suppressed by the rate limit")
                    .arg(m_station.Engine().SuppressedCount());
    static_cast<TStatusText*>(m_status)->SetText(text);
}

void TFormEvents::acEventAcknowledgeExecute() {
    const QList<quint64> ids = SelectedIds();
    // An empty selection sends nothing to the engine.
    if (!ids.isEmpty())
        m_station.Engine().Acknowledge(ids);
}

void TFormEvents::acEventAcknowledgeAllExecute() {
    m_station.Engine().AcknowledgeAll();
}

void TFormEvents::acEventMuteExecute() {
    const QStringList hosts = SelectedHosts();
    if (hosts.isEmpty())
        return;
    bool ok = false;
    // The entry starts at the rules' MuteMinutes. ok is false when the operator cancels, and then
    // nothing is muted.
    const QString entry =
        m_services.InputBox(this, QStringLiteral("Mute Hosts"),
                            QStringLiteral("Minutes without notifications for %1 (1..10080)")
                                .arg(hosts.join(QStringLiteral(", "))),
                            QString::number(m_station.Rules().MuteMinutes), &ok);
    if (!ok)
        return;
    bool number = false;
    // Example: " 30 " is accepted as 30, while "0", "1.5" and "10081" get the message box and mute
    // nothing.
    const int minutes = entry.trimmed().toInt(&number);
    if (!number || minutes < 1 || minutes > 10080) {
        m_services.MessageBox(this,
                              QStringLiteral("Enter the minutes as a whole number from 1 to "
                                             "10080."),
                              QStringLiteral("Invalid Paramater"));
        return;
    }
    m_station.MuteHosts(hosts, minutes);
    // The status timer starts only on model signals, so the new muted count is shown here at once.
    UpdateStatus();
}

void TFormEvents::acEventUnmuteExecute() {
    // Passes 0 minutes for the selected hosts, then refreshes the status line for the same reason
    // as muting does.
    m_station.MuteHosts(SelectedHosts(), 0);
    UpdateStatus();
}

void TFormEvents::acEventExportExecute() {
    const QString path =
        m_services.SaveFileName(this, QStringLiteral("Export Events"), kCsvFilter, kCsvSuffix);
    // An empty path writes nothing.
    if (path.isEmpty())
        return;
    std::vector<TEventRecord> records;
    records.reserve(static_cast<size_t>(m_filter->rowCount()));
    const TEventModel& model = m_station.Model();
    // Each shown row is mapped back to its model row, so the file holds exactly the filtered
    // events in the order shown.
    for (int row = 0; row < m_filter->rowCount(); ++row)
        records.push_back(model.At(m_filter->mapToSource(m_filter->index(row, 0)).row()));
    try {
        WriteEventsCsv(path, records);
    } catch (const EError& error) {
        m_services.ErrorBox(this, error.Message(), QStringLiteral("Error"));
    }
}

void TFormEvents::OpenMonitorOfRow(int viewRow) {
    const QString host = m_view->data(m_view->index(viewRow, 0), TEventModel::HostRole).toString();
    // A row without a host, or a window with no OnOpenMonitor handler, does nothing.
    if (host.isEmpty() || !OnOpenMonitor)
        return;
    // A false answer shows a 5-second status-bar message. While it shows, QStatusBar hides its
    // normal widgets, the status line included.
    if (!OnOpenMonitor(host))
        statusBar()->showMessage(
            QStringLiteral("No monitor for %1: the hosts view does not list it as answering")
                .arg(host),
            5000);
}
