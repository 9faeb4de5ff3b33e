/*
 * Checks the main frame window made by TFrameFixture: its menus and actions, the order in which it
 * minimises, restores, maximises, tiles and closes its MDI children, its settings, the trap log,
 * the hosts and trap views, network and firmware options, and Help. Child windows are
 * TRecordingChild objects that write what reaches them (close requests, applied settings,
 * discovery answers) into one shared string list, which each test compares with an expected order.
 * Boxes and dialogs go through the fixture's scripted dialog services: dialogs are answered by
 * queued scripts, and boxes are read back as "caption: text" lines. The hosts-view factory is
 * static, so TearDown clears it after each test.
 */
#include "core/common/posted_events.h"
#include "core/traps/trap_log.h"
#include "frame_test_support.h"
#include "gui/app/form_preferences.h"
#include "gui/app/frame_child.h"
#include "gui/app/frame_geometry.h"
#include "gui/app/station_manual.h"
#include "gui/traps/form_trap_info.h"
#include "support/free_port.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// A child that records what reaches it.
class TRecordingChild : public QWidget, public TFrameChild {
public:
    // With withMenu the child owns one "&Host" menu, which MergedMenus offers to the frame for the
    // time the child is active.
    TRecordingChild(const QString& name, QStringList& log, bool withMenu = false) : m_log(log) {
        setWindowTitle(name);
        if (withMenu)
            m_menu = new QMenu(QStringLiteral("&Host"), this);
    }
    QList<QMenu*> MergedMenus() const override {
        return m_menu ? QList<QMenu*>{m_menu} : QList<QMenu*>{};
    }
    // Logs "<title> apply <timeout> <discovery> <refresh>", so a test can check both the
    // millisecond values and the order in which children were reached.
    void ApplySettings(int timeout, int discoveryTimeout, int refreshInterval) override {
        m_log << QStringLiteral("%1 apply %2 %3 %4")
                     .arg(windowTitle())
                     .arg(timeout)
                     .arg(discoveryTimeout)
                     .arg(refreshInterval);
    }
    bool RefuseClose = false;
    QList<QEvent::Type> Received;

protected:
    // Every close request is logged, refused ones too. Ignoring the event is what makes the
    // frame's own close fail.
    void closeEvent(QCloseEvent* event) override {
        m_log << windowTitle() + QStringLiteral(" close");
        if (RefuseClose)
            event->ignore();
    }
    // Records each event type from QEvent::User up. A discovery answer is cast to its posted type,
    // logged with its agent and product type, and consumed by returning true.
    bool event(QEvent* e) override {
        if (e->type() >= QEvent::User)
            Received << e->type();
        if (e->type() == static_cast<QEvent::Type>(WM_DISCOVERY_RESPONSE)) {
            auto* posted = static_cast<TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>*>(e);
            m_log << QStringLiteral("discovered %1 type %2")
                         .arg(posted->Data.Agent)
                         .arg(posted->Data.ProductType);
            return true;
        }
        return QWidget::event(e);
    }

private:
    QStringList& m_log;
    QMenu* m_menu = nullptr;
};

// Records window-state changes of the sub-windows in the order they happen.
class TStateRecorder : public QObject {
public:
    explicit TStateRecorder(QStringList& log) : m_log(log) {}
    // The minimised and maximised bits a change must arrive at to be logged; it is set before each
    // action.
    Qt::WindowStates Target;

protected:
    // Returns false, so each sub-window still handles its events. A change is logged only on
    // entering Target: with Target Minimized, a change from no state to Minimized is logged, but a
    // later activation change while still minimised is not, because its old state already equals
    // Target.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::WindowStateChange) {
            auto* sub = static_cast<QMdiSubWindow*>(watched);
            auto* change = static_cast<QWindowStateChangeEvent*>(event);
            const Qt::WindowStates shape = Qt::WindowMinimized | Qt::WindowMaximized;
            // Only the change into the target state counts (activation changes are noise).
            if ((change->oldState() & shape) != Target && (sub->windowState() & shape) == Target)
                m_log << sub->widget()->windowTitle();
        }
        return false;
    }

private:
    QStringList& m_log;
};

// Only visible actions are taken, so a child's menu that is merged out but still present does not
// show up.
QStringList MenuTitles(QMenuBar* bar) {
    QStringList titles;
    for (QAction* action : bar->actions())
        if (action->isVisible())
            titles << action->text();
    return titles;
}

class FormMainTest : public ::testing::Test {
protected:
    // The factory is static frame state; clearing it keeps one test's factory out of the next
    // test.
    void TearDown() override { TFormMain::SetHostsViewFactory({}); }
    TScriptedDialogServices& Services() { return *m_fixture.Services; }
    // "caption: text" of every box shown so far.
    QStringList Boxes() { return Services().BoxLines(); }
    // The frame takes the child. The returned pointer stays usable for setting flags such as
    // RefuseClose.
    TRecordingChild* AddChild(TFormMain& frame, const QString& name, bool withMenu = false) {
        auto* child = new TRecordingChild(name, m_log, withMenu);
        frame.AddChild(child);
        return child;
    }

    TFrameFixture m_fixture;
    QStringList m_log;
};

} // namespace

// Checks the title, the maximised start, the top-level menus, and each action's caption with its
// mnemonic and its status hint, which is empty where there is none. Then it checks the Window
// menu's order, with a separator before the two close entries, and that the background popup
// repeats the menu bar's three menus.
TEST_F(FormMainTest, CaptionMenusAndActions) {
    auto frame = m_fixture.Make();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vantorel Manager System"));
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(MenuTitles(frame->menuBar()),
              (QStringList{QStringLiteral("&Start"), QStringLiteral("&Window"),
                           QStringLiteral("&Help")}));
    struct TCase {
        QAction* Action;
        const char* Caption;
        const char* Hint;
    };
    const TCase cases[] = {
        {frame->acDeviceList, "Start &Hosts View", "Start Hosts View"},
        {frame->acTrapView, "Start &Trap View", "Start Trap View"},
        {frame->acPreferences, "&Preferences", ""},
        {frame->acAppClose, "E&xit", "Close"},
        {frame->acWindowCascade, "&Cascade", ""},
        {frame->acWindowTileHorizontal, "Tile &Horizontally", ""},
        {frame->acWindowTileVertical, "&Tile Vertically", ""},
        {frame->acWindowMinimizeAll, "Mi&nimize All", ""},
        {frame->acWindowMaximizeAll, "Ma&ximize All", ""},
        {frame->acWindowRestoreAll, "&Restore All", ""},
        {frame->acWindowClose, "C&lose", ""},
        {frame->acWindowCloseAll, "Close All", ""},
        {frame->acAbout, "&About ...", "About ..."},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.Action->text(), QString::fromLatin1(c.Caption));
        EXPECT_EQ(c.Action->statusTip(), QString::fromLatin1(c.Hint)) << c.Caption;
    }
    QStringList windowMenu;
    for (QAction* action : frame->mmWindow->actions())
        windowMenu << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(windowMenu,
              (QStringList{"&Cascade", "Mi&nimize All", "Ma&ximize All", "&Restore All",
                           "Tile &Horizontally", "&Tile Vertically", "-", "C&lose", "Close All"}));
    QStringList popup;
    for (QAction* action : frame->ppMain->actions())
        popup << action->text();
    EXPECT_EQ(popup, (QStringList{"&Start", "&Window", "&Help"}));
}

// Minimise All runs from the last child created to the first, while Restore All and Maximise All
// run from the first to the last. removeDuplicates keeps only the first time each child reached
// the state.
TEST_F(FormMainTest, WindowActionsRunInTheirOrder) {
    auto frame = m_fixture.Make();
    frame->show();
    for (const char* name : {"c1", "c2", "c3"})
        AddChild(*frame, QString::fromLatin1(name));
    QStringList order;
    TStateRecorder recorder(order);
    for (QMdiSubWindow* sub : frame->MdiArea()->subWindowList(QMdiArea::CreationOrder))
        sub->installEventFilter(&recorder);
    struct TCase {
        QAction* Action;
        Qt::WindowStates Target;
        QStringList Expected;
    };
    const TCase cases[] = {
        {frame->acWindowMinimizeAll, Qt::WindowMinimized, {"c3", "c2", "c1"}},
        {frame->acWindowRestoreAll, Qt::WindowNoState, {"c1", "c2", "c3"}},
        {frame->acWindowMaximizeAll, Qt::WindowMaximized, {"c1", "c2", "c3"}},
    };
    for (const TCase& c : cases) {
        order.clear();
        recorder.Target = c.Target;
        c.Action->trigger();
        order.removeDuplicates();
        EXPECT_EQ(order, c.Expected) << c.Action->text().toStdString();
    }
    m_log.clear();
    // Close All asks the children last first. The sub-windows leave Children only once their
    // deferred deletes are sent.
    frame->acWindowCloseAll->trigger();
    EXPECT_EQ(m_log, (QStringList{"c3 close", "c2 close", "c1 close"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(frame->Children().isEmpty());
}

// c3 closes and c2 refuses, and the frame stops there: c1 is never asked, the frame stays visible
// and close returns false.
TEST_F(FormMainTest, ClosingClosesChildrenLastFirstAndRespectsARefusal) {
    auto frame = m_fixture.Make();
    frame->show();
    AddChild(*frame, QStringLiteral("c1"));
    AddChild(*frame, QStringLiteral("c2"))->RefuseClose = true;
    AddChild(*frame, QStringLiteral("c3"));
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(m_log, (QStringList{"c3 close", "c2 close"}));
    EXPECT_TRUE(frame->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Once c3's deferred delete is done, the children left are c1 and c2, with c2 at index 1.
    ASSERT_EQ(frame->Children().size(), 2);
    static_cast<TRecordingChild*>(frame->Children()[1])->RefuseClose = false;
    m_log.clear();
    EXPECT_TRUE(frame->close());
    // The second close again goes last first, now starting at c2.
    EXPECT_EQ(m_log, (QStringList{"c2 close", "c1 close"}));
}

// Values typed in seconds are stored in milliseconds (7 gives 7000, 2 gives 2000, 45 gives 45000).
// They reach every child in creation order and are written to the settings file as soon as the
// dialog closes. The script rejects any other dialog, so an unexpected dialog cannot be accepted
// by mistake.
TEST_F(FormMainTest, PreferencesOkStoresWritesAndReachesChildrenInOrder) {
    auto frame = m_fixture.Make();
    frame->show();
    AddChild(*frame, QStringLiteral("hosts"));
    AddChild(*frame, QStringLiteral("monitor1"));
    AddChild(*frame, QStringLiteral("monitor2"));
    bool dialogSeen = false;
    Services().DialogScripts.push_back([&](QDialog& shown) -> int {
        auto* dialog = qobject_cast<TFormPreferences*>(&shown);
        if (!dialog)
            return QDialog::Rejected;
        dialogSeen = true;
        dialog->medtTimeOut->setText(QStringLiteral("7"));
        dialog->medtDiscoveryTimeout->setText(QStringLiteral("2"));
        dialog->medtRefreshInterval->setText(QStringLiteral("45"));
        dialog->bbtnOK->click();
        return dialog->result();
    });
    frame->acPreferences->trigger();
    ASSERT_TRUE(dialogSeen);
    EXPECT_EQ(m_log, (QStringList{"hosts apply 7000 2000 45000", "monitor1 apply 7000 2000 45000",
                                  "monitor2 apply 7000 2000 45000"}));
    EXPECT_EQ(frame->Timeout(), 7000);
    EXPECT_EQ(frame->DiscoveryTimeout(), 2000);
    EXPECT_EQ(frame->RefreshInterval(), 45000);
    // Written when the dialog closed, not only at the end.
    QSettings written(m_fixture.SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("Time Out")).toString(), QStringLiteral("7000"));
    EXPECT_EQ(written.value(QStringLiteral("HostView/Refresh Interval")).toString(),
              QStringLiteral("45000"));
}

// Cancel throws away the typed 9: no child is told, and Timeout keeps 3000.
TEST_F(FormMainTest, PreferencesCancelChangesNothing) {
    auto frame = m_fixture.Make();
    AddChild(*frame, QStringLiteral("hosts"));
    Services().DialogScripts.push_back([](QDialog& shown) -> int {
        if (auto* dialog = qobject_cast<TFormPreferences*>(&shown)) {
            dialog->medtTimeOut->setText(QStringLiteral("9"));
            dialog->bbtnCancel->click();
        }
        return shown.result();
    });
    frame->acPreferences->trigger();
    EXPECT_EQ(Services().Dialogs, QStringList{QStringLiteral("TFormPreferences")});
    EXPECT_TRUE(m_log.isEmpty());
    EXPECT_EQ(frame->Timeout(), 3000);
}

// Values read at start are replaced when unusable: "500" gives 1000, "abc" gives 5000 and "40000"
// gives 10000. The stored timeout and the replaced refresh interval are both in the file once the
// frame is destroyed at the end of the inner scope.
TEST_F(FormMainTest, SettingsReadAtStartAndWrittenAtTheEnd) {
    {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Time Out"), QStringLiteral("500"));
        settings.setValue(QStringLiteral("HostView/Refresh Interval"), QStringLiteral("abc"));
        settings.setValue(QStringLiteral("HostView/Discovery Time Out"), QStringLiteral("40000"));
    }
    {
        auto frame = m_fixture.Make();
        EXPECT_EQ(frame->Timeout(), 1000);
        EXPECT_EQ(frame->RefreshInterval(), 5000);
        EXPECT_EQ(frame->DiscoveryTimeout(), 10000);
        frame->StoreTimeout(12000);
    }
    QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(settings.value(QStringLiteral("Time Out")).toString(), QStringLiteral("12000"));
    EXPECT_EQ(settings.value(QStringLiteral("HostView/Refresh Interval")).toString(),
              QStringLiteral("5000"));
}

// The first trigger makes the view through the factory and disables the action, so the second
// trigger makes nothing.
TEST_F(FormMainTest, HostsViewFromItsFactoryExistsOnce) {
    int created = 0;
    TFormMain::SetHostsViewFactory([&](TFormMain&) -> QWidget* {
        ++created;
        return new TRecordingChild(QStringLiteral("hosts"), m_log, true);
    });
    auto frame = m_fixture.Make();
    frame->show();
    EXPECT_EQ(frame->HostsView(), nullptr);
    EXPECT_TRUE(frame->acDeviceList->isEnabled());
    frame->acDeviceList->trigger();
    ASSERT_NE(frame->HostsView(), nullptr);
    EXPECT_FALSE(frame->acDeviceList->isEnabled());
    frame->acDeviceList->trigger();
    EXPECT_EQ(created, 1);
    // Its menus sit between "&Start" and "&Window" while it is active.
    frame->MdiArea()->setActiveSubWindow(frame->MdiArea()->subWindowList().front());
    EXPECT_EQ(MenuTitles(frame->menuBar()), (QStringList{"&Start", "&Host", "&Window", "&Help"}));
    // The view's sub-window is closed; only after the deferred delete and the pending events does
    // HostsView return null, the action come back, and "&Host" leave the menu bar.
    frame->HostsView()->parentWidget()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_EQ(frame->HostsView(), nullptr);
    EXPECT_TRUE(frame->acDeviceList->isEnabled());
    EXPECT_EQ(MenuTitles(frame->menuBar()), (QStringList{"&Start", "&Window", "&Help"}));
}

// The merged menu follows the active sub-window, and "&Host" is placed right after "&Start".
TEST_F(FormMainTest, MergedMenusFollowTheActiveChild) {
    auto frame = m_fixture.Make();
    frame->show();
    AddChild(*frame, QStringLiteral("with"), true);
    AddChild(*frame, QStringLiteral("without"));
    const QList<QMdiSubWindow*> subs = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    frame->MdiArea()->setActiveSubWindow(subs[0]);
    EXPECT_EQ(MenuTitles(frame->menuBar()), (QStringList{"&Start", "&Host", "&Window", "&Help"}));
    frame->MdiArea()->setActiveSubWindow(subs[1]);
    EXPECT_EQ(MenuTitles(frame->menuBar()), (QStringList{"&Start", "&Window", "&Help"}));
}

// With no hosts view the answer is dropped. Once a view exists the answer is posted, not delivered
// at once, so the log stays empty until the event loop runs.
TEST_F(FormMainTest, DiscoveryAnswersArePostedToTheHostsViewOnly) {
    auto frame = m_fixture.Make();
    // No hosts view: the answer is dropped.
    frame->OrvManager().OnDiscoveryResponse(TORVResponse{5, QStringLiteral("127.0.1.2")});
    QCoreApplication::processEvents();
    EXPECT_TRUE(m_log.isEmpty());
    TFormMain::SetHostsViewFactory(
        [&](TFormMain&) { return new TRecordingChild(QStringLiteral("hosts"), m_log); });
    frame->acDeviceList->trigger();
    frame->OrvManager().OnDiscoveryResponse(TORVResponse{1, QStringLiteral("127.0.1.1")});
    // Posted, not delivered inside the event.
    EXPECT_TRUE(m_log.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(m_log, QStringList{QStringLiteral("discovered 127.0.1.1 type 1")});
}

// The file already holds one line when the frame starts, so TrapLog counts 1 at start. A trap view
// opened later lists that line and the added one, and it appends new lines while it is open. The
// action stays disabled as long as the view exists.
TEST_F(FormMainTest, TrapLinesGoToLogFileAndOpenTrapView) {
    {
        QFile old(m_fixture.TrapLogPath());
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("1/1/26 10:00:00\t127.0.1.1\tHost is initializing (cold start).\n");
    }
    auto frame = m_fixture.Make();
    EXPECT_EQ(frame->TrapLog().Count(), 1);
    frame->AddTrapLine(QStringLiteral("t2\t127.0.1.2\tTrap 12"));
    // The view opened later shows every line, and follows new ones.
    EXPECT_TRUE(frame->acTrapView->isEnabled());
    frame->acTrapView->trigger();
    auto* view = qobject_cast<TFormTrapInfo*>(frame->TrapView());
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(frame->acTrapView->isEnabled());
    EXPECT_EQ(view->RowLines().size(), 2);
    frame->AddTrapLine(QStringLiteral("t3\t127.0.1.3\tInvalid community"));
    EXPECT_EQ(view->RowLines().last(), QStringLiteral("t3\t127.0.1.3\tInvalid community"));
    // Each line is in the file as soon as it arrived.
    QFile file(m_fixture.TrapLogPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Three newline-ended lines show that each added line went to the file as soon as it came.
    EXPECT_EQ(file.readAll().count('\n'), 3);
}

// The two lines are read back from the file exactly, and a new frame starts with both of them.
TEST_F(FormMainTest, TrapLogWrittenAtTheEnd) {
    {
        auto frame = m_fixture.Make();
        frame->AddTrapLine(QStringLiteral("a\tb\tc"));
        frame->AddTrapLine(QStringLiteral("d\te\tf"));
    }
    EXPECT_EQ(TTrapLog::ReadLines(m_fixture.TrapLogPath()), (QStringList{"a\tb\tc", "d\te\tf"}));
    auto again = m_fixture.Make();
    EXPECT_EQ(again->TrapLog().Count(), 2);
}

TEST_F(FormMainTest, TrapPortInUseIsReportedAndTheStartGoesOn) {
    // A manager opened on port 0 holds some free port. The frame is then told to use that same
    // port for traps, so its own bind must fail.
    TManager holder;
    holder.Open(0);
    {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/Trap Port"), QString::number(holder.LocalPort()));
    }
    // The failure gives one box starting "Error!: Port ", yet the frame is still built and its
    // manager stays in state 0.
    auto frame = m_fixture.Make(true);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Error!: Port "))) << Boxes()[0].toStdString();
    EXPECT_EQ(frame->OrvManager().State(), 0);
}

// ApplyPreferences passes both communities to the manager, rebinds it to the new free trap port,
// sets the discovery target in SnmpOptions, and writes the port to the file, all without any box.
TEST_F(FormMainTest, NetworkPreferencesReachTheDiscoveryAndTrapManager) {
    const quint16 firstPort = TestSupport::FreeUdpPort();
    {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/Trap Port"), QString::number(firstPort));
    }
    auto frame = m_fixture.Make(true);
    ASSERT_EQ(frame->OrvManager().LocalPort(), firstPort);
    TMainSettings changed = frame->CurrentSettings();
    changed.Network.ReadCommunity = "ro";
    changed.Network.WriteCommunity = "rw";
    changed.Network.TrapPort = TestSupport::FreeUdpPort();
    changed.Network.DiscoveryTarget = QStringLiteral("127.0.2.0/30");
    frame->ApplyPreferences(changed);
    EXPECT_EQ(frame->OrvManager().ReadCommunity, QByteArray("ro"));
    EXPECT_EQ(frame->OrvManager().WriteCommunity, QByteArray("rw"));
    EXPECT_EQ(frame->OrvManager().LocalPort(), changed.Network.TrapPort);
    EXPECT_EQ(SnmpOptions().DiscoveryTarget, QStringLiteral("127.0.2.0/30"));
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    QSettings written(m_fixture.SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("Network/Trap Port")).toString(),
              QString::number(changed.Network.TrapPort));
}

// The TFTP port and the header mask are taken from the settings, and the mask changes only that
// one field of the default key. Changing the TFTP port leaves the key as it was, and both values
// are written back in the form they were read.
TEST_F(FormMainTest, TftpPortAndHeaderConstantsComeFromTheSettings) {
    {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/TFTP Port"), QStringLiteral("16969"));
        settings.setValue(QStringLiteral("Firmware/Header Mask"), QStringLiteral("0x33"));
    }
    auto frame = m_fixture.Make();
    EXPECT_EQ(SnmpOptions().TftpPort, 16969);
    TFirmwareHeaderKey expected = TFirmwareHeaderKey::Default();
    expected.Mask = 0x33;
    EXPECT_EQ(frame->FirmwareHeaderKey(), expected);
    TMainSettings changed = frame->CurrentSettings();
    changed.Network.TftpPort = 6969;
    frame->ApplyPreferences(changed);
    EXPECT_EQ(SnmpOptions().TftpPort, 6969);
    EXPECT_EQ(frame->FirmwareHeaderKey(), expected);
    QCoreApplication::processEvents();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    QSettings written(m_fixture.SettingsPath(), QSettings::IniFormat);
    EXPECT_EQ(written.value(QStringLiteral("Network/TFTP Port")).toString(), "6969");
    EXPECT_EQ(written.value(QStringLiteral("Firmware/Header Mask")).toString(), "0x33");
}

// Settings that could not be used are said once, in a box after start-up.
TEST_F(FormMainTest, UnreadableHeaderConstantsAreReportedOnce) {
    {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Firmware/Header Swaps"), QStringLiteral("1-2"));
    }
    // The unreadable swaps value leaves the default key. Its box is posted, so it appears only
    // once events are processed, and processing them again shows no second box.
    auto frame = m_fixture.Make();
    EXPECT_TRUE(Boxes().isEmpty()); // not while the frame is being built
    QCoreApplication::processEvents();
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Settings: Firmware settings: Header Swaps")))
        << Boxes()[0].toStdString();
    EXPECT_EQ(frame->FirmwareHeaderKey(), TFirmwareHeaderKey::Default());
    QCoreApplication::processEvents();
    EXPECT_EQ(Boxes().size(), 1);
}

// Opening the menu builds numbered, checkable entries in creation order, such as "&1 Hosts View".
// Triggering the first entry makes its sub-window current.
TEST_F(FormMainTest, WindowMenuListsTheOpenChildren) {
    auto frame = m_fixture.Make();
    frame->show();
    AddChild(*frame, QStringLiteral("Hosts View"));
    AddChild(*frame, QStringLiteral("Trap View"));
    const QList<QMdiSubWindow*> subs = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    emit frame->mmWindow->aboutToShow();
    QStringList listed;
    QAction* first = nullptr;
    for (QAction* action : frame->mmWindow->actions())
        if (action->text().startsWith(QLatin1Char('&')) && action->isCheckable()) {
            listed << action->text();
            if (!first)
                first = action;
        }
    EXPECT_EQ(listed, (QStringList{"&1 Hosts View", "&2 Trap View"}));
    ASSERT_NE(first, nullptr);
    first->trigger();
    EXPECT_EQ(frame->MdiArea()->currentSubWindow(), subs[0]);
    // Rebuilt, not appended, the next time the menu opens.
    subs[1]->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    emit frame->mmWindow->aboutToShow();
    int checkable = 0;
    for (QAction* action : frame->mmWindow->actions())
        checkable += action->isCheckable() ? 1 : 0;
    EXPECT_EQ(checkable, 1);
}

// Destroying the frame without calling close still sends each child a close, last created first.
TEST_F(FormMainTest, ChildrenStillGetTheirCloseWhenTheFrameGoesWithoutOne) {
    auto frame = m_fixture.Make();
    AddChild(*frame, QStringLiteral("c1"));
    AddChild(*frame, QStringLiteral("c2"));
    frame.reset();
    EXPECT_EQ(m_log, (QStringList{"c2 close", "c1 close"}));
}

// The popup opens only where the viewport point hits no sub-window. (50,50) lies inside the child
// at 0,0 sized 200 by 150, while (500,400) is bare background. The popup is hidden at the end so
// it does not outlive the frame.
TEST_F(FormMainTest, PopupMenuOnTheBackgroundOnly) {
    auto frame = m_fixture.Make();
    frame->showNormal();
    frame->resize(800, 600);
    QWidget* background = frame->MdiArea()->viewport();
    QMdiSubWindow* sub = frame->AddChild(new TRecordingChild(QStringLiteral("c1"), m_log));
    sub->setGeometry(0, 0, 200, 150);
    emit background->customContextMenuRequested(QPoint(50, 50)); // over the child
    EXPECT_FALSE(frame->ppMain->isVisible());
    emit background->customContextMenuRequested(QPoint(500, 400));
    EXPECT_TRUE(frame->ppMain->isVisible());
    frame->ppMain->hide();
}

TEST_F(FormMainTest, StatusBarShowsTheHintOfTheActionUnderTheMouse) {
    auto frame = m_fixture.Make();
    frame->show();
    for (QAction* action : {frame->acDeviceList, frame->acTrapView, frame->acAppClose}) {
        // showStatusText sends a status-tip event to the frame, which shows it in its status bar.
        // The empty tip sent next clears the message.
        action->showStatusText(frame->menuBar()); // as a hovered menu entry does
        EXPECT_EQ(frame->statusBar()->currentMessage(), action->statusTip());
    }
    QStatusTipEvent leave{QString()};
    QApplication::sendEvent(frame.get(), &leave);
    EXPECT_TRUE(frame->statusBar()->currentMessage().isEmpty());
}

// "Tile Horizontally" stacks the children one above the other across the whole width,
// "Tile Vertically" puts them side by side across the whole height, in creation order; a
// minimised child stays minimised and the others share the space above it.
TEST_F(FormMainTest, TileHorizontallyStacksAndTileVerticallyPutsSideBySide) {
    auto frame = m_fixture.Make();
    frame->showNormal();
    frame->resize(900, 700);
    for (const char* name : {"c1", "c2", "c3"})
        AddChild(*frame, QString::fromLatin1(name));
    QCoreApplication::processEvents();
    const QList<QMdiSubWindow*> subs = frame->MdiArea()->subWindowList(QMdiArea::CreationOrder);
    // Tiling must restore a maximised child before it places it.
    subs[1]->showMaximized(); // tiling restores it
    const QRect area = frame->MdiArea()->viewport()->rect();
    ASSERT_GT(area.height(), 300);

    // Each child takes one third of the height, with bounds found by integer division. For a
    // height of 600 the tops are 0, 200 and 400, and each bottom plus one is the next child's top.
    frame->acWindowTileHorizontal->trigger();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect g = subs[i]->geometry();
        EXPECT_FALSE(subs[i]->isMaximized());
        EXPECT_EQ(g.left(), area.left());
        EXPECT_EQ(g.width(), area.width());
        EXPECT_EQ(g.top(), area.top() + area.height() * i / 3);
        EXPECT_EQ(g.bottom() + 1, area.top() + area.height() * (i + 1) / 3);
    }

    frame->acWindowTileVertical->trigger();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const QRect g = subs[i]->geometry();
        EXPECT_EQ(g.top(), area.top());
        EXPECT_EQ(g.height(), area.height());
        EXPECT_EQ(g.left(), area.left() + area.width() * i / 3);
        EXPECT_EQ(g.right() + 1, area.left() + area.width() * (i + 1) / 3);
    }

    // The minimised child keeps its icon geometry. The other two split the strip above the icon's
    // height in half, and the last one takes the odd pixel so it reaches the strip's edge.
    subs[1]->showMinimized();
    QCoreApplication::processEvents();
    const QRect icon = subs[1]->geometry();
    const QRect above(area.left(), area.top(), area.width(), area.height() - icon.height());
    struct TCase {
        QAction* Action;
        bool Stacked;
    };
    for (const TCase& c :
         {TCase{frame->acWindowTileHorizontal, true}, TCase{frame->acWindowTileVertical, false}}) {
        SCOPED_TRACE(c.Stacked ? "horizontally" : "vertically");
        c.Action->trigger();
        EXPECT_TRUE(subs[1]->isMinimized());
        EXPECT_EQ(subs[1]->geometry(), icon);
        const QRect first = subs[0]->geometry();
        const QRect third = subs[2]->geometry();
        if (c.Stacked) {
            EXPECT_EQ(first, QRect(above.left(), above.top(), above.width(), above.height() / 2));
            EXPECT_EQ(third.top(), above.top() + above.height() / 2);
            EXPECT_EQ(third.bottom(), above.bottom());
            EXPECT_EQ(third.width(), above.width());
        } else {
            EXPECT_EQ(first, QRect(above.left(), above.top(), above.width() / 2, above.height()));
            EXPECT_EQ(third.left(), above.left() + above.width() / 2);
            EXPECT_EQ(third.right(), above.right());
            EXPECT_EQ(third.height(), above.height());
        }
    }
}

// The About box is one box for the whole run, shown modally through the dialog services.
TEST_F(FormMainTest, AboutShowsTheOneAboutBox) {
    // Two scripts are queued, one for each trigger, and both runs must show the same dialog
    // object.
    auto frame = m_fixture.Make();
    QList<QDialog*> shown;
    const auto record = [&](QDialog& dialog) {
        shown << &dialog;
        return static_cast<int>(QDialog::Accepted);
    };
    Services().DialogScripts = {record, record};
    frame->acAbout->trigger();
    frame->acAbout->trigger();
    EXPECT_EQ(Services().Dialogs, (QStringList{"TAboutBox", "TAboutBox"}));
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0], shown[1]);
    EXPECT_EQ(shown[0]->windowTitle(), QStringLiteral("About Vantorel Manger System"));
}

// The windows the frame opens ask their questions through the frame's dialog services.
TEST_F(FormMainTest, WindowsOfTheFrameUseItsDialogServices) {
    // The frame hands out the fixture's services. With nothing queued, the trap view's save
    // question counts as cancelled and Preferences as rejected, and neither gives a box.
    auto frame = m_fixture.Make();
    EXPECT_EQ(&frame->Services(), m_fixture.Services.get());
    frame->acTrapView->trigger();
    auto* view = qobject_cast<TFormTrapInfo*>(frame->TrapView());
    ASSERT_NE(view, nullptr);
    view->acSaveTrap->trigger(); // no answer queued: cancelled
    ASSERT_EQ(Services().FileQuestions.size(), 1u);
    EXPECT_TRUE(Services().FileQuestions[0].Save);
    frame->acPreferences->trigger(); // no script queued: rejected
    EXPECT_EQ(Services().Dialogs, QStringList{QStringLiteral("TFormPreferences")});
    EXPECT_TRUE(Boxes().isEmpty());
}

// The first start fills most of the screen (children tiled in it stay readable: on a
// 1280 x 900 screen 1152 x 810, not Qt's 853 x 600), maximised where the desktop does it;
// later starts open where the operator left the frame, maximised or not.
TEST_F(FormMainTest, OpensOverMostOfTheScreenFirstAndWhereItWasLeftAfterwards) {
    // Both examples are nine tenths of each side, centred. For a 1280 by 900 area that is 1152 by
    // 810 at 64,45. With the area starting at y 32 and 868 high, the height is 781 and y is 32 +
    // (868 - 781) / 2, which is 75.
    EXPECT_EQ(InitialFrameGeometry(QRect(0, 0, 1280, 900)), QRect(64, 45, 1152, 810));
    EXPECT_EQ(InitialFrameGeometry(QRect(0, 32, 1280, 868)), QRect(64, 75, 1152, 781));

    // The three frames share one settings file. The first has nothing saved, so it opens maximised
    // over the initial geometry. Closing it at half size saves that, so the second opens there
    // unmaximised. Closing the second while maximised makes the third open maximised, with the
    // half size kept as its normal size.
    QRect available;
    {
        auto frame = m_fixture.Make();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        available = frame->screen()->availableGeometry();
        EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(frame->normalGeometry(), InitialFrameGeometry(available));
        frame->showNormal();
        const QRect left(available.x() + 30, available.y() + 20, available.width() / 2,
                         available.height() / 2);
        frame->setGeometry(left);
        ASSERT_TRUE(frame->close());
    }
    {
        auto frame = m_fixture.Make();
        frame->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        EXPECT_FALSE(frame->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(frame->geometry(), QRect(available.x() + 30, available.y() + 20,
                                           available.width() / 2, available.height() / 2));
        frame->showMaximized();
        ASSERT_TRUE(frame->close());
    }
    auto frame = m_fixture.Make();
    frame->show();
    EXPECT_TRUE(frame->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(frame->normalGeometry().size(), QSize(available.width() / 2, available.height() / 2));
}

// Help's Contents and Index open the station's manual (the one the build made, beside the
// programs) in the desktop's viewer, at its contents and at its index.
TEST_F(FormMainTest, HelpOpensTheManualAtItsContentsAndItsIndex) {
    QList<QUrl> opened;
    // OpenUrl is replaced, so no viewer starts; each URL is recorded and reported as started.
    m_fixture.OpenUrl = [&opened](const QUrl& url) {
        opened << url;
        return true;
    };
    auto frame = m_fixture.Make();
    QStringList help;
    for (QAction* action : frame->mmHelp->actions())
        help << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(help, (QStringList{"&Contents", "&Index", "-", "&About ..."}));

    frame->acHelpContents->trigger();
    frame->acHelpIndex->trigger();
    EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join(u'\n').toStdString();
    // The manual is looked for beside the test program, and each URL must point at that file with
    // the anchor that the page holds.
    const QString manual = StationManualPath(QCoreApplication::applicationDirPath());
    ASSERT_FALSE(manual.isEmpty()) << "the build holds no manual";
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toLocalFile(), manual);
    EXPECT_EQ(opened[0].fragment(), QStringLiteral("contents"));
    EXPECT_EQ(opened[1].toLocalFile(), manual);
    EXPECT_EQ(opened[1].fragment(), QStringLiteral("index"));
    // The places the viewer is sent to exist in the page.
    QFile file(manual);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray html = file.readAll();
    EXPECT_TRUE(html.contains("<a name=\"contents\">"));
    EXPECT_TRUE(html.contains("<a name=\"index\">"));
}

// No manual, or no program to show it: the operator is told, with the file's place.
TEST_F(FormMainTest, HelpSaysWhyWhenThereIsNoManualOrNoViewer) {
    int calls = 0;
    bool viewerStarts = true;
    m_fixture.OpenUrl = [&](const QUrl&) {
        ++calls;
        return viewerStarts;
    };
    // With the manual missing, OpenUrl is never called and the box names the path it looked at.
    m_fixture.ManualPath = m_fixture.Dir.filePath(QStringLiteral("missing/manual.html"));
    {
        auto frame = m_fixture.Make();
        frame->acHelpContents->trigger();
        EXPECT_EQ(calls, 0);
        ASSERT_EQ(Boxes().size(), 1);
        EXPECT_TRUE(Boxes()[0].startsWith(QStringLiteral("Help: The manual of Vantorel Manager "
                                                         "System was not found.")))
            << Boxes()[0].toStdString();
        EXPECT_TRUE(Boxes()[0].contains(m_fixture.ManualPath));
    }
    Services().Boxes.clear();
    m_fixture.ManualPath = m_fixture.Dir.filePath(QStringLiteral("manual.html"));
    QFile manual(m_fixture.ManualPath);
    ASSERT_TRUE(manual.open(QIODevice::WriteOnly));
    manual.close();
    // With an empty manual present and the opener reporting failure, there is exactly one attempt,
    // and the box says no program could start, again with the path.
    viewerStarts = false;
    auto frame = m_fixture.Make();
    frame->acHelpIndex->trigger();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(Boxes().size(), 1);
    EXPECT_TRUE(
        Boxes()[0].contains(QStringLiteral("No program could be started to show the manual")));
    EXPECT_TRUE(Boxes()[0].contains(m_fixture.ManualPath));
}
