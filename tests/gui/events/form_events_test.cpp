// The Events view over a station whose engine a test feeds: filters, sorting, acknowledging,
// muting, CSV export, the double click; the frame's Start menu entry, status-bar counter and
// Preferences page "Alerts".

#include "core/events/event_filter_model.h"
#include "core/events/event_station.h"
#include "gui/app/form_main.h"
#include "gui/app/form_preferences.h"
#include "gui/events/form_events.h"
#include "gui/events/frame_events.h"
#include "gui/events/pref_alerts_page.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using VantorelTest::WaitFor;

namespace {

// Every input gets product type 5; the name defaults to empty, as in the link-down rows, whose
// name field the CSV export leaves blank.
TEventInput Input(TEventKind kind, const QString& host, const QString& text,
                  const QString& name = {}) {
    TEventInput input;
    input.Kind = kind;
    input.Host = host;
    input.Name = name;
    input.Text = text;
    input.ProductType = 5;
    return input;
}

// The station uses default rules, and its clock reads `now`; the view is built only after the
// events have reached the model.
struct TViewFixture : ::testing::Test {
    TScriptedDialogServices services;
    TEventStation station{TEventRules(), TEventStation::TOptions{}};
    qint64 now = 1700000000000;
    std::unique_ptr<TFormEvents> view;

    void SetUp() override {
        // The lambda captures this, so each Raise is stamped with the current `now`; the 1000 ms
        // steps give each kind its own time, which makes newest-first order fixed.
        station.Engine().Clock = [this] { return now; };
        TEventEngine& engine = station.Engine();
        engine.Raise(
            Input(TEventKind::Offline, "10.0.0.1", "No answer to 3 polls in a row", "lobby"));
        now += 1000;
        engine.Raise(Input(TEventKind::Restarted, "10.0.0.2", "Restarted: up for 3 s", "roof"));
        now += 1000;
        engine.Raise(Input(TEventKind::NewDevice, "10.0.0.3", "Found by discovery: Bridge"));
        now += 1000;
        // Twelve identical traps from one host become one row with count 12, so the view shows
        // four rows; their text starts with "=", which the CSV test checks.
        for (int i = 0; i < 12; ++i)
            engine.Raise(Input(TEventKind::TrapLinkDownBridge, "10.0.0.2", "=cmd|' /C calc'!A0"));
        // Flushing first means the view starts with all four rows, which every test's row numbers
        // assume.
        station.Model().FlushChanges();
        view = std::make_unique<TFormEvents>(station, services);
        view->show();
    }
    // Reads through the table's own model, so rows are view rows after filtering and sorting, not
    // station model rows.
    QString Cell(int row, int column) const {
        return view->Table()->model()->index(row, column).data().toString();
    }
};

} // namespace

TEST_F(TViewFixture, ShowsNewestFirstAndPassesTheModelTester) {
    // The tester aborts on any break of the model contract, including during the insertion raised
    // below.
    QAbstractItemModelTester tester(view->Table()->model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Newest first: the merged link-down row is row 0 and the offline row, raised first, is row 3.
    ASSERT_EQ(view->Table()->model()->rowCount(), 4);
    EXPECT_EQ(Cell(0, TEventModel::colKind), "link down (bridge or WEB)");
    EXPECT_EQ(Cell(0, TEventModel::colCount), "12");
    EXPECT_EQ(Cell(3, TEventModel::colKind), "offline");
    EXPECT_EQ(Cell(3, TEventModel::colSeverity), "Critical");
    EXPECT_FALSE(view->Table()
                     ->model()
                     ->index(3, TEventModel::colSeverity)
                     .data(Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());
    // New events appear at the top as they come.
    now += 1000;
    // Raised from outside the view; the new row reaches the view asynchronously, hence the
    // WaitFor.
    station.Engine().Raise(Input(TEventKind::BackOnline, "10.0.0.1", "Answering again"));
    ASSERT_TRUE(WaitFor([&] { return view->Table()->model()->rowCount() == 5; }));
    EXPECT_EQ(Cell(0, TEventModel::colKind), "back online");
    EXPECT_TRUE(WaitFor([&] { return view->StatusText().contains("5 of 5 events shown"); }))
        << view->StatusText().toStdString();
}

TEST_F(TViewFixture, FiltersBySeverityHostAndText) {
    struct Case {
        int severity; // index in the combo box
        const char* host;
        const char* text;
        int rows;
    };
    // Severity index 0 shows all 4 rows, 1 shows 3 and 2 shows only the critical offline row; the
    // host filter matches part of the host or the name ("roof"); the text filter ignores case
    // ("DISCOVERY"); the last case gives 0 because the new-device row is the one index 1 hides, so
    // the filters combine.
    const Case cases[] = {
        {0, "", "", 4},          {1, "", "", 3},      {2, "", "", 1},
        {0, "10.0.0.2", "", 2},  {0, "roof", "", 1},  {0, "", "DISCOVERY", 1},
        {0, "", "restarted", 1}, {1, "0.0.3", "", 0},
    };
    for (const Case& c : cases) {
        view->cbxSeverity->setCurrentIndex(c.severity);
        view->edtHostFilter->setText(QString::fromLatin1(c.host));
        view->edtTextFilter->setText(QString::fromLatin1(c.text));
        // The pointer difference names the failing case.
        EXPECT_EQ(view->Table()->model()->rowCount(), c.rows)
            << int(&c - cases) << " " << c.host << " " << c.text;
    }
    view->edtTextFilter->clear();
    view->edtHostFilter->clear();
    view->cbxSeverity->setCurrentIndex(0);
    // With only unacknowledged rows shown, acknowledging rows 0 and 1 takes the four rows down to
    // two.
    view->chkUnacknowledged->setChecked(true);
    view->SelectRows({0, 1});
    view->acEventAcknowledge->trigger();
    EXPECT_TRUE(WaitFor([&] { return view->Table()->model()->rowCount() == 2; }));
}

TEST_F(TViewFixture, SortsNumbersAsNumbers) {
    // Descending count puts the merged row with 12 on top.
    view->Table()->sortByColumn(TEventModel::colCount, Qt::DescendingOrder);
    EXPECT_EQ(Cell(0, TEventModel::colCount), "12");
    // Descending severity gives Critical first, which descending text order ("Warning" after
    // "Critical") would not, so severity sorts by rank.
    view->Table()->sortByColumn(TEventModel::colSeverity, Qt::DescendingOrder);
    EXPECT_EQ(Cell(0, TEventModel::colSeverity), "Critical");
    view->Table()->sortByColumn(TEventModel::colHost, Qt::AscendingOrder);
    EXPECT_EQ(Cell(0, TEventModel::colHost), "10.0.0.1");
}

TEST_F(TViewFixture, AcknowledgesASelectionOrEverything) {
    // Nothing is selected yet, so acknowledging is disabled.
    EXPECT_FALSE(view->acEventAcknowledge->isEnabled());
    // Three of the four rows count as alerts.
    EXPECT_EQ(station.Model().UnacknowledgedAlerts(), 3);
    view->SelectRows({0, 3}); // the link-down row and the offline row
    EXPECT_TRUE(view->acEventAcknowledge->isEnabled());
    view->acEventAcknowledge->trigger();
    // Flushing makes the counters reflect the acknowledgement before they are read.
    station.Model().FlushChanges();
    EXPECT_EQ(station.Model().UnacknowledgedAlerts(), 1);
    // The offline row was the only unacknowledged critical, so acknowledging it brings criticals
    // to 0 and leaves 1 alert.
    EXPECT_EQ(station.Model().UnacknowledgedCriticals(), 0);
    EXPECT_EQ(Cell(0, TEventModel::colAcknowledged), "Yes");
    view->acEventAcknowledgeAll->trigger();
    station.Model().FlushChanges();
    EXPECT_EQ(station.Model().UnacknowledgedAlerts(), 0);
}

TEST_F(TViewFixture, MutesTheHostsOfASelection) {
    view->SelectRows({0, 1, 2}); // hosts 10.0.0.2 (twice) and 10.0.0.3
    // Row 0 and row 1 share a host, which appears once, in the order first seen.
    EXPECT_EQ(view->SelectedHosts(), (QStringList{"10.0.0.2", "10.0.0.3"}));
    // A non-numeric answer is refused with a message box and mutes nothing.
    services.InputAnswers.push_back(QStringLiteral("abc"));
    view->acEventMute->trigger();
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Caption, "Invalid Paramater");
    services.InputAnswers.push_back(QStringLiteral("30"));
    view->acEventMute->trigger();
    ASSERT_EQ(services.InputQuestions.size(), 2u);
    // The second prompt still offers 60 as its value after the refused answer.
    EXPECT_EQ(services.InputQuestions[1].Value, "60");
    // The answer is taken in minutes: the host is muted at 29 minutes and free at 31; hosts
    // outside the selection are never muted.
    EXPECT_TRUE(station.Engine().Mutes().IsMuted("10.0.0.2", now + 29 * 60000));
    EXPECT_FALSE(station.Engine().Mutes().IsMuted("10.0.0.2", now + 31 * 60000));
    EXPECT_FALSE(station.Engine().Mutes().IsMuted("10.0.0.1", now));
    EXPECT_TRUE(view->StatusText().contains("2 hosts muted"));
    // Unmute acts on the same, still-selected hosts.
    view->acEventUnmute->trigger();
    EXPECT_FALSE(station.Engine().Mutes().IsMuted("10.0.0.3", now));
}

TEST_F(TViewFixture, ExportsWhatIsShownAsCsv) {
    QTemporaryDir dir;
    // Severity index 1 leaves three rows, and only rows shown are exported.
    view->cbxSeverity->setCurrentIndex(1);
    services.FileAnswers.push_back(dir.filePath("events.csv"));
    view->acEventExport->trigger();
    ASSERT_EQ(services.FileQuestions.size(), 1u);
    EXPECT_TRUE(services.FileQuestions[0].Save);
    QFile file(dir.filePath("events.csv"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Five parts: the header, three rows, and the empty piece after the last newline; each line
    // keeps its "\r" because rows end in CRLF.
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // header, three rows, the end
    EXPECT_EQ(lines[0], "time,severity,host,name,kind,text,count,acknowledged\r");
    // The newest row comes first, with lower-case kind and severity names and an empty name field;
    // its text gains a leading apostrophe because it starts with "=".
    EXPECT_EQ(lines[1], "2023-11-14T22:13:23.000Z,warning,10.0.0.2,,trap_link_down_bridge,"
                        "'=cmd|' /C calc'!A0,12,no\r");
    // The offline row is the oldest of the three shown, so it is last.
    EXPECT_TRUE(lines[3].startsWith("2023-11-14T22:13:20.000Z,critical,10.0.0.1,lobby,offline,"));

    // A file that cannot be written: an error, nothing claimed.
    services.FileAnswers.push_back(dir.filePath("missing/folder/events.csv"));
    // The folder does not exist, so the save fails with one error box.
    view->acEventExport->trigger();
    ASSERT_EQ(services.Boxes.size(), 1u);
    EXPECT_EQ(services.Boxes[0].Caption, "Error");
}

TEST_F(TViewFixture, DoubleClickOpensTheHostsMonitor) {
    QStringList asked;
    view->OnOpenMonitor = [&](const QString& address) {
        asked << address;
        return false;
    };
    // Row 3 is the offline row, so its host is passed to the hook.
    view->OpenMonitorOfRow(3);
    EXPECT_EQ(asked, QStringList{"10.0.0.1"});
    // A double click on any column of row 0 goes the same way, with that row's host.
    emit view->Table()->doubleClicked(view->Table()->model()->index(0, 2));
    EXPECT_EQ(asked, (QStringList{"10.0.0.1", "10.0.0.2"}));
}

namespace {

// Every Make builds a TFormMain over files in the one temporary directory, so a frame made after a
// reset reads the previous frame's settings and event log.
struct TFrameEventsFixture : ::testing::Test {
    QTemporaryDir dir;
    std::shared_ptr<TScriptedDialogServices> services = std::make_shared<TScriptedDialogServices>();
    std::shared_ptr<QSettings> settings;
    std::unique_ptr<TFormMain> frame;

    void Make(const QByteArray& settingsText = {}) {
        // The text is written before QSettings opens the file; with empty text the frame starts
        // with no settings file.
        if (!settingsText.isEmpty()) {
            QFile file(dir.filePath("settings.conf"));
            file.open(QIODevice::WriteOnly);
            file.write(settingsText);
        }
        settings = std::make_shared<QSettings>(dir.filePath("settings.conf"), QSettings::IniFormat);
        TFormMain::TOptions options;
        options.Settings = settings;
        options.TrapLogPath = dir.filePath("traplog.txt");
        options.OpenTrapPort = false;
        options.Services = services;
        // The event log goes to a data subfolder of the temporary directory.
        options.EventLogPath = dir.filePath("data/events.jsonl");
        options.EventNotifications = false;
        frame = std::make_unique<TFormMain>(options);
        frame->show();
    }
};

} // namespace

TEST_F(TFrameEventsFixture, TheStartMenuAndTheCounterOpenTheEventsViewOnce) {
    Make();
    TFrameEvents& events = frame->Events();
    EXPECT_TRUE(frame->mmStart->actions().contains(events.acEventView));
    // The counter uses the singular for one alert ("1 alert") and the plural otherwise.
    EXPECT_EQ(events.Counter()->text(), "0 alerts");
    events.Station().Engine().Raise(Input(TEventKind::Offline, "10.0.0.1", "gone"));
    events.Station().Engine().Raise(Input(TEventKind::NewDevice, "10.0.0.2", "new"));
    // The offline event counts as an alert and the new device does not, so the counter reaches 1.
    ASSERT_TRUE(WaitFor([&] { return events.Counter()->text() == "1 alert"; }));
    events.acEventView->trigger();
    ASSERT_NE(events.EventView(), nullptr);
    // While the view is open its action is disabled, so the Start menu cannot open a second one.
    EXPECT_FALSE(events.acEventView->isEnabled());
    EXPECT_EQ(frame->Children().size(), 1);
    events.Counter()->click(); // brings the open view forward, no second one
    EXPECT_EQ(frame->Children().size(), 1);
    EXPECT_EQ(events.EventView()->Table()->model()->rowCount(), 2);
    frame->MdiArea()->closeAllSubWindows();
    // Closing the sub-window re-enables the action, after the close has been processed.
    ASSERT_TRUE(WaitFor([&] { return events.acEventView->isEnabled(); }));
    // The log holds both events; a new frame reads them back.
    frame.reset();
    // The log file persists both events, so the new frame loads two rows and recomputes the
    // counter from them.
    Make();
    ASSERT_TRUE(WaitFor([&] { return frame->Events().Station().Model().rowCount() == 2; }));
    EXPECT_EQ(frame->Events().Counter()->text(), "1 alert");
}

TEST_F(TFrameEventsFixture, UnreadableLogLinesAreReportedOnce) {
    // The folder is made by hand because the log is written before any frame exists.
    QDir().mkpath(dir.filePath("data"));
    QFile log(dir.filePath("data/events.jsonl"));
    ASSERT_TRUE(log.open(QIODevice::WriteOnly));
    log.write("{\"record\":\"event\",\"id\":5,\"time\":\"2023-11-14T22:13:20.000Z\","
              "\"severity\":\"warning\",\"kind\":\"restarted\",\"host\":\"10.0.0.9\"}\n"
              "garbage\n");
    log.close();
    Make();
    ASSERT_TRUE(WaitFor([&] { return !services->Boxes.empty(); }));
    EXPECT_TRUE(services->Boxes[0].Text.contains("events.jsonl line 2: not JSON"))
        << services->Boxes[0].Text.toStdString();
    EXPECT_EQ(frame->Events().Station().Model().rowCount(), 1);
}

TEST_F(TFrameEventsFixture, ThePreferencesPageAlertsEditsAndSavesTheRules) {
    // QSettings stores the space in "Offline Polls" as %20 in the INI key.
    Make("[Alerts]\nOffline%20Polls=7\n");
    EXPECT_EQ(frame->Events().Station().Rules().OfflinePolls, 7);
    services->DialogScripts.push_back([&](QDialog& dialog) {
        auto& preferences = dynamic_cast<TFormPreferences&>(dialog);
        auto* page = preferences.findChild<TPrefAlertsPage*>();
        EXPECT_NE(page, nullptr);
        EXPECT_EQ(preferences.Pages()->tabText(0), "General");
        EXPECT_EQ(preferences.Pages()->tabText(1), "Alerts");
        EXPECT_EQ(page->medtOfflinePolls->text(), "7");
        page->medtOfflinePolls->setText("500"); // clamped to 100
        page->medtRateLimit->setText("20");
        // Index 2 of the per-kind combo is Critical, as the check after the dialog confirms.
        page->cbxSeverity[size_t(TEventKind::NewDevice)]->setCurrentIndex(2);
        page->chkNotify[size_t(TEventKind::NewDevice)]->setChecked(true);
        page->edtWatchHosts->setText("10.0.0.5, nonsense");
        // An entry that is not an address makes OK show one box and keep the dialog on the Alerts
        // page.
        preferences.bbtnOK->click(); // refused: not an address
        EXPECT_EQ(services->Boxes.size(), 1u);
        EXPECT_EQ(preferences.Pages()->currentWidget(), page);
        // Spaces separate hosts as well as commas.
        page->edtWatchHosts->setText("10.0.0.5 10.0.0.6");
        preferences.bbtnOK->click();
        // The dialog's result is returned, so the code that opened it sees it accepted.
        return preferences.result();
    });
    frame->acPreferences->trigger();
    const TEventRules& rules = frame->Events().Station().Rules();
    EXPECT_EQ(rules.OfflinePolls, 100);
    EXPECT_EQ(rules.RateLimit, 20);
    EXPECT_EQ(rules.Rule(TEventKind::NewDevice).Severity, TEventSeverity::Critical);
    EXPECT_TRUE(rules.Rule(TEventKind::NewDevice).Notify);
    EXPECT_EQ(rules.WatchHosts, (QStringList{"10.0.0.5", "10.0.0.6"}));
    // Reopening the file shows the rules were written to disk under the Alerts group.
    QSettings saved(dir.filePath("settings.conf"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Alerts/Rate Limit").toString(), "20");
    EXPECT_EQ(saved.value("Alerts/Severity/new_device").toString(), "critical");
}
