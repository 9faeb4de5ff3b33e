// The frame window against real peers over loopback: traps sent by Net-SNMP's snmptrap become
// trap-log lines, and discovery answers of the device simulator reach the hosts view.

#include "core/common/posted_events.h"
#include "core/traps/trap_log.h"
#include "frame_test_support.h"
#include "gui/traps/form_trap_info.h"
#include "support/devsim_process.h"
#include "support/event_loop.h"
#include "support/free_port.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

// A stand-in hosts view that keeps the discovery answers posted to it.
class TAnswerSink : public QWidget {
public:
    // Each entry is the Data payload of one posted discovery event, appended in arrival order and
    // never cleared, so a poll sees every answer so far.
    QList<TORVResponse> Answers;

protected:
    // Discovery answers arrive as a custom event type and are recognised by its number. The event
    // is cast to the TPostedEvent template that carries a TORVResponse, and returning true marks
    // it handled. Every other event goes on to QWidget::event, so the widget still behaves as a
    // normal widget.
    bool event(QEvent* e) override {
        if (e->type() == static_cast<QEvent::Type>(WM_DISCOVERY_RESPONSE)) {
            Answers << static_cast<TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>*>(e)->Data;
            return true;
        }
        return QWidget::event(e);
    }
};

using VantorelTest::WaitFor;

class FrameWireTest : public ::testing::Test {
protected:
    // The discovery test installs a factory lambda that captures a local by reference, so it is
    // reset here to keep it from reaching into later tests.
    void TearDown() override { TFormMain::SetHostsViewFactory({}); }
    // "caption: text" of every box the frames showed so far.
    QStringList Boxes() const { return m_fixture.Services->BoxLines(); }
    // Writes straight into the fixture's settings file under the Network group. The tests call it
    // before Make, so the frame built afterwards reads the value. The QSettings object writes its
    // changes when it goes out of scope at the end of this method.
    void SetNetwork(const QString& key, const QString& value) {
        QSettings settings(m_fixture.SettingsPath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Network/") + key, value);
    }

    TFrameFixture m_fixture;
};

// Runs snmptrap for one version 1 trap with community "public" to the loopback port, with trapArgs
// appended after the target. It returns true only if the process ends within 5 seconds with exit
// code 0, so a missing program or a hang gives false.
bool SendTrap(quint16 port, const QStringList& trapArgs) {
    QProcess trap;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("MIBS"), QString()); // numeric OIDs only, no MIB loading
    trap.setProcessEnvironment(env);
    QStringList args{QStringLiteral("-v"), QStringLiteral("1"), QStringLiteral("-c"),
                     QStringLiteral("public"), QStringLiteral("127.0.0.1:%1").arg(port)};
    trap.start(QStringLiteral("snmptrap"), args + trapArgs);
    return trap.waitForFinished(5000) && trap.exitCode() == 0;
}

} // namespace

// Opens the trap port on a free UDP port that is written into the settings first. An empty box
// list shows that opening it raised no message.
TEST_F(FrameWireTest, TrapsFromSnmptrapBecomeTrapLines) {
    if (QStandardPaths::findExecutable(QStringLiteral("snmptrap")).isEmpty())
        GTEST_SKIP() << "snmptrap not installed";
    const quint16 port = TestSupport::FreeUdpPort();
    SetNetwork(QStringLiteral("Trap Port"), QString::number(port));
    auto frame = m_fixture.Make(true);
    ASSERT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    ASSERT_NE(frame->OrvManager().State(), 0);
    // Triggering the action is what creates the trap view, so TrapView() can be cast and its rows
    // compared with the log later.
    frame->acTrapView->trigger();
    auto* view = qobject_cast<TFormTrapInfo*>(frame->TrapView());
    ASSERT_NE(view, nullptr);

    // enterprise, agent, generic, specific, uptime [, varbind]
    ASSERT_TRUE(SendTrap(port, {"1.3.6.1.4.1.6923.3", "127.0.0.1", "6", "12", "55"}));
    ASSERT_TRUE(SendTrap(port, {"1.3.6.1.4.1.9", "127.0.0.1", "0", "0", "55"})); // foreign
    ASSERT_TRUE(SendTrap(port, {"1.3.6.1.4.1.6923.1", "127.0.0.1", "2", "0", "55",
                                "1.3.6.1.2.1.2.2.1.1.3", "i", "3"}));
    // Only two of the three traps count toward this wait, because the middle one is expected to be
    // dropped.
    ASSERT_TRUE(WaitFor([&] { return frame->TrapLog().Count() >= 2; }, 5000));
    // Give a stray foreign trap the chance to show up, had it been accepted.
    WaitFor([] { return false; }, 200);
    const QStringList lines = frame->TrapLog().Lines();
    // Exactly two lines proves the foreign enterprise was refused, not just slow.
    ASSERT_EQ(lines.size(), 2) << lines.join('\n').toStdString();
    // Each line has three tab-separated fields. Field 1 is the agent and field 2 the text.
    // Specific trap 12 under the first enterprise gives "Trap 12", and generic 2 with the varbind
    // value 3 gives the interface sentence.
    const QStringList first = lines[0].split('\t');
    const QStringList second = lines[1].split('\t');
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    EXPECT_EQ(first[1], QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first[2], QStringLiteral("Trap 12"));
    EXPECT_EQ(second[2], QStringLiteral("An interface 3 has changed from the up to down state."));
    EXPECT_EQ(view->RowLines(), lines);
    // Appended to the file as they arrived.
    EXPECT_EQ(TTrapLog::ReadLines(m_fixture.TrapLogPath()), lines);
}

// Each target, a broadcast address and a /29 range, gets a fresh frame with a new trap port and
// the simulator's agent port. The simulator's Devices() list is the expected result.
TEST_F(FrameWireTest, DiscoveryAnswersOfTheSimulatorReachTheHostsView) {
    TestSupport::DevsimProcess sim;
    if (!QFile::exists(TestSupport::DevsimProcess::Program()))
        GTEST_SKIP() << "device simulator not built";
    ASSERT_TRUE(sim.Start({"--fleet", "1:1,5:1,3:1"})) << sim.ErrorText().toStdString();
    struct TCase {
        const char* Target;
    };
    const TCase cases[] = {{"127.255.255.255"}, {"127.0.1.0/29"}};
    for (const TCase& c : cases) {
        SetNetwork(QStringLiteral("Trap Port"), QString::number(TestSupport::FreeUdpPort()));
        SetNetwork(QStringLiteral("Agent Port"), QString::number(sim.Port()));
        SetNetwork(QStringLiteral("Discovery Target"), QString::fromLatin1(c.Target));
        auto frame = m_fixture.Make(true);
        TAnswerSink* sink = nullptr;
        // The factory must be set before acDeviceList is triggered, since that is when the hosts
        // view is created; the lambda records the new widget in sink.
        TFormMain::SetHostsViewFactory([&](TFormMain&) { return sink = new TAnswerSink; });
        frame->acDeviceList->trigger();
        ASSERT_NE(sink, nullptr);
        frame->OrvManager().Discover();
        QMap<QString, int> types; // address -> product type of its best answer
        ASSERT_TRUE(WaitFor(
            [&] {
                // An agent can answer more than once, so the map keeps the highest product type
                // per address; answers of 0 then 5 for one address keep 5. Rescanning every answer
                // on each poll is harmless because max does not change the result.
                for (const TORVResponse& answer : sink->Answers)
                    types[answer.Agent] = std::max(types.value(answer.Agent), answer.ProductType);
                return types.size() >= 3 &&
                       std::all_of(types.cbegin(), types.cend(), [](int t) { return t > 0; });
            },
            5000))
            << c.Target << ": " << types.size() << " agents";
        // A device that never answered reads back as 0 from value(), so it fails here.
        for (const TestSupport::DevsimDevice& device : sim.Devices())
            EXPECT_EQ(types.value(device.Address), device.ProductType)
                << c.Target << " " << device.Address.toStdString();
        EXPECT_TRUE(Boxes().isEmpty()) << Boxes().join('\n').toStdString();
    }
}
