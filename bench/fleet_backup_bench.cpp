// A scheduled configuration backup of a large fleet while the hosts view polls it: discover N
// simulated devices, poll them for a while (the baseline), then back them all up into a
// temporary folder, a few at a time, as Preferences > Backups does, while the polls go on.
// Prints the GUI thread's longest stall and the longest gap between two polls of one row,
// for the baseline and during the backup, and the backup's time and outcome.
//
//   fleet_backup_bench --port AGENT_PORT --trap-port PORT --devices N [--seconds S]
//                      [--refresh MS] [--jobs J]

#include "core/common/posted_events.h"
#include "core/config/backup_run.h"
#include "core/hosts/host_list.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

// Records how late a 10 ms timer fires: the GUI thread's stalls.
class TStallMeter {
public:
    // Ticks only after Start, which must come before Worst means anything.
    TStallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // Lateness is the gap beyond the 10 ms period. For example, a tick 57 ms after the
            // last one gives 47 ms. An early tick gives a negative value and never raises the
            // worst.
            const double late = (now - m_last) / 1e6 - 10.0;
            if (late > m_worst)
                m_worst = late;
            m_last = now;
        });
    }
    // Can be called again to begin a new phase: it clears the worst, restarts the clock and
    // restarts the timer.
    void Start() {
        m_worst = 0;
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start(10);
    }
    double Worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// Times every event the GUI thread handles (the outermost ones): where a stall comes from.
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // A nested notify, for an event sent while another is being handled, passes through untimed.
    // Only outermost events are measured, so a nested event's time counts within its parent's.
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        // Keeps only the slowest event, with its numeric type and the receiver's class name.
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = QStringLiteral("event %1 to %2")
                            .arg(type)
                            .arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        --m_depth;
        return handled;
    }
    // Clears the record between phases. Unlike the stall meter, this needs no start, because
    // timing always runs.
    void ResetLongest() {
        m_longestMs = 0;
        m_longest.clear();
    }
    QString Longest() const {
        return QStringLiteral("%1 ms (%2)").arg(m_longestMs, 0, 'f', 1).arg(m_longest);
    }

private:
    int m_depth = 0;
    double m_longestMs = 0;
    QString m_longest;
};

} // namespace

namespace {

// The longest time between two polls of the same row since Reset.
class TPollGaps {
public:
    // Gaps are keyed by device address. The first poll of a row after Reset only stores its time;
    // gaps are measured from the second poll on. For example, polls at 1000 ms and 3100 ms give a
    // gap of 2100 ms.
    explicit TPollGaps(THostList& hosts) {
        m_clock.start();
        QObject::connect(&hosts, &THostList::RowPolled,
                         [this](const THostRow* row, const TMibArray*, quint8) {
                             const qint64 now = m_clock.elapsed();
                             auto it = m_last.find(row->Device.Address);
                             if (it != m_last.end())
                                 m_worst = std::max(m_worst, now - *it);
                             m_last[row->Device.Address] = now;
                             ++m_polls;
                         });
    }
    // Also clears the stored poll times, so that no gap spans two phases.
    void Reset() {
        m_last.clear();
        m_worst = 0;
        m_polls = 0;
    }
    qint64 Worst() const { return m_worst; }
    qint64 Polls() const { return m_polls; }

private:
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_last;
    qint64 m_worst = 0;
    qint64 m_polls = 0;
};

// Runs a nested event loop, so the GUI keeps working while main waits. It ends after ms, or
// earlier when done returns true; done is checked every 10 ms. Without done, only the time ends
// the wait.
void Wait(int ms, const std::function<bool()>& done = {}) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done && done())
            loop.quit();
    });
    check.start(10);
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is built, so no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    int port = 0, trapPort = 0, devices = 0, seconds = 10, refresh = 2000, jobs = 4;
    const QStringList args = app.arguments();
    // Arguments come in name and value pairs. Unknown names and a trailing name with no value are
    // ignored, and a non-numeric value reads as 0.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const int value = args[i + 1].toInt();
        if (name == "--port")
            port = value;
        else if (name == "--trap-port")
            trapPort = value;
        else if (name == "--devices")
            devices = value;
        else if (name == "--seconds")
            seconds = std::clamp(value, 1, 600);
        else if (name == "--refresh")
            refresh = value;
        else if (name == "--jobs")
            jobs = std::clamp(value, 1, 16);
    }
    if (port <= 0 || trapPort <= 0 || devices <= 0) {
        std::fprintf(stderr, "usage: fleet_backup_bench --port P --trap-port P --devices N "
                             "[--seconds S] [--refresh MS] [--jobs J]\n");
        return 2;
    }
    TOidManager::InitPseudoTypes();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = static_cast<quint16>(port);
    options.TrapPort = static_cast<quint16>(trapPort);
    // Discovery goes to the loopback broadcast address, where the simulated devices listen.
    options.DiscoveryTarget = QStringLiteral("127.255.255.255");
    SetSnmpOptions(options);

    TOrvManager orv;
    TQtDialogServices services;
    auto* view = new TFormList(3000, 10000, refresh, &orv, services);
    // Each discovery response is queued to the view as a posted event, to be handled later by the
    // GUI event loop rather than inside this callback.
    orv.OnDiscoveryResponse = [view](const TORVResponse& response) {
        QCoreApplication::postEvent(
            view, new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(response));
    };
    view->resize(800, 600);
    view->show();
    THostRowsModel& model = view->Hosts().Model();
    // A row counts as online only when its status is online and its uptime column has been filled,
    // meaning it was polled at least once.
    const auto online = [&] {
        int count = 0;
        for (int i = 0; i < model.Count(); ++i)
            count += model.Row(i)->Device.Status == hsOnline &&
                     !model.Row(i)->SubItems[siUptime].isEmpty();
        return count;
    };
    view->acHostAutoDiscovery->trigger();
    // Waits up to 60 s for every device to have a row and be online; the run goes on with whatever
    // was reached.
    Wait(60000, [&] { return model.Count() == devices && online() == devices; });
    std::printf("rows online           %d of %d\n", online(), devices);

    // The baseline phase: stalls, poll gaps and the slowest event are measured over the given
    // seconds of polling alone.
    TStallMeter stalls;
    TPollGaps gaps(view->Hosts());
    stalls.Start();
    gaps.Reset();
    app.ResetLongest();
    Wait(seconds * 1000);
    std::printf("baseline, %d s         longest GUI stall %.1f ms, longest poll gap %lld ms "
                "(refresh %d ms), %lld polls\n",
                seconds, stalls.Worst(), static_cast<long long>(gaps.Worst()), refresh,
                static_cast<long long>(gaps.Polls()));
    std::printf("longest event         %s\n", qPrintable(app.Longest()));
    const double baselineStall = stalls.Worst();
    const qint64 baselineGap = gaps.Worst();

    // Only rows that were actually discovered are backed up, which may be fewer than the device
    // count.
    QStringList addresses;
    for (int i = 0; i < model.Count(); ++i)
        addresses.append(model.Row(i)->Device.Address);
    // The temporary folder and its backups are removed when main returns.
    QTemporaryDir folder;
    // The backup run gets a factory; every manager it yields is opened with a 3000 ms timeout.
    TBackupRun run([] {
        auto manager = std::make_unique<TOidManager>();
        manager->Open();
        manager->SetTimeout(3000);
        return manager;
    });
    stalls.Start();
    gaps.Reset();
    app.ResetLongest();
    QElapsedTimer clock;
    clock.start();
    run.Start(addresses, folder.path(), 30, jobs);
    // Waits up to ten minutes for the backup to finish.
    Wait(600000, [&] { return !run.Busy(); });
    const qint64 took = clock.elapsed();
    // At least three poll intervals, so that every row is polled more than once meanwhile.
    Wait(static_cast<int>(std::max<qint64>(0, 3 * refresh - took)));
    std::printf("backup                %s in %lld ms, %d at a time\n",
                qPrintable(run.Summary().Text()), static_cast<long long>(took), jobs);
    std::printf("backup and after, %lld s  longest GUI stall %.1f ms, longest poll gap %lld ms, "
                "%lld polls\n",
                static_cast<long long>(clock.elapsed() / 1000), stalls.Worst(),
                static_cast<long long>(gaps.Worst()), static_cast<long long>(gaps.Polls()));
    std::printf("longest event         %s\n", qPrintable(app.Longest()));
    // A ratio is printed as 0 when its baseline was 0, so nothing is divided by zero.
    std::printf("ratio stall backup/baseline %.2f, poll gap backup/baseline %.2f\n",
                baselineStall > 0 ? stalls.Worst() / baselineStall : 0.0,
                baselineGap > 0 ? double(gaps.Worst()) / double(baselineGap) : 0.0);
    // The view is deleted here, while the orv manager and dialog services it was given still
    // exist.
    view->close();
    delete view;
    // The exit status is 1 when any device failed to back up.
    return run.Summary().Failed == 0 ? 0 : 1;
}
