// Device monitors under load: N monitors (one per simulated device) in the frame window, both
// polls at the given interval, the statistics charts visible. Prints the GUI thread's longest
// stall and the CPU share over the run, the resident memory per monitor, and the memory an
// hour of samples adds to one monitor (its histories filled and its chart holding that hour in
// a few hundred points per line). Peer, measured in the same run: Net-SNMP's snmpget reading
// the same variables as one poll of each kind, as CPU time per request.
//
//   monitor_bench --port AGENT_PORT --devices FILE [--seconds S] [--interval MS] [--peer N]
//
// FILE: the simulator's standard output (its "device" lines name the devices).

#include "core/monitor/monitor_polls.h"
#include "core/monitor/statistics_tree.h"
#include "core/snmp/mib_tables.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/form_main.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/monitor/form_device_info.h"
#include "gui/monitor/rate_chart.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QSettings>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <time.h>

namespace {

double CpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long RssKb() {
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return -1;
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Records how late a 10 ms timer fires: the GUI thread's stalls. On a shared machine a
// stall may be the system's (our thread waited for a core); the CPU time the GUI thread
// itself used between two ticks tells our own share of the longest one.
class TStallMeter {
public:
    TStallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = ThreadCpuMs();
            const double late = (now - m_last) / 1e6 - 10.0;
            if (late > m_worst) {
                m_worst = late;
                m_worstCpu = cpu - m_lastCpu;
            }
            m_busiest = std::max(m_busiest, cpu - m_lastCpu);
            m_over16 += late > 16.0;
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    void Start() {
        m_worst = m_worstCpu = m_busiest = 0;
        m_over16 = 0;
        m_clock.start();
        m_last = m_clock.nsecsElapsed();
        m_lastCpu = ThreadCpuMs();
        m_timer.start(10);
    }
    double Worst() const { return m_worst; }
    double WorstCpu() const { return m_worstCpu; }
    double Busiest() const { return m_busiest; }
    int Over16() const { return m_over16; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_lastCpu = 0;
    double m_worst = 0;
    double m_worstCpu = 0;
    double m_busiest = 0;
    int m_over16 = 0;
};

// The event loop for `ms`, sleeping when there is nothing to do (as the station's does).
void RunEvents(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// snmpget with the OIDs of one poll, `count` times; CPU ms per run.
double PeerCpuMsPerRequest(const QString& host, int port, const TMibArray& mibs, int count) {
    QStringList args = {"-v1",
                        "-c",
                        "public",
                        "-m",
                        "",
                        "-M",
                        "/nonexistent",
                        "-t",
                        "2",
                        "-r",
                        "0",
                        "-On",
                        QStringLiteral("%1:%2").arg(host).arg(port)};
    for (const TMib& mib : mibs)
        args << mib.Oid;
    const double before = CpuSeconds(RUSAGE_CHILDREN);
    int ok = 0;
    for (int i = 0; i < count; ++i) {
        QProcess snmpget;
        snmpget.start(QStringLiteral("snmpget"), args);
        ok += snmpget.waitForFinished(10000) && snmpget.exitCode() == 0;
    }
    if (ok < count)
        std::fprintf(stderr, "snmpget failed %d of %d times\n", count - ok, count);
    return (CpuSeconds(RUSAGE_CHILDREN) - before) * 1000.0 / count;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int port = 0, seconds = 60, interval = 1000, peerRuns = 40;
    bool chartsShown = true;
    bool hour = true;
    QString devicesFile;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        if (name == "--port")
            port = args[i + 1].toInt();
        else if (name == "--devices")
            devicesFile = args[i + 1];
        else if (name == "--seconds")
            seconds = std::clamp(args[i + 1].toInt(), 5, 600);
        else if (name == "--interval")
            interval = std::clamp(args[i + 1].toInt(), 100, 60000);
        else if (name == "--peer")
            peerRuns = std::clamp(args[i + 1].toInt(), 1, 500);
        else if (name == "--hour")
            hour = args[i + 1] != QLatin1String("0");
        else if (name == "--charts")
            chartsShown = args[i + 1] != QLatin1String("hidden");
    }
    QList<TDeviceInfo> devices;
    QFile list(devicesFile);
    if (port > 0 && list.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : list.readAll().split('\n')) {
            const QList<QByteArray> f = line.split('\t');
            if (f.size() == 6 && f[0] == "device") {
                TDeviceInfo device;
                device.Address = QString::fromLatin1(f[1]);
                device.ProductType = static_cast<uint8_t>(f[3].toInt());
                device.Features = 0x1A0;
                device.Status = hsOnline;
                devices << device;
            }
        }
    }
    if (devices.isEmpty()) {
        std::fprintf(stderr, "usage: monitor_bench --port P --devices SIMULATOR_OUTPUT "
                             "[--seconds S] [--interval MS] [--peer N]\n");
        return 2;
    }
    TOidManager::InitPseudoTypes();
    QTemporaryDir dir;
    TFormMain::TOptions options;
    options.Settings =
        std::make_shared<QSettings>(dir.filePath("settings.ini"), QSettings::IniFormat);
    options.TrapLogPath = dir.filePath("traplog.txt");
    options.OpenTrapPort = false;
    options.Services = std::make_shared<TQtDialogServices>();
    TFormMain frame(options);
    TSnmpOptions network = SnmpOptions();
    network.AgentPort = static_cast<quint16>(port);
    SetSnmpOptions(network);
    frame.setWindowState(Qt::WindowNoState);
    frame.resize(1920, 1080);
    frame.show();
    RunEvents(300);

    const long rssBefore = RssKb();
    QList<TFormDeviceInfo*> monitors;
    for (const TDeviceInfo& device : devices) {
        auto* monitor = new TFormDeviceInfo(device, 3000, frame.Services());
        frame.AddChild(monitor);
        monitors << monitor;
    }
    frame.MdiArea()->tileSubWindows();
    QElapsedTimer opening;
    opening.start();
    while (opening.elapsed() < 20000 &&
           std::any_of(monitors.begin(), monitors.end(),
                       [](const TFormDeviceInfo* m) { return m->Requesting(); }))
        RunEvents(50);
    int wireless = 0;
    for (TFormDeviceInfo* monitor : monitors) {
        monitor->SetPollInterval(interval);
        monitor->pgcDeviceInfo->setCurrentWidget(chartsShown ? monitor->tbsStatistics
                                                             : monitor->tbsAPInfo);
        // The "Wireless" branch: 14 lines on two axes.
        monitor->tvStatistics->setCurrentIndex(monitor->StatisticsTree().index(1, 0));
        monitor->StartPoll(TFormDeviceInfo::pkStatistics);
        monitor->StartPoll(TFormDeviceInfo::pkWireless);
        wireless += monitor->Polling(TFormDeviceInfo::pkWireless);
    }
    std::printf("monitors              %lld (%d with the wireless-state poll), polls every %d ms, "
                "charts %s\n",
                static_cast<long long>(monitors.size()), wireless, interval,
                chartsShown ? "shown" : "hidden");
    RunEvents(2000); // the polls settle

    TStallMeter stalls;
    stalls.Start();
    const double cpuBefore = CpuSeconds(RUSAGE_SELF);
    QList<int> samplesBefore;
    for (TFormDeviceInfo* monitor : monitors)
        samplesBefore << monitor->History(TFormDeviceInfo::pkStatistics).SampleCount() +
                             monitor->History(TFormDeviceInfo::pkWireless).SampleCount();
    QElapsedTimer run;
    run.start();
    RunEvents(seconds * 1000);
    const double wall = run.elapsed() / 1000.0;
    const double cpu = CpuSeconds(RUSAGE_SELF) - cpuBefore;
    int polls = 0, stopped = 0;
    for (int i = 0; i < monitors.size(); ++i) {
        polls += monitors[i]->History(TFormDeviceInfo::pkStatistics).SampleCount() +
                 monitors[i]->History(TFormDeviceInfo::pkWireless).SampleCount() - samplesBefore[i];
        stopped += !monitors[i]->Polling(TFormDeviceInfo::pkStatistics);
    }
    const long rssRunning = RssKb();
    std::printf("run                   %.1f s, %d polls answered, %d statistics polls stopped\n",
                wall, polls, stopped);
    std::printf("longest GUI stall     %.1f ms (goal: below 30 ms); the GUI thread ran %.1f ms "
                "of it\n",
                stalls.Worst(), stalls.WorstCpu());
    std::printf("GUI thread busiest    %.1f ms of CPU between two 10 ms ticks; %d ticks over "
                "16 ms late\n",
                stalls.Busiest(), stalls.Over16());
    std::printf("CPU share             %.1f %% of one core (GUI and poll threads)\n",
                100.0 * cpu / wall);
    const double ourMsPerPoll = polls > 0 ? cpu * 1000.0 / polls : 0;
    std::printf("CPU per poll          %.3f ms (request, tree or fields, history, chart)\n",
                ourMsPerPoll);
    std::printf("memory per monitor    %.0f kB resident (%ld kB for %lld monitors after the run)\n",
                double(rssRunning - rssBefore) / monitors.size(), rssRunning - rssBefore,
                static_cast<long long>(monitors.size()));

    // An hour of samples: the histories are rings sized for an hour at the poll interval,
    // allocated when the monitor opens; the chart holds the samples held, in at most about
    // 300 points per line.
    const TCounterHistory& h = monitors.first()->History(TFormDeviceInfo::pkStatistics);
    const TCounterHistory& w = monitors.first()->History(TFormDeviceInfo::pkWireless);
    const double ringKb = (h.Capacity() * (h.CounterCount() * 4.0 + 24.0) +
                           w.Capacity() * (w.CounterCount() * 4.0 + 24.0)) /
                          1024.0;
    std::printf("history rings         %.0f kB per monitor (%d + %d samples: one hour at %d ms)\n",
                ringKb, h.Capacity(), w.Capacity(), interval);
    if (hour) {
        // One monitor's data after an hour: its two histories fed an hour of samples, then
        // its charts (the "Wireless" branch, 14 lines, and link quality) built and kept
        // current through ten more minutes, as a monitor that runs for an hour has them.
        const long before = RssKb();
        TCounterHistory history(StatisticsCounters(ptWEB), interval);
        TCounterHistory quality(WirelessQualityCounters(), interval);
        QList<quint32> values(history.CounterCount(), 0);
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        int s = 0;
        const auto feed = [&] {
            ++s;
            for (int k = 0; k < values.size(); ++k)
                values[k] += static_cast<quint32>(k * 100 + s % 50);
            const quint32 up = static_cast<quint32>(qint64(s) * interval / 10);
            history.AddSample(up, values, start + qint64(s) * interval);
            quality.AddSample(up, {quint32(s % 16), 15}, start + qint64(s) * interval);
        };
        const int hourSamples = static_cast<int>(3600 * 1000 / interval);
        while (s < hourSamples)
            feed();
        const long histories = RssKb() - before;
        // Inside the frame, as a monitor's charts are (a window of their own would add its
        // own backing store).
        auto* holder = new QWidget;
        auto* layout = new QVBoxLayout(holder);
        auto* chartWidget = new TRateChart(history, holder);
        auto* qualityWidget = new TRateChart(quality, holder);
        layout->addWidget(chartWidget);
        layout->addWidget(qualityWidget);
        TRateChart& chart = *chartWidget;
        TRateChart& qualityChart = *qualityWidget;
        frame.AddChild(holder)->resize(400, 600);
        chart.SetCounters(history.CountersOf(QStringLiteral("Wireless")));
        qualityChart.SetCounters({0, 1});
        QApplication::processEvents();
        const long chartsBuilt = RssKb() - before - histories;
        for (int i = 0; i < hourSamples / 6; ++i) {
            feed();
            chart.Sync();
            qualityChart.Sync();
            if (i % 20 == 0)
                QApplication::processEvents(); // paints now and then, as the station does
        }
        QApplication::processEvents();
        const long total = RssKb() - before;
        // What stays in use, without the memory freed by the updates that the allocator
        // keeps for the next ones.
        malloc_trim(0);
        const long live = RssKb() - before;
        std::printf("an hour of samples    %ld kB for one monitor: histories %ld kB (%d + %d "
                    "samples), charts %ld kB (14 + 2 lines of %d points; %ld kB when built, "
                    "%ld kB after ten minutes of updates); %ld kB in use after giving back "
                    "freed memory\n",
                    total, histories, history.SampleCount(), quality.SampleCount(),
                    total - histories, static_cast<int>(chart.LinePoints(10).size()), chartsBuilt,
                    total - histories - chartsBuilt, live);
    }

    const TDeviceInfo& first = devices.first();
    const TMibArray statisticsMibs = StatisticsPollMibs(first.ProductType);
    const TMibArray wirelessMibs = WirelessStatePollMibs(first.ProductType);
    const double peerMs = (PeerCpuMsPerRequest(first.Address, port, statisticsMibs, peerRuns) +
                           PeerCpuMsPerRequest(first.Address, port, wirelessMibs, peerRuns)) /
                          2;
    std::printf("peer: snmpget         %.3f ms CPU per request (same variables, %d runs each)\n",
                peerMs, peerRuns);
    if (peerMs > 0)
        std::printf("ratio                 %.3f (our CPU per poll / snmpget CPU per request)\n",
                    ourMsPerPoll / peerMs);

    QElapsedTimer closing;
    closing.start();
    frame.close();
    std::printf("closing               %lld ms (every poll stopped)\n",
                static_cast<long long>(closing.elapsed()));
    return stalls.Worst() >= 0 && stopped == 0 ? 0 : 1;
}
