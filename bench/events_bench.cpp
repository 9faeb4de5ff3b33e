// Events with a large fleet (bench/events_bench.sh): the station's frame window offscreen with
// the hosts view and the Events view open, polling DEVICES simulated devices.
//   1. SILENT of them go silent (through the simulator's control FIFO) and come back: the time
//      from each command to its "offline" and "back online" event, against the bound of
//      N polls + one interval (N = "Offline Polls").
//   2. A storm of COUNT traps from SENDERS devices (events_storm, run as a child): the rows it
//      becomes, what the rate limit counted, the trap log lines kept, the GUI thread's longest
//      stall, and resident memory before and after.
//
//   events_bench --port P --trap-port P --base ADDR --devices N --control FIFO
//                --storm-program PATH [--silent S] [--refresh MS] [--offline-polls N]
//                [--count C] [--senders K] [--third T]

#include "core/common/ipv4.h"
#include "core/events/event_station.h"
#include "core/hosts/host_list.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "core/traps/trap_log.h"
#include "gui/app/form_main.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/events/form_events.h"
#include "gui/events/frame_events.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

// Reads this process's /proc/self/status and returns the number after key. For "VmRSS:   123456
// kB", the text after the key is trimmed to "123456 kB" and its first word gives 123456. Returns
// -1 if the file cannot be read or the key is absent.
long StatusKb(const char* key) {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(strlen(key)))
                .trimmed()
                .split(' ')
                .first()
                .toLong();
    return -1;
}

// Records how late a 10 ms timer fires: the GUI thread's stalls.
class TStallMeter {
public:
    // Each tick measures the gap since the previous one, less the 10 ms period: a tick 35 ms after
    // the last counts as 25 ms late.
    TStallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_worst = std::max(m_worst, (now - m_last) / 1e6 - 10.0);
            m_last = now;
        });
    }
    // Clears the worst value and restarts the clock, so each phase reports only its own stalls.
    void Start() {
        m_worst = 0;
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_timer.start(10);
    }
    // Counts only gaps ended by a tick; a stall still going on when this is read is not included,
    // and the timer keeps running.
    double Worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// Times every event the GUI thread handles (the outermost ones): whether a stall was the
// station's own work or the machine's (a loaded machine leaves the thread unscheduled).
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    // m_depth is raised before the check, so only the outermost event is timed. Events dispatched
    // inside it, for instance by a nested event loop, add to the outer event's time and are not
    // recorded on their own.
    bool notify(QObject* receiver, QEvent* event) override {
        if (m_depth++ > 0) {
            const bool handled = QApplication::notify(receiver, event);
            --m_depth;
            return handled;
        }
        QElapsedTimer clock;
        clock.start();
        // Thread CPU time is sampled around the same dispatch. When ms is far above cpu, the
        // thread was waiting or was not scheduled rather than working.
        const double cpuBefore = ThreadCpuMs();
        const int type = event->type();
        const bool handled = QApplication::notify(receiver, event);
        const double ms = clock.nsecsElapsed() / 1e6;
        const double cpu = ThreadCpuMs() - cpuBefore;
        // The longest event is chosen by wall-clock time and described by its event type, the
        // receiver's class and the CPU it used.
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = QStringLiteral("event %1 to %2, %3 ms of it on the CPU")
                            .arg(type)
                            .arg(QString::fromLatin1(receiver->metaObject()->className()))
                            .arg(cpu, 0, 'f', 1);
        }
        // Tracked on its own, so it may come from a different event than the longest one.
        m_busiestMs = std::max(m_busiestMs, cpu);
        --m_depth;
        return handled;
    }
    void ResetLongest() {
        m_longestMs = 0;
        m_busiestMs = 0;
        m_longest.clear();
    }
    // The longest event by the clock (the GUI thread may have waited for a core meanwhile) and
    // the most CPU one event took on the GUI thread.
    QString Longest() const {
        return QStringLiteral("%1 ms (%2); most CPU in one event %3 ms")
            .arg(m_longestMs, 0, 'f', 1)
            .arg(m_longest)
            .arg(m_busiestMs, 0, 'f', 1);
    }

private:
    // CLOCK_THREAD_CPUTIME_ID gives the CPU time of the calling thread, here the GUI thread,
    // converted to milliseconds.
    static double ThreadCpuMs() {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
    }

    int m_depth = 0;
    double m_busiestMs = 0;
    double m_longestMs = 0;
    QString m_longest;
};

// Runs the event loop until `done` or `timeoutMs`; true when done.
bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    // A nested event loop checks done every 10 ms and quits when it is true or the time is up. The
    // result is done() at the end, so a time-out returns false. With a done that is always false,
    // this is a fixed wait that keeps events flowing.
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
        if (done() || clock.elapsed() >= timeoutMs)
            loop.quit();
    });
    check.start(10);
    if (!done())
        loop.exec();
    return done();
}

// Max and Median return -1 when no value was recorded. Median takes the upper middle: for [10, 20,
// 30, 40] it returns sorted[2] = 30.
struct TLatency {
    QList<qint64> Ms;
    qint64 Max() const { return Ms.isEmpty() ? -1 : *std::max_element(Ms.begin(), Ms.end()); }
    qint64 Median() const {
        if (Ms.isEmpty())
            return -1;
        QList<qint64> sorted = Ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

} // namespace

int main(int argc, char** argv) {
    // Set before the application object is built, so the window needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    int port = 0, trapPort = 0, devices = 0, silent = 100, refresh = 1000, offlinePolls = 3;
    int count = 50000, senders = 500, third = 200;
    QString base, control, stormProgram;
    const QStringList args = app.arguments();
    // Arguments are read in name/value pairs. Unknown names are ignored, and so is a last name
    // with no value. Numeric options are clamped to their ranges.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == "--port")
            port = value.toInt();
        else if (name == "--trap-port")
            trapPort = value.toInt();
        else if (name == "--base")
            base = value;
        else if (name == "--devices")
            devices = std::clamp(value.toInt(), 1, 20000);
        else if (name == "--silent")
            silent = value.toInt();
        else if (name == "--refresh")
            refresh = std::clamp(value.toInt(), 1000, 999000);
        else if (name == "--offline-polls")
            offlinePolls = std::clamp(value.toInt(), 1, 100);
        else if (name == "--count")
            count = std::clamp(value.toInt(), 1, 1000000);
        else if (name == "--senders")
            senders = std::clamp(value.toInt(), 1, 60000);
        else if (name == "--third")
            third = std::clamp(value.toInt(), 1, 254);
        else if (name == "--control")
            control = value;
        else if (name == "--storm-program")
            stormProgram = value;
    }
    const std::optional<uint32_t> first = ParseIpv4(base);
    if (port <= 0 || trapPort <= 0 || devices <= 0 || !first || control.isEmpty() ||
        stormProgram.isEmpty()) {
        std::fprintf(stderr, "usage: events_bench --port P --trap-port P --base ADDR --devices N "
                             "--control FIFO --storm-program PATH [--silent S] [--refresh MS] "
                             "[--offline-polls N] [--count C] [--senders K] [--third T]\n");
        return 2;
    }
    // Cannot silence more devices than are polled; negative values become 0.
    silent = std::clamp(silent, 0, devices);
    QStringList addresses;
    for (int i = 0; i < devices; ++i)
        addresses << FormatIpv4(*first + static_cast<uint32_t>(i));
    QFile commands(control);
    // Unbuffered append, so each command line is written to the simulator's FIFO as soon as
    // command() runs.
    if (!commands.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        std::fprintf(stderr, "cannot write to %s\n", qPrintable(control));
        return 1;
    }
    const auto command = [&commands](const QString& line) {
        commands.write((line + QLatin1Char('\n')).toUtf8());
    };

    // Settings live in a temporary directory. The 1000 ms "Time Out" is the time-out the bounds
    // below add to each poll.
    TOidManager::InitPseudoTypes();
    QTemporaryDir dir;
    auto settings = std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    settings->setValue("Time Out", "1000");
    settings->setValue("HostView/Refresh Interval", QString::number(refresh));
    settings->setValue("Network/Agent Port", QString::number(port));
    settings->setValue("Network/Trap Port", QString::number(trapPort));
    settings->setValue("Alerts/Offline Polls", QString::number(offlinePolls));
    settings->sync();
    TFormMain::TOptions options;
    options.Settings = settings;
    options.TrapLogPath = dir.filePath("traplog.txt");
    options.EventLogPath = dir.filePath("events.jsonl");
    options.EventNotifications = false;
    options.Services = std::make_shared<TQtDialogServices>();
    // The factory is registered before the frame is built. Any view that is not a TFormList fails
    // the qobject_cast below and ends the run.
    TFormMain::SetHostsViewFactory([](TFormMain& frame) -> QWidget* {
        return new TFormList(frame.Timeout(), frame.DiscoveryTimeout(), frame.RefreshInterval(),
                             &frame.OrvManager(), frame.Services());
    });
    TFormMain frame(options);
    frame.setWindowState(Qt::WindowNoState);
    frame.resize(1600, 1000);
    frame.show();
    frame.acDeviceList->trigger();
    auto* view = qobject_cast<TFormList*>(frame.HostsView());
    frame.Events().OpenEventView();
    TEventStation& station = frame.Events().Station();
    TEventModel& model = station.Model();
    if (!view) {
        std::fprintf(stderr, "no hosts view\n");
        return 1;
    }

    // When each event of phase 1 arrived, by host.
    QHash<QString, qint64> offlineAt, onlineAt;
    QElapsedTimer clock;
    clock.start();
    // Only the first Offline and the first BackOnline event per host are recorded, so later
    // repeats for the same host do not move its time.
    QObject::connect(&station.Engine(), &TEventEngine::EventOpened, [&](const TEventRecord& r) {
        if (r.Kind == TEventKind::Offline && !offlineAt.contains(r.Host))
            offlineAt.insert(r.Host, clock.elapsed());
        else if (r.Kind == TEventKind::BackOnline && !onlineAt.contains(r.Host))
            onlineAt.insert(r.Host, clock.elapsed());
    });

    THostList& hosts = view->Hosts();
    hosts.AddHosts(addresses);
    // A row counts as online only when its status is hsOnline and its uptime column is filled,
    // that is, once a poll has returned data.
    const auto online = [&] {
        int n = 0;
        for (int i = 0; i < hosts.Model().Count(); ++i)
            n += hosts.Model().Row(i)->Device.Status == hsOnline &&
                 !hosts.Model().Row(i)->SubItems[siUptime].isEmpty();
        return n;
    };
    const bool allOnline = WaitUntil([&] { return online() == devices; }, 60000);
    std::printf("devices               %d polled every %d ms (time-out 1000 ms), %s\n", devices,
                refresh, allOnline ? "all online" : "NOT all online within 60 s");
    // A fixed wait of two intervals before phase 1, with nothing to test.
    WaitUntil([] { return false; }, 2 * refresh); // every row settled

    // 1. silent and back.
    TStallMeter stalls;
    stalls.Start();
    app.ResetLongest();
    QStringList quiet;
    // Silenced devices are spread evenly: with 1000 devices and 100 silent, index i*1000/100 picks
    // every tenth (0, 10, ... 990). With silent 0 the list is empty, and max(1, ...) avoids a
    // division by zero.
    for (int i = 0; i < silent; ++i)
        quiet << addresses[(i * devices) / std::max(1, silent)];
    const qint64 silencedAt = clock.elapsed();
    for (const QString& host : quiet)
        command(QStringLiteral("silent ") + host);
    // Each of N polls may take one interval plus the 1000 ms time-out, and the first may come one
    // interval later. With the defaults: 3 × (1000 + 1000) + 1000 = 7000 ms. The wait allows three
    // times the bound.
    const qint64 offlineBound = qint64(offlinePolls) * (refresh + 1000) + refresh;
    WaitUntil([&] { return offlineAt.size() >= quiet.size(); }, int(offlineBound * 3));
    const qint64 restoredAt = clock.elapsed();
    for (const QString& host : quiet)
        command(QStringLiteral("normal ") + host);
    // Defaults give 1000 + 1000 + 1000 = 3000 ms; the wait allows five times that.
    const qint64 onlineBound = refresh + 1000 + refresh;
    WaitUntil([&] { return onlineAt.size() >= quiet.size(); }, int(onlineBound * 5));
    TLatency offline, back;
    int unexpected = 0;
    // Latencies are measured from the moment the first command was written, not from each host's
    // own command. A host whose event never came is left out and shows in the "N of M" count.
    for (const QString& host : quiet) {
        if (offlineAt.contains(host))
            offline.Ms << offlineAt.value(host) - silencedAt;
        if (onlineAt.contains(host))
            back.Ms << onlineAt.value(host) - restoredAt;
    }
    // Offline events for hosts that were never silenced.
    for (auto it = offlineAt.constBegin(); it != offlineAt.constEnd(); ++it)
        unexpected += quiet.contains(it.key()) ? 0 : 1;
    // "met" requires an event for every silenced host and the longest within the bound.
    std::printf("offline events        %lld of %lld, median %lld ms, longest %lld ms; bound "
                "%d polls + one interval = %lld ms: %s\n",
                static_cast<long long>(offline.Ms.size()), static_cast<long long>(quiet.size()),
                static_cast<long long>(offline.Median()), static_cast<long long>(offline.Max()),
                offlinePolls, static_cast<long long>(offlineBound),
                offline.Ms.size() == quiet.size() && offline.Max() <= offlineBound ? "met"
                                                                                   : "MISSED");
    std::printf("back online events    %lld of %lld, median %lld ms, longest %lld ms; bound one "
                "poll + one interval = %lld ms: %s\n",
                static_cast<long long>(back.Ms.size()), static_cast<long long>(quiet.size()),
                static_cast<long long>(back.Median()), static_cast<long long>(back.Max()),
                static_cast<long long>(onlineBound),
                back.Ms.size() == quiet.size() && back.Max() <= onlineBound ? "met" : "MISSED");
    std::printf("offline of others     %d (devices that answered all along)\n", unexpected);
    std::printf("longest GUI stall     %.1f ms (polling, silences and returns); longest event "
                "handled %s\n",
                stalls.Worst(), qPrintable(app.Longest()));

    // 2. the storm.
    WaitUntil([] { return false; }, 1000);
    model.FlushChanges();
    // Baselines: every storm figure below is a difference from these, so rows, events and trap
    // lines from phase 1 are not counted.
    const int rowsBefore = model.Count();
    const quint64 raisedBefore = station.Engine().RaisedCount();
    const quint64 suppressedBefore = station.Engine().SuppressedCount();
    const int trapLinesBefore = frame.TrapLog().Count();
    const long rssBefore = StatusKb("VmRSS:");
    {
        // Creates the trap log if it is absent. events_storm opens it read-only and exits if it
        // cannot, and it counts only lines added after its start.
        QFile log(options.TrapLogPath); // the storm program watches it from the start
        log.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    stalls.Start();
    app.ResetLongest();
    QProcess storm;
    // Arguments in events_storm's order: PORT COUNT SENDERS THIRD FILE IDLE_MS, with a 3000 ms
    // idle wait.
    storm.start(stormProgram,
                {QString::number(trapPort), QString::number(count), QString::number(senders),
                 QString::number(third), options.TrapLogPath, QStringLiteral("3000")});
    // Waits up to 120 s for the storm process to exit, then 500 ms more for events still queued.
    WaitUntil([&] { return storm.state() == QProcess::NotRunning; }, 120000);
    WaitUntil([] { return false; }, 500);
    model.FlushChanges();
    const double stormStall = stalls.Worst();
    const QString stormLine = QString::fromUtf8(storm.readAllStandardOutput()).trimmed();
    const int rows = model.Count() - rowsBefore;
    const int kept = frame.TrapLog().Count() - trapLinesBefore;
    std::printf("storm                 %s\n", qPrintable(stormLine));
    std::printf("trap log              %d of %d traps kept (%s)\n", kept, count,
                kept == count ? "none missing" : "SOME MISSING");
    std::printf(
        "storm events          %llu raised, %d rows, %llu counted as suppressed; rows "
        "per 1000 traps %.1f\n",
        static_cast<unsigned long long>(station.Engine().RaisedCount() - raisedBefore), rows,
        static_cast<unsigned long long>(station.Engine().SuppressedCount() - suppressedBefore),
        rows * 1000.0 / std::max(1, kept));
    std::printf("longest GUI stall     %.1f ms (the storm; goal under 50 ms); longest event "
                "handled %s\n",
                stormStall, qPrintable(app.Longest()));
    // VmHWM is the peak resident size over the whole run, not just the storm.
    const long rssAfter = StatusKb("VmRSS:");
    std::printf("resident memory       %ld KiB before the storm, %ld KiB after (%+ld KiB); peak "
                "%ld KiB; rows are bounded by %d, the storm's by the rate limit (%d/s)\n",
                rssBefore, rssAfter, rssAfter - rssBefore, StatusKb("VmHWM:"), model.MaxRows(),
                station.Rules().RateLimit);
    frame.close();
    return 0;
}
