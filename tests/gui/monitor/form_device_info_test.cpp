// The device monitor against the device simulator over loopback: tabs and captions per
// product type, the summary grid, the station list, the wireless state, the two polls and
// their failure messages, the refresh interval box and the refusals while a read is out.

#include "core/common/posted_events.h"
#include "core/monitor/station_list_model.h"
#include "core/monitor/statistics_tree.h"
#include "core/net/udp_socket.h"
#include "core/snmp/mib_thread.h"
#include "core/snmp/snmp_error.h"
#include "gui/monitor/rate_chart.h"
#include "monitor_test_support.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>

using namespace MonitorTest;

namespace {

using TPollFailed = TPostedEvent<WM_MONITOR_POLL_FAILED, TMonitorPollMessage>;
using TShowFailed = TPostedEvent<WM_MONITOR_SHOW_FAILED, TMonitorPollMessage>;

// Prefix of the simulated station table; the tests append a column and a row index, so "2.7" is
// column 2 of row 7.
const QString kStationTable = QStringLiteral("1.3.6.1.4.1.6923.1.2.4.1.");

// Texts of the visible tabs in tab order; hidden tabs still count in count() and are skipped here.
QStringList VisibleTabs(const TFormDeviceInfo& monitor) {
    QStringList tabs;
    for (int i = 0; i < monitor.pgcDeviceInfo->count(); ++i)
        if (monitor.pgcDeviceInfo->isTabVisible(i))
            tabs << monitor.pgcDeviceInfo->tabText(i);
    return tabs;
}

QStringList ColumnCaptions(const QAbstractItemModel& model) {
    QStringList captions;
    for (int c = 0; c < model.columnCount(); ++c)
        captions << model.headerData(c, Qt::Horizontal).toString();
    return captions;
}

QString Cell(const QTableWidget& grid, int row, int column) {
    const QTableWidgetItem* item = grid.item(row, column);
    return item ? item->text() : QStringLiteral("<none>");
}

// Named fixture for this file; all of its setup comes from MonitorFixture.
class DeviceMonitor : public MonitorFixture {};

} // namespace

// Feature bit 0x80 decides the station columns: 0x1B0 and 0x1A0 carry it and 0x30 does not, so the
// second access point lists only Mac Address.
TEST_F(DeviceMonitor, TabsCaptionsAndColumnsFollowTheProductType) {
    // Access points with and without station roles, a WEB, a Bridge, an LX4810, a router.
    StartFleet({"--fleet", "1:1,1:1:0x30,3:1,5:1,6:1,2:1"});
    struct Case {
        int device;
        int32_t features;
        QString caption;
        QStringList tabs;
        QStringList columns;
    };
    const QString a = QStringLiteral("127.0.1.%1");
    const Case cases[] = {
        {0,
         0x1B0,
         "LX310/320 ( 127.0.1.1 )",
         {"Summary", "Statistics", "Stations"},
         {"Mac Address", "Type", "TTL (s)"}},
        {1,
         0x30,
         "LX310/320 ( 127.0.1.2 )",
         {"Summary", "Statistics", "Stations"},
         {"Mac Address"}},
        {2,
         0x1A0,
         "WEB ( 127.0.1.3 )",
         {"Summary", "Wireless State", "Statistics", "Clients"},
         {"Mac Address", "Type", "TTL"}},
        {3,
         0x1A0,
         "Bridge ( 127.0.1.4 )",
         {"Summary", "Statistics"},
         {"Mac Address", "Type", "TTL"}},
        {4,
         0x1B0,
         "LX4810 ( 127.0.1.5 )",
         {"Summary", "Statistics", "Stations"},
         {"Mac Address", "Type", "TTL (s)"}},
    };
    // The captions below name 127.0.1.x; this checks that the fleet's first device has the first
    // of those addresses.
    ASSERT_EQ(m_sim.Devices()[0].Address, a.arg(1));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        TFormDeviceInfo& monitor = OpenLoaded(Device(c.device, c.features));
        EXPECT_EQ(monitor.windowTitle(), c.caption);
        EXPECT_EQ(VisibleTabs(monitor), c.tabs);
        EXPECT_EQ(monitor.pgcDeviceInfo->tabPosition(), QTabWidget::South);
        // Every monitor opens on the summary tab, whatever tabs its type shows.
        EXPECT_EQ(monitor.pgcDeviceInfo->currentWidget(), monitor.tbsAPInfo);
        EXPECT_EQ(ColumnCaptions(monitor.StationList()), c.columns);
        EXPECT_EQ(monitor.minimumSize(), QSize(350, 240));
        // A new monitor polls every 1000 ms until its interval is changed.
        EXPECT_EQ(monitor.PollInterval(), 1000);
        EXPECT_EQ(monitor.PollTimeout(), kTimeout);
        // The monitor's own time-out is handed to its request manager.
        EXPECT_EQ(monitor.Manager->RequestTimeout, kTimeout);
        // Start buttons enabled, Stop buttons not, hints as the frame's status bar shows them.
        EXPECT_TRUE(monitor.tbtnStartStatistics->isEnabled());
        EXPECT_FALSE(monitor.tbtnStopStatistics->isEnabled());
        EXPECT_FALSE(monitor.tbtnStopWirelessState->isEnabled());
        // The wireless-state tab's stop button carries the same hint text as the statistics one.
        EXPECT_EQ(monitor.tbtnStartStatistics->statusTip(), QStringLiteral("Start Get Statistics"));
        EXPECT_EQ(monitor.tbtnStopWirelessState->toolTip(), QStringLiteral("Stop Get Statistics"));
        EXPECT_EQ(monitor.tbtnFrequency_Statistics->toolTip(),
                  QStringLiteral("Frequency Interval"));
        EXPECT_EQ(monitor.tbtnFullExpand->toolTip(), QStringLiteral("Full Expand"));
        EXPECT_EQ(monitor.tbtnSummaryRefresh->toolTip(), QStringLiteral("Refresh"));
        // The widgets can also be found under their object names.
        EXPECT_EQ(monitor.findChild<QTreeView*>(QStringLiteral("tvStatistics")),
                  monitor.tvStatistics);
        EXPECT_EQ(monitor.findChild<QLineEdit*>(QStringLiteral("edtCurBSSID")),
                  monitor.edtCurBSSID);
    }
    // A router gets no monitor.
    try {
        // Device 5 is the router; building its monitor must throw EError, so reaching the next
        // line is a failure.
        TFormDeviceInfo monitor(Device(5, 0), kTimeout, m_services);
        ADD_FAILURE() << "a monitor for a router";
    } catch (const EError& error) {
        EXPECT_EQ(error.Message(), QStringLiteral("UnSupport Device!"));
    }
    // The refusal reaches the caller as an exception, not as a box.
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}

TEST_F(DeviceMonitor, TheSummaryGridShowsNamesAndValues) {
    StartFleet({"--fleet", "1:1,5:1"});
    const TestSupport::DevsimDevice& ap = m_sim.Devices()[0];
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    const QTableWidget& grid = *monitor.sgSummary;
    EXPECT_EQ(grid.horizontalHeaderItem(0)->text(), QStringLiteral(" Variable"));
    EXPECT_EQ(grid.horizontalHeaderItem(1)->text(), QStringLiteral(" Value"));
    EXPECT_EQ(grid.columnWidth(0), 100);
    EXPECT_EQ(grid.columnWidth(1), 200);
    ASSERT_EQ(grid.rowCount(), 6);
    const QStringList names = {" Name",    " S/W Version", " H/W Version",
                               " Channel", " SSID",        " BSSID"};
    for (int row = 0; row < names.size(); ++row)
        EXPECT_EQ(Cell(grid, row, 0), names[row]);
    // Values carry the same leading space as the names; row 3, the channel, is not checked.
    EXPECT_EQ(Cell(grid, 0, 1), QLatin1Char(' ') + ap.Name);
    EXPECT_EQ(Cell(grid, 1, 1), QStringLiteral(" 2.4.1"));
    EXPECT_EQ(Cell(grid, 2, 1), QStringLiteral(" B1"));
    EXPECT_EQ(Cell(grid, 4, 1), QStringLiteral(" vantorel"));
    EXPECT_EQ(Cell(grid, 5, 1), QLatin1Char(' ') + ap.Mac);

    // The Bridge shows its own table, the model name first.
    TFormDeviceInfo& bridge = OpenLoaded(Device(1, 0x1A0));
    ASSERT_EQ(bridge.sgSummary->rowCount(), 6);
    EXPECT_EQ(Cell(*bridge.sgSummary, 0, 0), QStringLiteral(" Device Name"));
    EXPECT_EQ(Cell(*bridge.sgSummary, 5, 0), QStringLiteral(" Current BSSID"));

    // A read that fails: the error box with the request manager's text, the grid as it was,
    // the refresh button usable again.
    ASSERT_EQ(m_sim.Command(QStringLiteral("silent ") + ap.Address), QStringLiteral("ok"));
    // The name is changed in the simulator while the device is silent. The failed refresh must not
    // show it, and the refresh after the device answers again must.
    Set(ap.Address, QStringLiteral("1.3.6.1.4.1.6923.1.1.6.0"), "s", "renamed");
    monitor.tbtnSummaryRefresh->click();
    // Requesting() turns false when the read is over, whether it was answered or timed out.
    ASSERT_TRUE(WaitFor([&] { return !monitor.Requesting(); }));
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, QStringLiteral("Time Out! No Response from Agent..."));
    EXPECT_EQ(m_services.Boxes[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Cell(grid, 0, 1), QLatin1Char(' ') + ap.Name);
    EXPECT_TRUE(monitor.tbtnSummaryRefresh->isEnabled());
    ASSERT_EQ(m_sim.Command(QStringLiteral("normal ") + ap.Address), QStringLiteral("ok"));
    monitor.tbtnSummaryRefresh->click();
    ASSERT_TRUE(WaitFor([&] { return !monitor.Requesting(); }));
    EXPECT_EQ(Cell(grid, 0, 1), QStringLiteral(" renamed"));
    // Still only the box from the failed read; the successful refresh adds none.
    EXPECT_EQ(m_services.Boxes.size(), 1u);
}

TEST_F(DeviceMonitor, StationsShowRolesImagesAndTheirCountAndSortByAHeaderClick) {
    StartFleet({"--fleet", "1:1,1:1:0x30,3:1,5:1"});
    const QString ap = m_sim.Devices()[0].Address;
    // A fourth station, after a gap in the row index.
    Set(ap, kStationTable + "2.7", "x", "0a:0b:0c:0d:0e:0f");
    Set(ap, kStationTable + "3.7", "i", "4");
    Set(ap, kStationTable + "4.7", "i", "99");
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    const TStationListModel& stations = monitor.StationList();
    // The three stations the simulator starts with, plus the one written above.
    ASSERT_EQ(stations.Count(), 4);
    const QStringList roles = {"STA", "WEB", "Client", "AP"};
    // Each of the four roles gets its own image, from 9 for the first row's STA up to 12 for AP.
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(TStationListModel::ColumnText(stations.Row(r), 1), roles[r]);
        EXPECT_EQ(stations.Row(r).ImageIndex, 9 + r);
        // The view shows the image of the row on its first column.
        const QModelIndex shown = monitor.lvStations->model()->index(r, 0);
        EXPECT_EQ(shown.data(TStationListModel::ImageRole).toInt(), 9 + r);
        // The decoration role carries an actual icon as well as the image index.
        EXPECT_FALSE(shown.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
    EXPECT_EQ(stations.Row(3).Caption, QStringLiteral("0a:0b:0c:0d:0e:0f"));
    EXPECT_EQ(TStationListModel::ColumnText(stations.Row(3), 2), QStringLiteral("99"));
    EXPECT_EQ(monitor.lbStations->text(), QStringLiteral("Number of Stations: 4"));

    // A click on the Mac Address header sorts the rows by it.
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsStations);
    QHeaderView* header = monitor.lvStations->header();
    // Clicks 5 pixels into the Mac Address section, halfway down the header.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    // The new station's Mac sorts first, and every later row follows in ascending text order.
    EXPECT_EQ(stations.Row(0).Caption, QStringLiteral("0a:0b:0c:0d:0e:0f"));
    for (int r = 1; r < stations.Count(); ++r)
        EXPECT_LE(QString::compare(stations.Row(r - 1).Caption, stations.Row(r).Caption), 0);

    // Without feature bit 7: one column, the neutral image.
    TFormDeviceInfo& plain = OpenLoaded(Device(1, 0x30));
    ASSERT_EQ(plain.StationList().Count(), 3);
    EXPECT_EQ(plain.StationList().columnCount(), 1);
    // Without the role column every row gets the same image, 13.
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(plain.StationList().Row(r).ImageIndex, 13);
    EXPECT_EQ(plain.lbStations->text(), QStringLiteral("Number of Stations: 3"));

    // A WEB device counts clients; a Bridge reads them but keeps its label.
    TFormDeviceInfo& web = OpenLoaded(Device(2, 0x1A0));
    EXPECT_EQ(web.lbStations->text(), QStringLiteral("Number of Clients: 1"));
    TFormDeviceInfo& bridge = OpenLoaded(Device(3, 0x1A0));
    EXPECT_EQ(bridge.StationList().Count(), 1);
    // The Bridge label ends with no count, although one station was read.
    EXPECT_EQ(bridge.lbStations->text(), QStringLiteral("Number of Stations: "));
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}

TEST_F(DeviceMonitor, WirelessStateShowsWhatTheDeviceReports) {
    StartFleet({"--fleet", "3:1"});
    const QString web = m_sim.Devices()[0].Address;
    // Prefix of the simulated wireless-state values: 9.0 is the port state, 5.0 the channel, 4.0
    // the quality, 6.0 the BSSID and 7.0 the SSID, as the Sets below use them.
    const QString tree = QStringLiteral("1.3.6.1.4.1.6923.3.4.1.10.");
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1A0));
    // A fast poll lets each case's wait see the device's new values soon.
    monitor.SetPollInterval(kFastPoll);
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsWirelessState);
    struct Case {
        QString port, channel, quality, bssid, ssid;
        QString portText, channelText, bssidText;
        int link, signal;
        QString linkText, signalText;
    };
    // Quality packs the link below bit 16 and the signal from bit 16, each out of 15. For 3 | 32
    // << 16, link 3 shows as 20% and signal 32 is capped at 15, which is 100%; a link of 7 gives
    // 47%; a quality of -1 shows both at 15. Channel 14 shows 2484 MHz and channel 1 shows 2412
    // MHz, while 0 and 15 show nothing. Port state 7 has no name and shows its number. The BSSID
    // 44:44:44:44:44:44 shows as "Not Availabile".
    const Case cases[] = {
        {"5", "14", QString::number(3 | 32 << 16), "444444444444", "far",
         QString::fromUtf8("Out of Range, searching\xE2\x80\xA6"), "14, Frequency 2484 MHz",
         "Not Availabile", 3, 15, "Link Quality : 20%", "Signal Strength : 100%"},
        {"3", "1", QString::number(7 | 15 << 16), "000aff010203", "lobby", "Associated",
         "1, Frequency 2412 MHz", "00:0a:ff:01:02:03", 7, 15, "Link Quality : 47%",
         "Signal Strength : 100%"},
        {"8", "0", "0", "444444444445", "ap-mode", "Started Host AP", "", "44:44:44:44:44:45", 0, 0,
         "Link Quality : 0%", "Signal Strength : 0%"},
        {"7", "15", "-1", "444444444444", "x", "Unknown State (7)", "", "Not Availabile", 15, 15,
         "Link Quality : 100%", "Signal Strength : 100%"},
    };
    monitor.tbtnStartWirelessState->click();
    EXPECT_FALSE(monitor.tbtnStartWirelessState->isEnabled());
    EXPECT_TRUE(monitor.tbtnStopWirelessState->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.portText.toStdString());
        Set(web, tree + "9.0", "i", c.port);
        Set(web, tree + "5.0", "i", c.channel);
        Set(web, tree + "4.0", "i", c.quality);
        Set(web, tree + "6.0", "x", c.bssid);
        Set(web, tree + "7.0", "s", c.ssid);
        // The values are written one by one and a poll may see only some of them, so the wait is
        // for all four fields to match together.
        ASSERT_TRUE(WaitFor([&] {
            return monitor.edtPortState->text() == c.portText &&
                   monitor.edtCurSSID->text() == c.ssid &&
                   monitor.lbLinkQuality->text() == c.linkText &&
                   monitor.edtCurBSSID->text() == c.bssidText;
        })) << monitor.edtPortState->text().toStdString();
        EXPECT_EQ(monitor.edtCurrentChannel->text(), c.channelText);
        EXPECT_EQ(monitor.prgLinkQuality->value(), c.link);
        EXPECT_EQ(monitor.prgSignalStrength->value(), c.signal);
        EXPECT_EQ(monitor.lbSignalStrength->text(), c.signalText);
    }
    EXPECT_TRUE(monitor.edtPortState->isReadOnly());
    EXPECT_EQ(monitor.edtPortState->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(monitor.prgLinkQuality->maximum(), 15);
    // The chart follows the link in percent.
    const TRateChart* chart = monitor.Chart(TFormDeviceInfo::pkWireless);
    // The last case's link of 15 is 100%, the value the chart's first line must end on.
    EXPECT_TRUE(WaitFor([&] {
        const QList<QPointF> link = chart->LinePoints(0);
        return !link.isEmpty() && link.last().y() == 100.0;
    }));
    EXPECT_EQ(chart->AxisTitle(1), QStringLiteral("%"));
    monitor.tbtnStopWirelessState->click();
    // Stopping clears the polling state and swaps the buttons back.
    EXPECT_FALSE(monitor.Polling(TFormDeviceInfo::pkWireless));
    EXPECT_TRUE(monitor.tbtnStartWirelessState->isEnabled());
    EXPECT_FALSE(monitor.tbtnStopWirelessState->isEnabled());
    // The stop showed the wait naming this host, and the wait is gone once the stop returns.
    EXPECT_EQ(m_services.WaitHosts, QStringList{web});
    EXPECT_FALSE(m_services.WaitVisible);
}

TEST_F(DeviceMonitor, ASilentDeviceStopsTheStartedPollAndStartIsAvailableAgain) {
    StartFleet({"--fleet", "1:1"});
    const QString ap = m_sim.Devices()[0].Address;
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    monitor.SetPollInterval(kFastPoll);
    // The simulator stops answering before the poll starts, so the poll's first request times out.
    ASSERT_EQ(m_sim.Command(QStringLiteral("silent ") + ap), QStringLiteral("ok"));
    monitor.tbtnStartStatistics->click();
    EXPECT_TRUE(monitor.Polling(TFormDeviceInfo::pkStatistics));
    EXPECT_FALSE(monitor.tbtnStartStatistics->isEnabled());
    // The failed poll stops itself and gives the buttons back without any click.
    ASSERT_TRUE(WaitFor([&] { return !monitor.Polling(TFormDeviceInfo::pkStatistics); }));
    EXPECT_TRUE(monitor.tbtnStartStatistics->isEnabled());
    EXPECT_FALSE(monitor.tbtnStopStatistics->isEnabled());
    // No box: the stop is the only sign.
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
    // Stopping the failed poll still showed the wait naming this host.
    EXPECT_EQ(m_services.WaitHosts, QStringList{ap});

    // Answering again, a new start polls and fills the tree.
    ASSERT_EQ(m_sim.Command(QStringLiteral("normal ") + ap), QStringLiteral("ok"));
    monitor.tbtnStartStatistics->click();
    // The first leaf shows its label and, once polled, a value after the colon.
    const QModelIndex leaf = monitor.StatisticsTree().LeafIndex(0);
    ASSERT_TRUE(WaitFor([&] {
        return leaf.data().toString().startsWith(QStringLiteral("Total bytes of Tx Frames : "));
    }));
    // The restarted poll keeps running once answers come.
    EXPECT_TRUE(monitor.Polling(TFormDeviceInfo::pkStatistics));
}

TEST_F(DeviceMonitor, AStaleFailureMessageDoesNotStopANewPoll) {
    StartFleet({"--fleet", "3:1"});
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1A0));
    monitor.SetPollInterval(kFastPoll);
    // Each StartPoll gives a new generation. A failure message names a poll kind and a generation,
    // and it stops a poll only when both match the poll now running.
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    const quint64 first = monitor.PollGeneration(TFormDeviceInfo::pkStatistics);
    monitor.StopPoll(TFormDeviceInfo::pkStatistics);
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    const quint64 second = monitor.PollGeneration(TFormDeviceInfo::pkStatistics);
    EXPECT_NE(first, second);
    monitor.StartPoll(TFormDeviceInfo::pkWireless);
    const quint64 wireless = monitor.PollGeneration(TFormDeviceInfo::pkWireless);

    // Messages of the first poll, and one naming the wrong poll: all ignored.
    QCoreApplication::postEvent(&monitor, new TPollFailed({TFormDeviceInfo::pkStatistics, first}));
    QCoreApplication::postEvent(&monitor, new TShowFailed({TFormDeviceInfo::pkStatistics, first}));
    QCoreApplication::postEvent(&monitor, new TPollFailed({TFormDeviceInfo::pkWireless, second}));
    // Kind 2 matches neither running poll.
    QCoreApplication::postEvent(&monitor, new TPollFailed({2, second}));
    // Delivers the posted messages now, so the checks below see their effect.
    QCoreApplication::sendPostedEvents(&monitor);
    EXPECT_TRUE(monitor.Polling(TFormDeviceInfo::pkStatistics));
    EXPECT_TRUE(monitor.Polling(TFormDeviceInfo::pkWireless));

    // The running polls' own messages stop them, WParam 0 and 1, both messages alike.
    QCoreApplication::postEvent(&monitor, new TShowFailed({TFormDeviceInfo::pkStatistics, second}));
    QCoreApplication::sendPostedEvents(&monitor);
    EXPECT_FALSE(monitor.Polling(TFormDeviceInfo::pkStatistics));
    EXPECT_TRUE(monitor.tbtnStartStatistics->isEnabled());
    QCoreApplication::postEvent(&monitor, new TPollFailed({TFormDeviceInfo::pkWireless, wireless}));
    QCoreApplication::sendPostedEvents(&monitor);
    EXPECT_FALSE(monitor.Polling(TFormDeviceInfo::pkWireless));
    EXPECT_TRUE(monitor.tbtnStartWirelessState->isEnabled());
}

TEST_F(DeviceMonitor, AStopThatLetsPendingMessagesRunFinishesThePollOnce) {
    StartFleet({"--fleet", "1:1"});
    const QString ap = m_sim.Devices()[0].Address;
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    monitor.SetPollInterval(kFastPoll);
    monitor.tbtnStartStatistics->click();
    // The generation of the running poll, so the failure posted next is this poll's own.
    const quint64 generation = monitor.PollGeneration(TFormDeviceInfo::pkStatistics);
    // The poll's failure is waiting when the operator presses Stop; the stop lets it run.
    QCoreApplication::postEvent(&monitor,
                                new TPollFailed({TFormDeviceInfo::pkStatistics, generation}));
    // Stop lets posted messages run while it waits, so the failure arrives in the middle of the
    // stop; the poll must still finish only once, with a single wait shown.
    monitor.tbtnStopStatistics->click();
    EXPECT_FALSE(monitor.Polling(TFormDeviceInfo::pkStatistics));
    EXPECT_EQ(m_services.WaitShows, 1);
    EXPECT_EQ(m_services.WaitHosts, QStringList{ap});
    EXPECT_FALSE(m_services.WaitVisible);
    EXPECT_TRUE(monitor.tbtnStartStatistics->isEnabled());
    EXPECT_FALSE(monitor.tbtnStopStatistics->isEnabled());
    // A close while polls run stops them the same way, once each.
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    QCoreApplication::postEvent(
        &monitor, new TPollFailed({TFormDeviceInfo::pkStatistics,
                                   monitor.PollGeneration(TFormDeviceInfo::pkStatistics)}));
    // close() stops the running poll with the same single wait, the second one shown in this test,
    // and then accepts.
    EXPECT_TRUE(monitor.close());
    EXPECT_EQ(m_services.WaitShows, 2);
    EXPECT_FALSE(monitor.Polling(TFormDeviceInfo::pkStatistics));

    // A window that goes while its stop waits (what ran meanwhile deleted it): its own
    // destructor finishes the poll, and the stop returns without touching it.
    auto* doomed = new TFormDeviceInfo(Device(0, 0x1B0), kTimeout, m_services);
    ASSERT_TRUE(WaitFor([&] { return !doomed->Requesting(); }));
    doomed->SetPollInterval(kFastPoll);
    doomed->StartPoll(TFormDeviceInfo::pkStatistics);
    const QPointer<TFormDeviceInfo> watch(doomed);
    // The deletion is queued, so it runs only when the stop below lets events run.
    QMetaObject::invokeMethod(
        doomed, [doomed] { delete doomed; }, Qt::QueuedConnection);
    doomed->StopPoll(TFormDeviceInfo::pkStatistics);
    // The queued deletion ran inside StopPoll, and the destructor's finish left no wait showing.
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(m_services.WaitVisible);
}

TEST_F(DeviceMonitor, AWindowDeletedWhileStopPollsOrTheIntervalBoxWaitsIsNotTouchedAgain) {
    StartFleet({"--fleet", "3:1"});
    // Opens a monitor that owns itself and has both polls running, ready for a deletion in the
    // middle of a stop.
    auto open = [&] {
        auto* monitor = new TFormDeviceInfo(Device(0, 0x1A0), kTimeout, m_services);
        EXPECT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
        monitor->SetPollInterval(kFastPoll);
        monitor->StartPoll(TFormDeviceInfo::pkStatistics);
        monitor->StartPoll(TFormDeviceInfo::pkWireless);
        return monitor;
    };
    auto deleteLater = [](TFormDeviceInfo* monitor) {
        QMetaObject::invokeMethod(
            monitor, [monitor] { delete monitor; }, Qt::QueuedConnection);
    };

    // StopPolls: the statistics poll's stop lets the deletion run; the wireless-state poll
    // is then the destructor's to finish, the stop touches nothing more.
    TFormDeviceInfo* doomed = open();
    QPointer<TFormDeviceInfo> watch(doomed);
    deleteLater(doomed);
    // StopPolls shows one more wait in all: the statistics stop shows it, and the destructor then
    // finishes the wireless-state poll without one.
    const int shows = m_services.WaitShows;
    doomed->StopPolls();
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(m_services.WaitShows, shows + 1);
    EXPECT_FALSE(m_services.WaitVisible);

    // The interval box: the window goes while the box is open.
    doomed = open();
    watch = doomed;
    m_services.InputAnswers = {QStringLiteral("5")};
    // The box answers 5 seconds, but the window is deleted while the box is open, so the answer
    // must not reach it.
    m_services.WhileInputOpen = [doomed] { delete doomed; };
    doomed->AskPollInterval(TFormDeviceInfo::pkStatistics);
    EXPECT_TRUE(watch.isNull());

    // ... or while the box's restart of its poll stops it.
    doomed = open();
    watch = doomed;
    m_services.InputAnswers = {QStringLiteral("5")};
    // Here the deletion is queued; it runs when the box's restart of the statistics poll stops
    // that poll and lets events run.
    deleteLater(doomed);
    doomed->AskPollInterval(TFormDeviceInfo::pkStatistics);
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(m_services.WaitVisible);
    // No poll of a deleted window runs on: the simulator sees no more requests for long.
    VantorelTest::Spin(3 * kFastPoll);
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}

TEST_F(DeviceMonitor, ARestartedStatisticsPollStartsANewSegment) {
    StartFleet({"--fleet", "1:1"});
    const QString ap = m_sim.Devices()[0].Address;
    // The counters start idle, so every rate the test sees is zero.
    ASSERT_EQ(m_sim.Command(QStringLiteral("traffic %1 0").arg(ap)), QStringLiteral("ok"));
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    monitor.SetPollInterval(kFastPoll);
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsStatistics);
    monitor.tvStatistics->setCurrentIndex(monitor.StatisticsTree().LeafIndex(0));
    const TRateChart* chart = monitor.Chart(TFormDeviceInfo::pkStatistics);
    const TCounterHistory& history = monitor.History(TFormDeviceInfo::pkStatistics);
    monitor.tbtnStartStatistics->click();
    ASSERT_TRUE(WaitFor([&] { return chart->LinePoints(0).size() >= 2; }));

    // Stopped while the device carries a burst; polled again once it is quiet.
    monitor.tbtnStopStatistics->click();
    // Samples taken up to the stop; the next one, at index before, is the first of the restarted
    // poll.
    const int before = history.SampleCount();
    const qint64 stoppedAt = history.Latest(0).Time;
    // A burst of traffic while stopped, then quiet again before the restart.
    ASSERT_EQ(m_sim.Command(QStringLiteral("traffic %1 1000000").arg(ap)), QStringLiteral("ok"));
    VantorelTest::Spin(500);
    ASSERT_EQ(m_sim.Command(QStringLiteral("traffic %1 0").arg(ap)), QStringLiteral("ok"));
    monitor.tbtnStartStatistics->click();
    // At least three new samples: the segment's first one and two rates after it.
    ASSERT_TRUE(WaitFor([&] { return history.SampleCount() >= before + 3; }));
    monitor.tbtnStopStatistics->click();

    // The first sample after the restart begins a segment, with no rate; the rates after it
    // come from samples taken after it, so the burst while stopped shows nowhere.
    const TCounterPoint resumed = history.Point(0, before);
    EXPECT_TRUE(resumed.SegmentStart);
    EXPECT_FALSE(resumed.Rate.has_value());
    // At least the pause apart (less the answers' jitter: a segment's times follow the
    // device's up-time from the host time of its first answer).
    EXPECT_GE(resumed.Time - stoppedAt, 300);
    for (int s = before + 1; s < history.SampleCount(); ++s) {
        ASSERT_TRUE(history.Point(0, s).Rate.has_value()) << s;
        // Zero, because the burst ended before the restart and no rate spans the stopped time.
        EXPECT_EQ(*history.Point(0, s).Rate, 0.0) << s;
    }
    // The chart: two pieces with the stopped time between them, no rate above zero.
    EXPECT_EQ(chart->SegmentCount(0), 2);
    for (const QPointF& point : chart->LinePoints(0))
        EXPECT_EQ(point.y(), 0.0);
}

// Runs in a child process: it takes away the process's last file handles and starts a poll.
// Returns 0 when the poll that could not open its request manager stopped as a failed poll
// does: Start available again, Stop not, no box.
int MonitorPollCannotOpenScenario(const TDeviceInfo& device, TScriptedDialogServices& services) {
    // A window of the child's own, gone before the child ends.
    auto window = std::make_unique<TFormDeviceInfo>(device, 1000, services);
    TFormDeviceInfo& monitor = *window;
    monitor.show();
    // Waits for the monitor's opening reads, so no request is out when the handles are taken away.
    if (!WaitFor([&] { return !monitor.Requesting(); }))
        return 10;
    // The box count before the poll; the failed poll must add none.
    const size_t boxes = services.Boxes.size();
    // The sanitizers' type checks meet the socket error's types before handles run out.
    (void)ESocketError(QStringLiteral("warm-up")).Number();
    (void)ESnmpError(QStringLiteral("warm-up"), 0).Message();
    rlimit saved{};
    // Each early return has its own code, 10 to 17, so the exit status tells which step failed.
    if (getrlimit(RLIMIT_NOFILE, &saved) != 0)
        return 11;
    // dup(0) returns the lowest free handle, and closing it again leaves it free. If handles 0 to
    // 9 are open, lowest is 10 and the limit below becomes 11, so 10 is the only handle left.
    const int lowest = ::dup(0);
    if (lowest < 0)
        return 12;
    ::close(lowest);
    // One handle is left for the poll thread's event dispatcher; none for its socket.
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(lowest + 1);
    if (setrlimit(RLIMIT_NOFILE, &tight) != 0)
        return 13;
    // The click starts the poll, which must then stop by itself within 5 s.
    monitor.tbtnStartStatistics->click();
    const bool started = !monitor.tbtnStartStatistics->isEnabled();
    const bool stopped = WaitFor(
        [&] {
            return !monitor.Polling(TFormDeviceInfo::pkStatistics) &&
                   monitor.tbtnStartStatistics->isEnabled();
        },
        5000);
    // The old limit is restored before any check, so what runs afterwards, including the window's
    // teardown, can open handles again.
    setrlimit(RLIMIT_NOFILE, &saved);
    if (!started)
        return 14;
    if (!stopped)
        return 15;
    // A stopped poll has no thread left for kind 0.
    if (monitor.tbtnStopStatistics->isEnabled() || monitor.PollThread(0) != nullptr)
        return 16;
    if (services.Boxes.size() != boxes || services.WaitVisible)
        return 17;
    // The window goes while the child still runs, before the exit status is returned.
    window.reset();
    return 0;
}

TEST_F(DeviceMonitor, APollWhoseManagerCannotOpenStopsAsAFailedPollDoes) {
    StartFleet({"--fleet", "1:1"});
    // In the threadsafe style the child reruns this test from the start, fixture and fleet
    // included, rather than forking a process whose threads are already running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit carries the scenario's code out of the child; only 0 passes.
    EXPECT_EXIT(std::exit(MonitorPollCannotOpenScenario(Device(0, 0x1B0), m_services)),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(DeviceMonitor, TheRefreshIntervalBoxSetsWholeSecondsAndRestartsItsOwnPoll) {
    StartFleet({"--fleet", "3:1"});
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1A0));
    struct Case {
        std::optional<QString> entry; // nullopt: Cancel
        int expected;                 // ms
    };
    // Entries are trimmed and clamped to 1..60 seconds: 0 and -3 give 1000 ms, 120 gives 60000 ms,
    // and " 7 " gives 7000 ms. Letters, a fraction, Cancel or an empty entry leave the interval as
    // it was, 7000 ms.
    const Case cases[] = {
        {"0", 1000},          {"120", 60000}, {" 7 ", 7000}, {"abc", 7000}, {"12.5", 7000},
        {std::nullopt, 7000}, {"", 7000},     {"60", 60000}, {"-3", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry.value_or("<cancel>").toStdString());
        const int before = monitor.PollInterval();
        m_services.InputAnswers = {c.entry};
        monitor.tbtnFrequency_Statistics->click();
        ASSERT_FALSE(m_services.InputQuestions.empty());
        const auto& question = m_services.InputQuestions.back();
        EXPECT_EQ(question.Caption, QStringLiteral("Display Option"));
        EXPECT_EQ(question.Prompt, QStringLiteral("Refresh Interval (1..60 sec)"));
        // The box opens with the current interval in whole seconds.
        EXPECT_EQ(question.Value, QString::number(before / 1000));
        EXPECT_EQ(monitor.PollInterval(), c.expected);
    }
    EXPECT_EQ(m_services.Terminations, 0);
    EXPECT_TRUE(m_services.Boxes.empty());

    // A running poll of the box's own tab restarts with the new interval; the other keeps its.
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    monitor.StartPoll(TFormDeviceInfo::pkWireless);
    const quint64 statistics = monitor.PollGeneration(TFormDeviceInfo::pkStatistics);
    const quint64 wireless = monitor.PollGeneration(TFormDeviceInfo::pkWireless);
    m_services.InputAnswers = {QStringLiteral("2")};
    monitor.tbtnFrequency_Statistics->click();
    ASSERT_TRUE(monitor.Polling(TFormDeviceInfo::pkStatistics));
    // The restart gives the statistics poll a new generation and a 2000 ms interval; the
    // wireless-state poll is untouched.
    EXPECT_NE(monitor.PollGeneration(TFormDeviceInfo::pkStatistics), statistics);
    EXPECT_EQ(monitor.PollThread(TFormDeviceInfo::pkStatistics)->Interval(), 2000);
    EXPECT_EQ(monitor.PollGeneration(TFormDeviceInfo::pkWireless), wireless);
    EXPECT_EQ(monitor.PollThread(TFormDeviceInfo::pkWireless)->Interval(), 1000);
    m_services.InputAnswers = {QStringLiteral("3")};
    // The wireless-state tab's own button sets only that poll's interval.
    monitor.tbtnFrequency_Wireless->click();
    EXPECT_EQ(monitor.PollThread(TFormDeviceInfo::pkWireless)->Interval(), 3000);
    EXPECT_EQ(monitor.PollThread(TFormDeviceInfo::pkStatistics)->Interval(), 2000);
    EXPECT_EQ(monitor.History(TFormDeviceInfo::pkStatistics).Capacity(), 1201);
}

TEST_F(DeviceMonitor, ReadsAreRefusedCloseAndTabChangesWhileOneIsOutstanding) {
    StartFleet({"--fleet", "1:1"});
    const QString ap = m_sim.Devices()[0].Address;
    TFormMain& frame = MakeFrame();
    // A 3000 ms time-out, longer than the 1500 ms the simulator is told to take, so the read gets
    // its answer.
    auto* monitor = new TFormDeviceInfo(Device(0, 0x1B0), 3000, m_services);
    QMdiSubWindow* sub = frame.AddChild(monitor);
    ASSERT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
    QTabBar* tabs = monitor->pgcDeviceInfo->tabBar();
    const int statistics = monitor->pgcDeviceInfo->indexOf(monitor->tbsStatistics);
    const int summary = monitor->pgcDeviceInfo->indexOf(monitor->tbsAPInfo);

    // The answer takes 1.5 s: the window goes on meanwhile, and refuses what must wait.
    ASSERT_EQ(m_sim.Command(QStringLiteral("slow %1 1500").arg(ap)), QStringLiteral("ok"));
    monitor->tbtnSummaryRefresh->click();
    ASSERT_TRUE(monitor->Requesting());
    // While the read is out, the frame's status bar names the host and the cursor is busy.
    EXPECT_EQ(frame.statusBar()->currentMessage(), QStringLiteral("Send SNMP Request to ") + ap);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    EXPECT_FALSE(monitor->tbtnSummaryRefresh->isEnabled());
    EXPECT_FALSE(monitor->tbtnStationsRefresh->isEnabled());
    // A refresh asked for in code is refused too.
    EXPECT_FALSE(monitor->RefreshStations());

    // The sub-window refuses to close and says why in one box that has only Ok.
    EXPECT_FALSE(sub->close());
    ASSERT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_EQ(m_services.Boxes[0].Text, QStringLiteral("Waiting SNMP Replies ..."));
    EXPECT_EQ(m_services.Boxes[0].Buttons, QMessageBox::Ok);
    // Neither a click nor an arrow key may leave the summary tab while the read is out.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(statistics).center());
    EXPECT_EQ(monitor->pgcDeviceInfo->currentIndex(), summary);
    QTest::keyClick(tabs, Qt::Key_Right);
    EXPECT_EQ(monitor->pgcDeviceInfo->currentIndex(), summary);
    // The window is still the frame's only child.
    EXPECT_EQ(frame.Children().size(), 1);

    ASSERT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
    // Once the answer is back, the status message clears and the cursor is restored.
    EXPECT_EQ(frame.statusBar()->currentMessage(), QString());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(monitor->tbtnSummaryRefresh->isEnabled());
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(statistics).center());
    EXPECT_EQ(monitor->pgcDeviceInfo->currentIndex(), statistics);
    QTest::keyClick(tabs, Qt::Key_Left);
    EXPECT_EQ(monitor->pgcDeviceInfo->currentIndex(), summary);
    EXPECT_EQ(m_services.Boxes.size(), 1u);
    EXPECT_TRUE(sub->close());
    // The sub-window may leave the frame's list only after close() returns, hence the wait.
    ASSERT_TRUE(WaitFor([&] { return frame.Children().isEmpty(); }));
}

TEST_F(DeviceMonitor, NewPreferencesReachTheMonitorThroughTheFrame) {
    StartFleet({"--fleet", "1:1"});
    TFormMain& frame = MakeFrame();
    auto* monitor = new TFormDeviceInfo(Device(0, 0x1B0), kTimeout, m_services);
    frame.AddChild(monitor);
    ASSERT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
    monitor->SetPollInterval(kFastPoll);
    monitor->StartPoll(TFormDeviceInfo::pkStatistics);
    TMainSettings settings = frame.CurrentSettings();
    settings.Timeout = 5000;
    settings.RefreshInterval = 9000;
    // The agent port stays the simulator's, so polls started after this still reach it.
    settings.Network.AgentPort = m_sim.Port();
    frame.ApplyPreferences(settings);
    // ApplyPreferences reaches the monitor at once, setting both its own time-out and its
    // manager's.
    EXPECT_EQ(monitor->PollTimeout(), 5000);
    EXPECT_EQ(monitor->Manager->RequestTimeout, 5000);
    // The running poll keeps its time-out; the interval stays the window's own.
    EXPECT_EQ(monitor->PollThread(TFormDeviceInfo::pkStatistics)->Timeout(), kTimeout);
    EXPECT_EQ(monitor->PollInterval(), kFastPoll);
    monitor->StopPoll(TFormDeviceInfo::pkStatistics);
    monitor->StartPoll(TFormDeviceInfo::pkStatistics);
    EXPECT_EQ(monitor->PollThread(TFormDeviceInfo::pkStatistics)->Timeout(), 5000);

    // During a read the manager takes the new time-out once the read is back.
    ASSERT_EQ(m_sim.Command(QStringLiteral("slow %1 300").arg(m_sim.Devices()[0].Address)),
              QStringLiteral("ok"));
    // A read that the simulator answers after 300 ms is out while the time-out changes again.
    monitor->RefreshSummary();
    settings.Timeout = 7000;
    frame.ApplyPreferences(settings);
    // The monitor takes 7000 at once; its manager takes it only after the read.
    EXPECT_EQ(monitor->PollTimeout(), 7000);
    ASSERT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
    EXPECT_EQ(monitor->Manager->RequestTimeout, 7000);
}

TEST_F(DeviceMonitor, TheStatisticsChartTakesTheLargerShareAndTheRoomAWindowGains) {
    StartFleet({"--fleet", "1:1"});
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    // At its size hint the chart is more than half again as wide as the tree, and both have
    // minimum widths.
    monitor.resize(monitor.sizeHint());
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsStatistics);
    QCoreApplication::processEvents();
    const int tree = monitor.tvStatistics->width();
    const int chart = monitor.chStatistics->width();
    EXPECT_GT(chart, 3 * tree / 2) << tree << " " << chart;
    EXPECT_GE(chart, 400);
    EXPECT_GE(tree, 120);
    // Maximised (or just larger): every pixel gained goes to the chart.
    const QSize larger(1400, 900);
    monitor.resize(larger);
    QCoreApplication::processEvents();
    EXPECT_EQ(monitor.tvStatistics->width(), tree);
    // The tree keeps its width and the chart grows by exactly the width gained.
    EXPECT_EQ(monitor.chStatistics->width(), chart + larger.width() - monitor.sizeHint().width());
    // The lines say which counter they are.
    EXPECT_EQ(monitor.chStatistics->Counters(), (QList<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(monitor.chStatistics->LegendName(1), QStringLiteral("Tx unicast frames"));
    EXPECT_EQ(monitor.chStatistics->LegendName(4), QStringLiteral("Tx error frames"));
    monitor.resize(monitor.sizeHint());
    QCoreApplication::processEvents();
    const QLabel* legend = monitor.chStatistics->Legend();
    EXPECT_TRUE(legend->isVisible());
    // At the hint size the legend is tall enough for its whole text at its width.
    EXPECT_GE(legend->height(), legend->heightForWidth(legend->width())) << "nothing cut off";
    EXPECT_TRUE(monitor.chStatistics->LegendText().contains(QStringLiteral("Tx discarded frames")));
}

TEST_F(DeviceMonitor, TreeImagesAndFullExpandAndCollapse) {
    StartFleet({"--fleet", "1:1"});
    TFormDeviceInfo& monitor = OpenLoaded(Device(0, 0x1B0));
    const QTreeView& tree = *monitor.tvStatistics;
    const TStatisticsTreeModel& model = monitor.StatisticsTree();
    const QModelIndex ethernet = model.index(0, 0);
    const QModelIndex reception = model.index(1, 0, ethernet);
    // Images by state: 5 for a leaf, 6 for an expanded branch and 7 for a collapsed one.
    EXPECT_EQ(StatisticsImage(tree, model.LeafIndex(3)), 5);
    EXPECT_EQ(StatisticsImage(tree, ethernet), 6);
    monitor.tbtnFullCollapse->click();
    EXPECT_FALSE(tree.isExpanded(ethernet));
    EXPECT_EQ(StatisticsImage(tree, ethernet), 7);
    EXPECT_EQ(StatisticsImage(tree, reception), 7);
    // Updates are on again after the full collapse.
    EXPECT_TRUE(tree.updatesEnabled());
    monitor.tbtnFullExpand->click();
    EXPECT_TRUE(tree.isExpanded(reception));
    EXPECT_EQ(StatisticsImage(tree, reception), 6);
    // Before any poll, a leaf shows only its label.
    EXPECT_EQ(model.LeafIndex(0).data().toString(), QStringLiteral("Total bytes of Tx Frames :"));
    // A leaf cut short in a narrow tree keeps its value in sight; its whole text is its tip.
    EXPECT_EQ(tree.textElideMode(), Qt::ElideMiddle);
    EXPECT_EQ(model.LeafIndex(0).data(Qt::ToolTipRole), model.LeafIndex(0).data());
}
