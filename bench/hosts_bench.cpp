// The hosts view with a large fleet: press F5, wait until every row is online, then keep
// polling for a while. Prints the time to all-online, the GUI thread's longest stall, the CPU
// share and resident memory while polling, and rows that went silent (lost answers).
//
//   hosts_bench --port AGENT_PORT --trap-port PORT --devices N [--seconds S] [--refresh MS]

#include "core/common/posted_events.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cstdio>
#include <sys/resource.h>

namespace {

// User and system CPU time of the whole process, summed across its threads. For example, 1.25 s of
// user time and 0.50 s of system time give 1.75.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Reads the number after key in the process's status file, for example "VmRSS:   123456 kB" gives
// 123456. It returns -1 when the file cannot be opened or no line starts with key.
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
    // The timer starts only in Start. Main restarts it per phase, so each phase reports its own
    // worst lateness.
    TStallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // For example, a tick 35 ms after the previous one counts as 25 ms late.
            const double late = (now - m_last) / 1e6 - 10.0;
            if (late > m_worst)
                m_worst = late;
            m_last = now;
        });
    }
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

    // Only the outermost event is timed. Events nested inside it pass through, and their time
    // counts within their parent's.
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
        if (ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = QStringLiteral("event %1 to %2")
                            .arg(type)
                            .arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        --m_depth;
        return handled;
    }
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

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    // Defaults are 60 s of polling at a 1000 ms refresh.
    int port = 0, trapPort = 0, devices = 0, seconds = 60, refresh = 1000;
    const QStringList args = app.arguments();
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
    }
    if (port <= 0 || trapPort <= 0 || devices <= 0) {
        std::fprintf(
            stderr,
            "usage: hosts_bench --port P --trap-port P --devices N [--seconds S] [--refresh MS]\n");
        return 2;
    }
    TOidManager::InitPseudoTypes();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = static_cast<quint16>(port);
    options.TrapPort = static_cast<quint16>(trapPort);
    options.DiscoveryTarget = QStringLiteral("127.255.255.255");
    SetSnmpOptions(options);

    TOrvManager orv;
    // Messages from the manager go to stderr, so they stay apart from the results on stdout.
    orv.OnMessage = [](const QString& text, const QString&) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    };
    TQtDialogServices services;
    auto* view = new TFormList(3000, 10000, refresh, &orv, services);
    orv.OnDiscoveryResponse = [view](const TORVResponse& response) {
        QCoreApplication::postEvent(
            view, new TPostedEvent<WM_DISCOVERY_RESPONSE, TORVResponse>(response));
    };
    view->resize(800, 600);
    view->show();
    THostRowsModel& model = view->Hosts().Model();
    // Online means an online status plus a filled uptime column, so a row that was discovered but
    // never polled does not count.
    auto countOnline = [&] {
        int online = 0;
        for (int i = 0; i < model.Count(); ++i) {
            const THostRow* row = model.Row(i);
            online += row->Device.Status == hsOnline && !row->SubItems[siUptime].isEmpty();
        }
        return online;
    };

    // Both phases wait in the event loop, as the station does: the driver itself must not
    // spin (it would eat a core of the two and count as the station's CPU).
    TStallMeter stalls;
    stalls.Start();
    app.ResetLongest();
    QElapsedTimer clock;
    clock.start();
    qint64 allOnlineMs = -1;
    {
        // Checked every 10 ms. The loop ends as soon as every device is online, or after 30 s from
        // F5.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, [&] {
            if (model.Count() == devices && countOnline() == devices) {
                allOnlineMs = clock.elapsed();
                loop.quit();
            } else if (clock.elapsed() >= 30000) {
                loop.quit();
            }
        });
        check.start(10);
        // Discovery is triggered after the check timer starts, and runs once loop.exec processes
        // events.
        view->acHostAutoDiscovery->trigger();
        loop.exec();
    }
    // found is the baseline for the polling phase; the rows missing from it are not counted as
    // silent later.
    const int found = model.Count();
    const double discoveryStall = stalls.Worst();
    std::printf("rows found            %d of %d\n", found, devices);
    if (allOnlineMs >= 0)
        std::printf("all rows online after %lld ms from F5\n", static_cast<long long>(allOnlineMs));
    else
        std::printf("all rows online after NOT REACHED (%d online after 30 s)\n", countOnline());
    std::printf("longest GUI stall     %.1f ms (discovery and identification)\n", discoveryStall);
    std::printf("longest event         %s\n", qPrintable(app.Longest()));
    app.ResetLongest();

    // Polling phase.
    stalls.Start();
    // Each one-second sample adds the rows found but not online. For example, 3 rows down for 2
    // samples add 6.
    int silentSamples = 0, minOnline = found;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int online = countOnline();
        minOnline = std::min(minOnline, online);
        silentSamples += found - online;
    });
    // Sampled once a second; with 60 s of polling that makes about 60 samples.
    sampler.start(1000);
    // CPU is measured only across the polling window, so discovery is excluded.
    const double cpuBefore = CpuSeconds();
    QElapsedTimer window;
    window.start();
    {
        QEventLoop loop;
        QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
        loop.exec();
    }
    const double cpu = CpuSeconds() - cpuBefore;
    // The measured wall time is used rather than the requested seconds, so that loop overshoot
    // does not inflate the share.
    const double wall = window.elapsed() / 1000.0;
    sampler.stop();
    std::printf("polling               %d s at %d ms refresh\n", seconds, refresh);
    // Relative to one core; worker threads can push the share above 100 %.
    std::printf("CPU share             %.1f %% of one core\n", 100.0 * cpu / wall);
    std::printf("resident memory       %ld kB (peak %ld kB)\n", StatusKb("VmRSS:"),
                StatusKb("VmHWM:"));
    std::printf("longest GUI stall     %.1f ms (polling)\n", stalls.Worst());
    std::printf("longest event         %s\n", qPrintable(app.Longest()));
    std::printf("rows not online       min online %d of %d; %d row-samples not online\n", minOnline,
                found, silentSamples);

    // Times closing and deleting the view, including teardown of its rows.
    QElapsedTimer closing;
    closing.start();
    view->close();
    delete view;
    std::printf("closing the view      %lld ms\n", static_cast<long long>(closing.elapsed()));
    // The exit status is 0 only when all rows came online within 30 s and every device was found.
    return allOnlineMs >= 0 && found == devices ? 0 : 1;
}
