/*
 * Runs one device monitor window. On-demand reads of the summary and the station list go through a
 * TWindowRequest on the window's Manager, guarded by FRequesting so that only one is outstanding
 * at a time. Two background TMibThread polls feed the statistics tree, the wireless fields and
 * their histories and charts. Every poll start takes a fresh generation number; failing callbacks
 * post events carrying it, and event() stops a poll only if that generation is still the one
 * running. Stopping marks the poll, shows a wait window while its thread finishes, and checks
 * afterwards that the window survived the events processed meanwhile.
 */
#include "gui/monitor/form_device_info.h"

#include "core/common/posted_events.h"
#include "core/events/event_station.h"
#include "core/monitor/monitor_polls.h"
#include "core/monitor/monitor_texts.h"
#include "core/monitor/station_list_model.h"
#include "core/monitor/statistics_tree.h"
#include "core/snmp/mib_thread.h"
#include "gui/app/dialog_services.h"
#include "gui/monitor/rate_chart.h"
#include "gui/monitor/window_request.h"

#include <QApplication>
#include <QChart>
#include <QCloseEvent>
#include <QDateTime>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QSaveFile>
#include <QStatusTipEvent>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QTreeView>

namespace {

using TPollFailedEvent = TPostedEvent<WM_MONITOR_POLL_FAILED, TMonitorPollMessage>;
using TShowFailedEvent = TPostedEvent<WM_MONITOR_SHOW_FAILED, TMonitorPollMessage>;

const QString kErrorCaption = QStringLiteral("Error");

} // namespace

// The initialiser list relies on declaration order: the four arrays are copied from m_layout,
// which is declared before them. The histories read FPollInterval, which already holds 1000 by
// then, and m_tree reads FStatistics after it is set.
TFormDeviceInfo::TFormDeviceInfo(const TDeviceInfo& hostInfo, int pollTimeout,
                                 TDialogServices& services, QWidget* parent)
    : QWidget(parent), TFormHostInfo(hostInfo), m_layout(MonitorLayout(hostInfo)),
      m_services(services), FPollTimeout(pollTimeout), FSummary(m_layout.Summary),
      FStatistics(m_layout.Statistics), FStations(m_layout.Stations),
      FWirelessState(m_layout.WirelessState),
      m_statisticsHistory(StatisticsCounters(hostInfo.ProductType), FPollInterval),
      m_wirelessHistory(WirelessQualityCounters(), FPollInterval),
      m_tree(new TStatisticsTreeModel(FStatistics, this)), m_stations(new TStationListModel(this)),
      m_request(std::make_unique<TWindowRequest>()) {
    setObjectName(QStringLiteral("FormDeviceInfo"));
    setWindowTitle(m_layout.Caption);
    setMinimumSize(350, 240);
    // The read started at the end of the constructor goes through Manager, so its time-out is set
    // first.
    Manager->SetTimeout(FPollTimeout);
    m_stations->SetColumns(m_layout.StationColumns);
    CreateControls();
    // UpdatePollButtons reads these pointers, so they can only be filled after CreateControls has
    // created the buttons.
    m_polls[pkStatistics].Start = tbtnStartStatistics;
    m_polls[pkStatistics].Stop = tbtnStopStatistics;
    m_polls[pkWireless].Start = tbtnStartWirelessState;
    m_polls[pkWireless].Stop = tbtnStopWirelessState;

    connect(tbtnSummaryRefresh, &QToolButton::clicked, this, [this] { RefreshSummary(); });
    connect(tbtnStationsRefresh, &QToolButton::clicked, this, [this] { RefreshStations(); });
    connect(tbtnStartStatistics, &QToolButton::clicked, this, [this] { StartPoll(pkStatistics); });
    connect(tbtnStopStatistics, &QToolButton::clicked, this, [this] { StopPoll(pkStatistics); });
    connect(tbtnStartWirelessState, &QToolButton::clicked, this, [this] { StartPoll(pkWireless); });
    connect(tbtnStopWirelessState, &QToolButton::clicked, this, [this] { StopPoll(pkWireless); });
    connect(tbtnFrequency_Statistics, &QToolButton::clicked, this,
            [this] { AskPollInterval(pkStatistics); });
    connect(tbtnFrequency_Wireless, &QToolButton::clicked, this,
            [this] { AskPollInterval(pkWireless); });
    connect(tbtnExportStatistics, &QToolButton::clicked, this,
            [this] { ExportChart(pkStatistics); });
    connect(tbtnExportWireless, &QToolButton::clicked, this, [this] { ExportChart(pkWireless); });
    connect(tbtnFullExpand, &QToolButton::clicked, this, &TFormDeviceInfo::FullExpand);
    connect(tbtnFullCollapse, &QToolButton::clicked, this, &TFormDeviceInfo::FullCollapse);
    connect(tvStatistics->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TFormDeviceInfo::ShowSelectedCounters);
    connect(lvStations->header(), &QHeaderView::sectionClicked, m_stations,
            &TStationListModel::SortByColumn);
    connect(pgcDeviceInfo, &QTabWidget::currentChanged, this, [this] {
        if (pgcDeviceInfo->currentWidget() == tbsStations)
            SizeStationColumns();
    });

    tvStatistics->expandAll();
    // The chart starts with the Ethernet transmission counters.
    tvStatistics->setCurrentIndex(m_tree->index(0, 0, m_tree->index(0, 0)));
    SizeStationColumns();
    // Reads the summary and, only if that succeeds, the station list. A failed summary read shows
    // its error and skips the stations.
    ReadSummary(true);
}

TFormDeviceInfo::~TFormDeviceInfo() {
    // Without a close (the frame ends after an error) the polls still stop, before the
    // controls their callbacks write to go away.
    FinishPollsNow();
    m_request.reset(); // waits for a read still running; its result is dropped
    // A read still running at destruction left the busy cursor pushed. It is popped here so the
    // application's override cursor stack stays balanced.
    if (m_busyCursor)
        QApplication::restoreOverrideCursor();
    if (FRequesting) {
        QStatusTipEvent hint{QString()}; // the frame's status bar forgets our request
        QCoreApplication::sendEvent(this, &hint);
    }
}

// ---- settings and requests of the window

void TFormDeviceInfo::ApplySettings(int timeout, int, int) {
    FPollTimeout = timeout;
    // During a read the manager is the read's; it takes the new time-out when it is back.
    if (!m_request->Busy())
        Manager->SetTimeout(FPollTimeout);
}

// Keeps the refresh buttons, the override cursor and the frame's status hint in step with
// FRequesting. m_busyCursor records whether this window pushed a cursor, so repeated calls with
// the same value never push or pop twice, and the destructor knows whether one is left.
void TFormDeviceInfo::SetRequesting(bool value) {
    FRequesting = value;
    tbtnSummaryRefresh->setEnabled(!value);
    tbtnStationsRefresh->setEnabled(!value);
    if (value != m_busyCursor) {
        if (value)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
        m_busyCursor = value;
    }
    // The hint goes up to the frame, whose status bar shows it.
    QStatusTipEvent hint(value ? QStringLiteral("Send SNMP Request to %1").arg(HostInfo.Address)
                               : QString());
    QCoreApplication::sendEvent(this, &hint);
}

bool TFormDeviceInfo::RefreshSummary() {
    return ReadSummary(false);
}

// Returns false and reads nothing while another read is outstanding. The work lambda captures only
// copies, the shared array and the address, so it touches no member of the window. detach() gives
// that array its own data apart from FSummary. FSummary is replaced only on success, from the
// completion callback.
bool TFormDeviceInfo::ReadSummary(bool thenStations) {
    if (FRequesting)
        return false;
    auto mibs = std::make_shared<TMibArray>(FSummary);
    mibs->detach();
    const QString address = HostInfo.Address;
    SetRequesting(true);
    m_request->Run(
        *Manager, [mibs, address](TOidManager& manager) { manager.GetMibs(address, *mibs); },
        [this, mibs, thenStations](const std::optional<QString>& error) {
            // Runs first because ApplySettings skips the manager while a read is busy. A time-out
            // changed during the read reaches the manager here.
            Manager->SetTimeout(FPollTimeout);
            SetRequesting(false);
            if (error) {
                m_services.ErrorBox(this, *error, kErrorCaption);
                return;
            }
            FSummary = *mibs;
            ShowSummary();
            // SetRequesting(false) above has to come first; otherwise RefreshStations would still
            // see FRequesting and return false.
            if (thenStations)
                RefreshStations();
        });
    return true;
}

void TFormDeviceInfo::ShowSummary() {
    // The rows are rebuilt on every call, one per summary entry. setItem takes ownership of each
    // new item.
    sgSummary->setRowCount(static_cast<int>(FSummary.size()));
    for (int i = 0; i < FSummary.size(); ++i) {
        sgSummary->setItem(i, 0, new QTableWidgetItem(QLatin1Char(' ') + FSummary[i].Name));
        sgSummary->setItem(
            i, 1, new QTableWidgetItem(QLatin1Char(' ') + MibDisplayValue(FSummary[i]).toString()));
    }
    sgSummary->setColumnWidth(0, 100);
    sgSummary->setColumnWidth(1, 200);
}

// Uses the same guard and pattern as ReadSummary. The worker fills a shared TMibRows, and the
// column array is a detached copy of FStations, so the worker shares no data with the window's
// array.
bool TFormDeviceInfo::RefreshStations() {
    if (FRequesting)
        return false;
    auto rows = std::make_shared<TMibRows>();
    TMibArray columns = FStations;
    columns.detach();
    const QString address = HostInfo.Address;
    SetRequesting(true);
    m_request->Run(
        *Manager,
        [rows, columns, address](TOidManager& manager) {
            manager.GetTable(address, *rows, nullptr, columns);
        },
        [this, rows](const std::optional<QString>& error) {
            Manager->SetTimeout(FPollTimeout);
            SetRequesting(false);
            if (error) {
                m_services.ErrorBox(this, *error, kErrorCaption);
                return;
            }
            ShowStations(*rows);
        });
    return true;
}

void TFormDeviceInfo::ShowStations(const TMibRows& rows) {
    FStationRows = rows;
    m_stations->SetRows(rows, HostInfo.Features);
    SizeStationColumns();
    // The label changes only when StationsCountText gives a text for this product type; otherwise
    // it keeps what it showed before.
    if (const std::optional<QString> text =
            StationsCountText(HostInfo.ProductType, static_cast<int>(rows.size())))
        lbStations->setText(*text);
}

// A positive WidthRole from the model is a fixed width. Zero, or no value at all (toInt gives 0),
// sizes the column to its contents.
void TFormDeviceInfo::SizeStationColumns() {
    for (int column = 0; column < m_stations->columnCount(); ++column) {
        const int width =
            m_stations->headerData(column, Qt::Horizontal, TStationListModel::WidthRole).toInt();
        if (width > 0)
            lvStations->setColumnWidth(column, width);
        else
            lvStations->resizeColumnToContents(column);
    }
}

// ---- the two polls

bool TFormDeviceInfo::Polling(int kind) const {
    // Any other kind gives false before m_polls is indexed. A poll that StopPoll is waiting for
    // counts as not running, so a re-entrant stop, a failure message or a close leaves it alone.
    return (kind == pkStatistics || kind == pkWireless) && m_polls[kind].Thread != nullptr &&
           !m_polls[kind].Stopping;
}

quint64 TFormDeviceInfo::PollGeneration(int kind) const {
    return (kind == pkStatistics || kind == pkWireless) ? m_polls[kind].Generation : 0;
}

const TMibThread* TFormDeviceInfo::PollThread(int kind) const {
    return Polling(kind) ? m_polls[kind].Thread : nullptr;
}

void TFormDeviceInfo::SetPollInterval(int milliseconds) {
    // Clamped to at least 100 ms: 0 or -5 becomes 100. The histories take the new interval at
    // once, but a running thread keeps the interval it was created with.
    FPollInterval = std::max(100, milliseconds);
    m_statisticsHistory.SetPollInterval(FPollInterval);
    m_wirelessHistory.SetPollInterval(FPollInterval);
}

// For a poll that already has a thread, only the buttons are refreshed.
void TFormDeviceInfo::StartPoll(int kind) {
    if (kind != pkStatistics && kind != pkWireless)
        return;
    TPoll& poll = m_polls[kind];
    const TMibArray& mibs = kind == pkStatistics ? FStatistics : FWirelessState;
    if (mibs.isEmpty())
        return; // no wireless state but on WEB devices
    if (!poll.Thread) {
        // A poll started again goes on in a new segment: no line and no rate across the time
        // it was stopped.
        (kind == pkStatistics ? m_statisticsHistory : m_wirelessHistory).Interrupt();
        // One counter serves both kinds, so no generation repeats across kinds or restarts. The
        // lambdas capture it by value, which lets late callbacks of an earlier thread be told
        // apart from the current one.
        const quint64 generation = ++m_lastGeneration;
        poll.Generation = generation;
        TPollEvent update;
        if (kind == pkStatistics)
            update = [this, generation](THostInfo&, TMibArray& answer, bool& settled) {
                StatisticsUpdate(generation, answer, settled);
            };
        else
            update = [this, generation](THostInfo&, TMibArray& answer, bool& settled) {
                WirelessStateUpdate(generation, answer, settled);
            };
        // A failure does not stop the poll from inside the callback. It posts an event, and
        // event() does the stopping when that event is delivered.
        TPollError failed = [this, kind, generation](THostInfo&, const QString&) {
            PostPollMessage(WM_MONITOR_POLL_FAILED, kind, generation);
        };
        // The update and failure callbacks are the lambdas above; the empty braces leave one
        // callback parameter unset. The thread is created with the current interval and time-out.
        poll.Thread = new TMibThread(THostInfo::ForWindow(HostInfo.Address), mibs, update, {},
                                     failed, FPollInterval, FPollTimeout);
    }
    UpdatePollButtons(kind);
}

void TFormDeviceInfo::StopPoll(int kind) {
    if (!Polling(kind))
        return;
    TPoll& poll = m_polls[kind];
    // Marked first: whatever runs while we wait (a failure message of this same poll, a
    // close, another Stop) finds no running poll, so the poll is finished once.
    poll.Stopping = true;
    // processEvents below can run anything, including the window's deletion; the QPointer tells
    // afterwards whether this still exists.
    const QPointer<TFormDeviceInfo> alive(this);
    // TWaitScope holds the wait state for this block, so it ends both after FinishThread and on
    // the early return.
    m_services.SetWaitHost(HostInfo.Address);
    {
        TWaitScope wait(m_services);
        QCoreApplication::processEvents(); // lets the wait window paint
        if (!alive)
            return; // the window went meanwhile; its destructor finished the poll
        FinishThread(poll.Thread);
    }
    // Cleared only after FinishThread returns, so for the whole wait Polling() reports this poll
    // as not running.
    poll.Stopping = false;
    UpdatePollButtons(kind);
}

void TFormDeviceInfo::StopPolls() {
    // The first stop lets pending events run; one of them may delete the window.
    const QPointer<TFormDeviceInfo> alive(this);
    StopPoll(pkStatistics);
    if (alive)
        StopPoll(pkWireless);
}

// Shows no wait window and processes no events, so it can run from the destructor, even while a
// StopPoll further up the stack is still inside processEvents.
void TFormDeviceInfo::FinishPollsNow() {
    for (TPoll& poll : m_polls)
        FinishThread(poll.Thread);
}

void TFormDeviceInfo::UpdatePollButtons(int kind) {
    TPoll& poll = m_polls[kind];
    poll.Start->setEnabled(poll.Thread == nullptr);
    poll.Stop->setEnabled(poll.Thread != nullptr);
}

// Any type other than WM_MONITOR_POLL_FAILED is posted as a show failure. Qt takes ownership of
// the posted event.
void TFormDeviceInfo::PostPollMessage(int type, int kind, quint64 generation) {
    const TMonitorPollMessage message{kind, generation};
    if (type == WM_MONITOR_POLL_FAILED)
        QCoreApplication::postEvent(this, new TPollFailedEvent(message));
    else
        QCoreApplication::postEvent(this, new TShowFailedEvent(message));
}

// m_events is a QPointer, so if the event station is deleted later the updates find it null and
// skip it.
void TFormDeviceInfo::AttachEvents(TEventStation& events) {
    m_events = &events;
}

// An exception from the tree, the sample or the chart does not leave this callback. It becomes a
// posted show-failure event that later stops the poll of this generation.
void TFormDeviceInfo::StatisticsUpdate(quint64 generation, TMibArray& mibs, bool& settled) {
    settled = true;
    if (m_events)
        m_events->MonitorPolled(HostInfo.Address, mibs);
    try {
        m_tree->SetValues(mibs);
        const TCounterSample sample = StatisticsSampleOf(mibs);
        m_statisticsHistory.AddSample(sample.UpTime, sample.Values,
                                      QDateTime::currentMSecsSinceEpoch());
        chStatistics->Sync();
    } catch (const std::exception&) {
        PostPollMessage(WM_MONITOR_SHOW_FAILED, pkStatistics, generation);
    }
}

// Fills the wireless tab's fields, bars and link-quality history. As with the statistics, a
// failure while showing them becomes a posted event instead of an exception thrown back to the
// caller.
void TFormDeviceInfo::WirelessStateUpdate(quint64 generation, TMibArray& mibs, bool& settled) {
    settled = true;
    if (m_events)
        m_events->MonitorPolled(HostInfo.Address, mibs);
    try {
        const TWirelessStateTexts texts = WirelessStateTexts(mibs);
        edtPortState->setText(texts.PortState);
        edtCurSSID->setText(texts.Ssid);
        edtCurBSSID->setText(texts.Bssid);
        edtCurrentChannel->setText(texts.Channel);
        prgLinkQuality->setValue(texts.Quality.Link);
        prgSignalStrength->setValue(texts.Quality.Signal);
        lbLinkQuality->setText(texts.LinkQuality);
        lbSignalStrength->setText(texts.SignalStrength);
        const TCounterSample sample = WirelessQualitySampleOf(mibs);
        m_wirelessHistory.AddSample(sample.UpTime, sample.Values,
                                    QDateTime::currentMSecsSinceEpoch());
        chWireless->Sync();
    } catch (const std::exception&) {
        PostPollMessage(WM_MONITOR_SHOW_FAILED, pkWireless, generation);
    }
}

void TFormDeviceInfo::AskPollInterval(int kind) {
    // The box and the stop both let events run; one of them may delete the window.
    const QPointer<TFormDeviceInfo> alive(this);
    bool ok = false;
    const QString entry = m_services.InputBox(this, QStringLiteral("Display Option"),
                                              QStringLiteral("Refresh Interval (1..60 sec)"),
                                              QString::number(FPollInterval / 1000), &ok);
    if (!alive || !ok)
        return;
    // An entry that is not a whole number keeps the interval.
    SetPollInterval(RefreshIntervalFromEntry(entry, FPollInterval));
    // A running poll is stopped and started again so that a new thread takes the new interval. A
    // stopped poll takes it at its next start.
    if (Polling(kind)) {
        StopPoll(kind);
        if (alive)
            StartPoll(kind);
    }
}

// ---- tree, charts

void TFormDeviceInfo::FullExpand() {
    // Updates are off around expandAll so the tree repaints once, not once per node.
    tvStatistics->setUpdatesEnabled(false);
    tvStatistics->expandAll();
    tvStatistics->setUpdatesEnabled(true);
}

void TFormDeviceInfo::FullCollapse() {
    tvStatistics->setUpdatesEnabled(false);
    tvStatistics->collapseAll();
    tvStatistics->setUpdatesEnabled(true);
}

// The title and counters come from the current node's model roles. An invalid index gives an empty
// title and an empty counter list.
void TFormDeviceInfo::ShowSelectedCounters() {
    const QModelIndex index = tvStatistics->currentIndex();
    chStatistics->chart()->setTitle(index.data(TStatisticsTreeModel::PathRole).toString());
    chStatistics->SetCounters(index.data(TStatisticsTreeModel::CountersRole).value<QList<int>>());
}

// Any kind other than pkWireless gives the statistics history; Chart below follows the same rule.
const TCounterHistory& TFormDeviceInfo::History(int kind) const {
    return kind == pkWireless ? m_wirelessHistory : m_statisticsHistory;
}

TRateChart* TFormDeviceInfo::Chart(int kind) const {
    return kind == pkWireless ? chWireless : chStatistics;
}

void TFormDeviceInfo::ExportChart(int kind) {
    const TRateChart* chart = Chart(kind);
    const QString path =
        m_services.SaveFileName(this, QStringLiteral("Export Chart"),
                                QStringLiteral("CSV Files (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty())
        return;
    // Only the counters the chart shows are exported, and only from its SinceMs onward, so the
    // file matches the visible chart.
    const QByteArray csv = History(kind).Csv(chart->Counters(), chart->SinceMs()).toUtf8();
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves an existing file unchanged.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        m_services.ErrorBox(
            this, QStringLiteral("Cannot create \"%1\": %2").arg(path, file.errorString()),
            kErrorCaption);
        return;
    }
    // flush() checked on its own: commit() (Qt 6.4) ignores a failed flush.
    if (file.write(csv) != csv.size() || !file.flush() || !file.commit())
        m_services.ErrorBox(this,
                            QStringLiteral("Cannot write \"%1\": %2").arg(path, file.errorString()),
                            kErrorCaption);
}

// ---- events

bool TFormDeviceInfo::event(QEvent* event) {
    // The failure events are recognised by their type number; every other event goes to QWidget.
    const int type = static_cast<int>(event->type());
    if (type != WM_MONITOR_POLL_FAILED && type != WM_MONITOR_SHOW_FAILED)
        return QWidget::event(event);
    const TMonitorPollMessage& message = type == WM_MONITOR_POLL_FAILED
                                             ? static_cast<TPollFailedEvent*>(event)->Data
                                             : static_cast<TShowFailedEvent*>(event)->Data;
    // Only the poll that failed stops: not one started since, nor one already stopped.
    if (Polling(message.WParam) && m_polls[message.WParam].Generation == message.Generation)
        StopPoll(message.WParam);
    // A failure event is consumed even when it is stale.
    return true;
}

// A close during a read is refused with a warning, because the read's completion callback still
// uses this window; the operator has to close again later. Otherwise both polls are stopped before
// the close is accepted.
void TFormDeviceInfo::closeEvent(QCloseEvent* event) {
    if (FRequesting) {
        m_services.MessageBox(this, QStringLiteral("Waiting SNMP Replies ..."),
                              QStringLiteral("Warning"), QMessageBox::Ok, QMessageBox::Warning);
        event->ignore();
        return;
    }
    StopPolls();
    event->accept();
}

bool TFormDeviceInfo::eventFilter(QObject* watched, QEvent* event) {
    // No tab change while a read of the window is outstanding.
    if (FRequesting && (watched == pgcDeviceInfo->tabBar() || watched == pgcDeviceInfo)) {
        // On the tab bar, any click, wheel turn or key is swallowed. On the tab widget itself,
        // only the Ctrl+Tab, Ctrl+Backtab and Ctrl+PageUp or PageDown switching keys are
        // swallowed, and other input passes on.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
            if (watched == pgcDeviceInfo->tabBar())
                return true;
            break;
        case QEvent::KeyPress: {
            if (watched == pgcDeviceInfo->tabBar())
                return true;
            const auto* key = static_cast<QKeyEvent*>(event);
            if ((key->modifiers() & Qt::ControlModifier) &&
                (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab ||
                 key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
