// Desktop notifications over QtDBus against a fake notification service on a private session
// bus: what a Notify call carries, one notification per storm (updates replace it), and the
// fallback when no service answers.

#include "core/events/event_station.h"
#include "fake_notifications.h"
#include "gui/app/form_main.h"
#include "gui/events/desktop_notifier.h"
#include "gui/events/frame_events.h"
#include "support/event_loop.h"
#include "support/scripted_dialog_services.h"

#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

using VantorelTest::WaitFor;

namespace {

TNotification Note(quint64 storm, const QString& summary, const QString& body,
                   TEventSeverity severity = TEventSeverity::Critical) {
    TNotification n;
    n.Storm = storm;
    n.Summary = summary;
    n.Body = body;
    n.Severity = severity;
    n.Events = 1;
    return n;
}

} // namespace

TEST(DesktopNotifier, NotifyCarriesTheEventAndStormUpdatesReplaceIt) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.Started()) << bus.ErrorText().toStdString();
    TFakeNotifications service;
    ASSERT_TRUE(bus.Serve(service));
    TDesktopNotifier notifier(bus.Connect("notifier-a"));
    int fellBack = 0;
    notifier.Fallback = [&](const TNotification&) { ++fellBack; };

    notifier.Show(Note(1, "offline: lobby (10.0.0.1)", "No answer <3> & gone"));
    // An update of the same storm before the service answered waits for its id.
    notifier.Show(Note(1, "2 alerts", "2 offline"));
    ASSERT_TRUE(WaitFor([&] { return service.Calls.size() == 2; }, 5000));
    const TFakeNotifications::TCall& first = service.Calls[0];
    EXPECT_EQ(first.App, "Vantorel Manager System");
    EXPECT_EQ(first.Replaces, 0u);
    EXPECT_EQ(first.Summary, "offline: lobby (10.0.0.1)");
    EXPECT_EQ(first.Body, "No answer &lt;3&gt; &amp; gone");
    EXPECT_EQ(first.Hints.value("urgency").toInt(), 2);
    EXPECT_EQ(first.Timeout, -1);
    EXPECT_EQ(service.Calls[1].Replaces, first.Id);
    EXPECT_EQ(service.Calls[1].Summary, "2 alerts");

    notifier.Show(Note(2, "restarted: roof (10.0.0.2)", "up for 3 s", TEventSeverity::Warning));
    ASSERT_TRUE(WaitFor([&] { return service.Calls.size() == 3; }, 5000));
    EXPECT_EQ(service.Calls[2].Replaces, 0u); // a new storm, a new notification
    EXPECT_EQ(service.Calls[2].Hints.value("urgency").toInt(), 1);
    EXPECT_TRUE(WaitFor([&] { return notifier.DeliveredCount() == 3; }, 5000));
    EXPECT_EQ(fellBack, 0);
}

TEST(DesktopNotifier, WithoutAnAnsweringServiceTheTrayTakesIt) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.Started()) << bus.ErrorText().toStdString();
    std::vector<TNotification> fallen;
    {
        // Nobody owns the service's name on this bus.
        TDesktopNotifier notifier(bus.Connect("notifier-b"));
        notifier.Fallback = [&](const TNotification& n) { fallen.push_back(n); };
        notifier.Show(Note(1, "offline: a", "x"));
        ASSERT_TRUE(WaitFor([&] { return fallen.size() == 1; }, 5000));
        EXPECT_EQ(fallen[0].Summary, "offline: a");
    }
    {
        // The service answers with an error.
        TFakeNotifications service;
        service.Fail = true;
        ASSERT_TRUE(bus.Serve(service));
        TDesktopNotifier notifier(bus.Connect("notifier-c"));
        notifier.Fallback = [&](const TNotification& n) { fallen.push_back(n); };
        notifier.Show(Note(1, "offline: b", "y"));
        ASSERT_TRUE(WaitFor([&] { return fallen.size() == 2; }, 5000));
        EXPECT_EQ(notifier.FellBackCount(), 1);
    }
    {
        // No connection at all.
        TDesktopNotifier notifier(QDBusConnection(QStringLiteral("never-connected")));
        notifier.Fallback = [&](const TNotification& n) { fallen.push_back(n); };
        notifier.Show(Note(1, "offline: c", "z"));
        EXPECT_EQ(fallen.size(), 3u); // at once, without a call
    }
}

TEST(DesktopNotifier, TheFrameNotifiesOncePerStorm) {
    TPrivateBus bus;
    ASSERT_TRUE(bus.Started()) << bus.ErrorText().toStdString();
    TFakeNotifications service;
    ASSERT_TRUE(bus.Serve(service));
    // The frame's notifier uses the session bus: this test's private one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.Address().toUtf8());

    QTemporaryDir dir;
    TFormMain::TOptions options;
    options.Settings = std::make_shared<QSettings>(dir.filePath("s.conf"), QSettings::IniFormat);
    options.TrapLogPath = dir.filePath("traplog.txt");
    options.OpenTrapPort = false;
    options.Services = std::make_shared<TScriptedDialogServices>();
    TFormMain frame(options);
    TFrameEvents& events = frame.Events();
    events.Gate().SetTimes(60000, 50);
    TEventEngine& engine = events.Station().Engine();

    // A storm: thirty devices go offline, and some restarts that notify too.
    for (int i = 0; i < 30; ++i) {
        TEventInput input;
        input.Kind = i % 10 == 9 ? TEventKind::Restarted : TEventKind::Offline;
        input.Host = QStringLiteral("10.0.0.%1").arg(i + 1);
        input.Text = QStringLiteral("gone");
        engine.Raise(input);
    }
    // Events that do not notify: information, and a muted host's.
    TEventInput quiet;
    quiet.Kind = TEventKind::NewDevice;
    quiet.Host = QStringLiteral("10.0.1.1");
    engine.Raise(quiet);
    engine.MuteHost(QStringLiteral("10.0.2.1"), engine.Now() + 60000);
    TEventInput muted;
    muted.Kind = TEventKind::Offline;
    muted.Host = QStringLiteral("10.0.2.1");
    engine.Raise(muted);

    ASSERT_TRUE(WaitFor(
        [&] { return !service.Calls.empty() && service.Calls.back().Summary == "30 alerts"; },
        5000))
        << (service.Calls.empty() ? std::string("no call")
                                  : service.Calls.back().Summary.toStdString());
    std::set<uint> ids;
    for (const auto& call : service.Calls)
        ids.insert(call.Id);
    EXPECT_EQ(ids.size(), 1u); // one notification, updated
    EXPECT_EQ(service.Calls.front().Summary, "offline: 10.0.0.1");
    EXPECT_TRUE(service.Calls.back().Body.startsWith("27 offline, 3 restarted"))
        << service.Calls.back().Body.toStdString();
    EXPECT_EQ(events.Notifier()->FellBackCount(), 0);
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}
