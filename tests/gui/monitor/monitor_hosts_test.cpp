// The monitor from the hosts view (one per address, the open one brought forward, Upgrade
// Firmware stopping its polls) and against Net-SNMP's snmpd set up as an access point.

#include "core/monitor/station_list_model.h"
#include "core/monitor/statistics_tree.h"
#include "core/snmp/mib_tables.h"
#include "gui/hosts/device_list_view.h"
#include "gui/hosts/form_list.h"
#include "gui/monitor/monitor_registration.h"
#include "gui/monitor/rate_chart.h"
#include "monitor_test_support.h"
#include "support/snmpd_fixture.h"

#include <QAbstractItemView>
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

using namespace MonitorTest;

namespace {

class MonitorFromHostsView : public MonitorFixture {
protected:
    // Clears the hosts-view factory that OpenHostsView installs before the base teardown runs, so
    // the next test does not build a TFormList through a factory left over from this one.
    void TearDown() override {
        TFormMain::SetHostsViewFactory({});
        MonitorFixture::TearDown();
    }

    // Installs a factory that builds a TFormList from the frame's timeout, discovery timeout,
    // refresh interval and services, then triggers the frame's device-list action so the frame
    // creates the view, and returns that view as found through HostsView().
    TFormList& OpenHostsView(TFormMain& frame) {
        TFormMain::SetHostsViewFactory([](TFormMain& main) -> QWidget* {
            return new TFormList(main.Timeout(), main.DiscoveryTimeout(), main.RefreshInterval(),
                                 nullptr, main.Services());
        });
        frame.acDeviceList->trigger();
        auto* view = qobject_cast<TFormList*>(frame.HostsView());
        EXPECT_NE(view, nullptr);
        return *view;
    }

    // Keeps only the frame's children that are monitors, in the order Children() yields them; the
    // tests index the result, so they depend on that order matching the order the monitors were
    // opened.
    static QList<TFormDeviceInfo*> Monitors(const TFormMain& frame) {
        QList<TFormDeviceInfo*> monitors;
        for (QWidget* child : frame.Children())
            if (auto* monitor = qobject_cast<TFormDeviceInfo*>(child))
                monitors << monitor;
        return monitors;
    }
    // Each MDI child sits inside a QMdiSubWindow parent, which is what activation and minimising
    // act on; the result is null for a widget not hosted in one.
    static QMdiSubWindow* SubOf(QWidget* child) {
        return qobject_cast<QMdiSubWindow*>(child->parentWidget());
    }
};

// Adds nothing to MonitorFixture; it only gives the snmpd-backed tests their own suite name.
class MonitorAgainstSnmpd : public MonitorFixture {};

} // namespace

TEST_F(MonitorFromHostsView, OneMonitorPerHostAndTheOpenOneComesForward) {
    StartFleet({"--fleet", "1:1,3:1"});
    RegisterDeviceMonitor();
    TFormMain& frame = MakeFrame();
    TFormList& view = OpenHostsView(frame);
    THostRow* ap = view.AddHost(m_sim.Devices()[0].Address);
    THostRow* web = view.AddHost(m_sim.Devices()[1].Address);
    THostRow* silent = view.AddHost(QStringLiteral("127.0.9.9")); // nobody answers there
    // The Monitor command reads each row's product type and status, so both answering devices must
    // be identified and online before any row is selected.
    ASSERT_TRUE(WaitFor([&] {
        return ap->Device.ProductType == ptLX310 && web->Device.ProductType == ptWEB &&
               ap->Device.Status == hsOnline && web->Device.Status == hsOnline;
    }));

    // Monitor on all three: the answering two get one each; the silent row none.
    view.SelectRows({ap, web, silent});
    ASSERT_TRUE(view.acHostMointor->isEnabled());
    view.acHostMointor->trigger();
    QList<TFormDeviceInfo*> monitors = Monitors(frame);
    ASSERT_EQ(monitors.size(), 2);
    EXPECT_EQ(monitors[0]->HostInfo.Address, ap->Device.Address);
    EXPECT_EQ(monitors[1]->HostInfo.Address, web->Device.Address);
    // The title is built from the product name and the address in parentheses, with a space inside
    // each parenthesis.
    EXPECT_EQ(monitors[1]->windowTitle(), QStringLiteral("WEB ( %1 )").arg(web->Device.Address));
    EXPECT_EQ(monitors[1]->HostInfo.Features, web->Device.Features);
    // The monitor polls with the frame's timeout rather than a value of its own.
    EXPECT_EQ(monitors[0]->PollTimeout(), frame.Timeout());
    // The label is checked only once each monitor's initial requests have finished.
    for (TFormDeviceInfo* monitor : monitors)
        ASSERT_TRUE(WaitFor([&] { return !monitor->Requesting(); }));
    // For the WEB device the count is worded as clients; the access point in the snmpd test shows
    // stations.
    EXPECT_EQ(monitors[1]->lbStations->text(), QStringLiteral("Number of Clients: 1"));

    // Again, with the AP's monitor minimised: no second window; it comes back to the front.
    // (Minimised, its chart is hidden and draws nothing.)
    monitors[0]->pgcDeviceInfo->setCurrentWidget(monitors[0]->tbsStatistics);
    // The statistics chart is visible only while its tab is current, which is why the tab is
    // selected first.
    EXPECT_TRUE(monitors[0]->Chart(TFormDeviceInfo::pkStatistics)->isVisible());
    SubOf(monitors[0])->showMinimized();
    EXPECT_FALSE(monitors[0]->Chart(TFormDeviceInfo::pkStatistics)->isVisible());
    // The hosts view is made active again so the next check can show that the command, not the
    // earlier state, brought the AP monitor forward.
    frame.MdiArea()->setActiveSubWindow(SubOf(&view));
    view.SelectRows({ap});
    view.acHostMointor->trigger();
    EXPECT_EQ(Monitors(frame).size(), 2);
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), SubOf(monitors[0]));
    EXPECT_FALSE(SubOf(monitors[0])->isMinimized());
    EXPECT_TRUE(monitors[0]->Chart(TFormDeviceInfo::pkStatistics)->isVisible());

    // A double click on a row does the same.
    frame.MdiArea()->setActiveSubWindow(SubOf(&view));
    // The host's row in the hosts model is used as the row of the list's own model, column 0, so
    // the two must keep the same row order.
    QAbstractItemView* list = view.DeviceList()->CurrentView();
    const QModelIndex webIndex = list->model()->index(view.Hosts().Model().IndexOf(web), 0);
    const QPoint at = list->visualRect(webIndex).center();
    // Straight to the list (over the frame's other windows, a click would land on those).
    for (const QEvent::Type type :
         {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonPress,
          QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
        // Press, release, press, double click, release is the sequence a real double click
        // delivers; the releases carry NoButton because no button is still held afterwards.
        QMouseEvent event(type, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, {});
        QCoreApplication::sendEvent(list->viewport(), &event);
    }
    EXPECT_EQ(Monitors(frame).size(), 2);
    // The count stays at two and the WEB host's existing monitor becomes the active sub-window.
    EXPECT_EQ(frame.MdiArea()->activeSubWindow(), SubOf(monitors[1]));

    // Upgrade Firmware stops the polls of the selected hosts' monitors, and only theirs.
    for (TFormDeviceInfo* monitor : monitors) {
        // Both monitors poll fast so that polling is genuinely running when the upgrade starts;
        // the WEB monitor also polls wireless, so both of its poll kinds can be checked.
        monitor->SetPollInterval(kFastPoll);
        monitor->StartPoll(TFormDeviceInfo::pkStatistics);
    }
    monitors[1]->StartPoll(TFormDeviceInfo::pkWireless);
    view.SelectRows({web});
    ASSERT_TRUE(view.acUpgradeFirmware->isEnabled());
    view.acUpgradeFirmware->trigger();
    EXPECT_FALSE(monitors[1]->Polling(TFormDeviceInfo::pkStatistics));
    EXPECT_FALSE(monitors[1]->Polling(TFormDeviceInfo::pkWireless));
    EXPECT_TRUE(monitors[0]->Polling(TFormDeviceInfo::pkStatistics));
    // Once its polls are stopped, the monitor's start button is enabled again.
    EXPECT_TRUE(monitors[1]->tbtnStartStatistics->isEnabled());
    // The model is read beside the window thread; the view refuses to close until then.
    ASSERT_TRUE(WaitFor([&] { return !view.CommandBusy(); }));
    // Any message boxes raised during the run make the test fail, and their text is printed.
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();

    // The frame closes every child: the monitors stop their polls on the way.
    EXPECT_TRUE(frame.close());
    // A monitor may close at once or only after its polls wind down, so the check allows up to
    // 3000 ms for them to go.
    EXPECT_TRUE(Monitors(frame).isEmpty() ||
                WaitFor([&] { return Monitors(frame).isEmpty(); }, 3000));
}

TEST_F(MonitorFromHostsView, WithoutARegisteredMonitorTheCommandOpensNothing) {
    StartFleet({"--fleet", "1:1"});
    TFormMain& frame = MakeFrame();
    TFormList& view = OpenHostsView(frame);
    THostRow* ap = view.AddHost(m_sim.Devices()[0].Address);
    ASSERT_TRUE(WaitFor([&] { return ap->Device.ProductType == ptLX310; }));
    view.SelectRows({ap});
    view.acHostMointor->trigger();
    // No monitor has been registered yet, so the command opens no window.
    EXPECT_TRUE(Monitors(frame).isEmpty());
    // A view outside a frame has nowhere to put one.
    RegisterDeviceMonitor();
    // The arguments follow the order the factory uses: timeout, discovery timeout 3000, refresh
    // interval 1000, no parent, services.
    TFormList loose(kTimeout, 3000, 1000, nullptr, m_services);
    // The view lives on the stack, so Qt must not delete it when it closes.
    loose.setAttribute(Qt::WA_DeleteOnClose, false);
    THostRow* row = loose.AddHost(m_sim.Devices()[0].Address);
    ASSERT_TRUE(WaitFor([&] { return row->Device.Status == hsOnline; }));
    loose.SelectRows({row});
    loose.acHostMointor->trigger();
    // The loose view has no frame, so the frame still holds no monitors.
    EXPECT_TRUE(Monitors(frame).isEmpty());
}

// Net-SNMP's snmpd serving the variables of an access point (type 1, no station roles).
TEST_F(MonitorAgainstSnmpd, SummaryStatisticsAndStationsOfAnAccessPoint) {
    TestSupport::SnmpdProcess agent;
    agent.SetSysObjectId(QStringLiteral("1.3.6.1.4.1.6923.1"));
    // The six summary variables are paired with the six values by index; integer-typed ones are
    // served as integers and all others as octet strings.
    const TMibArray summary = DeviceMibs(ApSummaryMibs, ptLX310);
    const QStringList values = {"\"snmpd-ap\"", "\"3.1.4\"",     "\"B1\"", "6",
                                "\"lab\"",      "0x000AFF010203"};
    for (int i = 0; i < summary.size(); ++i)
        agent.AddOverride(summary[i].Oid,
                          summary[i].MibType == mibInteger ? QStringLiteral("integer")
                                                           : QStringLiteral("octet_str"),
                          values[i]);
    // Counter k is served as 1000 + k, so leaf 0 reads 1000 and leaf 23 reads 1023, and since the
    // values never change, every rate works out to zero.
    const TMibArray statistics = DeviceMibs(StatisticsMibs, ptLX310);
    for (int k = 0; k < statistics.size(); ++k)
        agent.AddOverride(statistics[k].Oid, QStringLiteral("counter"), QString::number(1000 + k));
    const TMibArray stations = DeviceMibs(StationMacMibs, ptLX310);
    // Rows .1 and .2 of the first station-MAC column give two stations; Row(1), the second, is
    // expected to show the .2 address.
    agent.AddOverride(stations[0].Oid + ".1", QStringLiteral("octet_str"),
                      QStringLiteral("0x000A0B0C0D01"));
    agent.AddOverride(stations[0].Oid + ".2", QStringLiteral("octet_str"),
                      QStringLiteral("0x000A0B0C0D02"));
    ASSERT_TRUE(agent.Start()) << agent.ErrorText().toStdString();
    // Points the monitor at the agent's port for the rest of the test.
    UseAgentPort(agent.Port());

    TDeviceInfo device;
    device.Address = agent.Address();
    device.ProductType = ptLX310;
    device.Status = hsOnline;
    TFormDeviceInfo& monitor = OpenLoaded(device);
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
    ASSERT_EQ(monitor.sgSummary->rowCount(), 6);
    // Each value is shown with a leading space, and the octet string in the last row appears as a
    // lower-case, colon-separated MAC address.
    const QStringList shown = {" snmpd-ap", " 3.1.4", " B1", " 6", " lab", " 00:0a:ff:01:02:03"};
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ(monitor.sgSummary->item(row, 1)->text(), shown[row]) << row;
    ASSERT_EQ(monitor.StationList().Count(), 2);
    EXPECT_EQ(monitor.StationList().Row(1).Caption, QStringLiteral("00:0a:0b:0c:0d:02"));
    EXPECT_EQ(monitor.lbStations->text(), QStringLiteral("Number of Stations: 2"));

    // The statistics poll: values in the tree, samples stamped by snmpd's own sysUpTime.
    monitor.SetPollInterval(kFastPoll);
    monitor.pgcDeviceInfo->setCurrentWidget(monitor.tbsStatistics);
    // Leaf 23 is made current before polling starts, and its line is the one checked on the chart
    // at the end.
    monitor.tvStatistics->setCurrentIndex(monitor.StatisticsTree().LeafIndex(23));
    monitor.StartPoll(TFormDeviceInfo::pkStatistics);
    const TCounterHistory& history = monitor.History(TFormDeviceInfo::pkStatistics);
    // snmpd's up-time moves in hundredths: a few polls give samples with rates.
    ASSERT_TRUE(WaitFor([&] { return history.SampleCount() >= 3; }));
    EXPECT_EQ(monitor.StatisticsTree().LeafIndex(0).data().toString(),
              QStringLiteral("Total bytes of Tx Frames : 1000"));
    EXPECT_EQ(monitor.StatisticsTree().LeafIndex(23).data().toString(),
              QStringLiteral("Number of Undecrypable WEP Frames : 1023"));
    const TCounterPoint latest = history.Latest(23);
    // A rate needs at least two samples; with constant counters, 1023 minus 1023 over any interval
    // gives exactly 0.0.
    ASSERT_TRUE(latest.Rate.has_value());
    EXPECT_EQ(*latest.Rate, 0.0);
    EXPECT_FALSE(monitor.Chart(TFormDeviceInfo::pkStatistics)->LinePoints(23).isEmpty());
    // The polls are stopped before the final check, so no later poll can raise a box once the
    // check has passed.
    monitor.StopPolls();
    EXPECT_TRUE(m_services.Boxes.empty()) << m_services.BoxLines().join('\n').toStdString();
}
