// The configuration dialog against a slow device: how long the GUI thread stalls while the
// dialog opens (its IP page is read) and while its Wireless tab is read, with the dialog's
// requests on its worker; then, as the old behaviour measured in the same run, the same page
// loads through the same page models on the GUI thread.
//
//   config_dialog_bench --port AGENT_PORT --address ADDRESS [--timeout MS]
//
// The device should answer slowly (the simulator's "slow ADDR MS"); --timeout (default 5000)
// must be longer than its delay.

#include "core/config/cfg_dialog_model.h"
#include "core/config/config_host.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/config/form_cfg_dialog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTabWidget>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// Records how late a 10 ms timer fires: the GUI thread's stalls.
class TStallMeter {
public:
    TStallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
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
    // The stall still going on counts too (a wait that never let the timer fire).
    double Stop() {
        const double late = (m_clock.nsecsElapsed() - m_last) / 1e6 - 10.0;
        if (late > m_worst)
            m_worst = late;
        m_timer.stop();
        return m_worst;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// Runs the event loop until `done` or `ms` passed; false on time-out.
bool RunUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

QString Argument(const QStringList& args, const QString& name, const QString& fallback = {}) {
    const qsizetype at = args.indexOf(name);
    return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString address = Argument(args, QStringLiteral("--address"));
    const int port = Argument(args, QStringLiteral("--port")).toInt();
    const int timeout = Argument(args, QStringLiteral("--timeout"), QStringLiteral("5000")).toInt();
    if (address.isEmpty() || port <= 0) {
        std::fprintf(stderr, "usage: config_dialog_bench --port PORT --address ADDRESS "
                             "[--timeout MS]\n");
        return 2;
    }
    TOidManager::InitPseudoTypes();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = port;
    SetSnmpOptions(options);

    TOidManager manager;
    manager.Open();
    manager.SetTimeout(timeout);
    TDeviceInfo host;
    try {
        host = IdentifyHost(manager, address);
    } catch (const EError& error) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(address), qPrintable(error.Message()));
        return 1;
    }
    const TCfgDialogInfo* info = CfgDialogFor(host.ProductType);
    if (!info) {
        std::fprintf(stderr, "%s has no configuration dialog\n", qPrintable(address));
        return 1;
    }

    TQtDialogServices services;
    TStallMeter meter;
    QElapsedTimer clock;

    // The dialog: opened, its IP page read; then its Wireless tab.
    auto dialog = CreateCfgDialog(host, services, timeout);
    const int wireless = dialog->Model().FindPage(QStringLiteral("Wireless"));
    meter.Start();
    clock.start();
    dialog->show();
    if (!RunUntil([&] { return dialog->PageLoaded(0); }, 60000)) {
        std::fprintf(stderr, "the dialog's IP page was not read\n");
        return 1;
    }
    const qint64 ipMs = clock.restart();
    QTimer::singleShot(0, dialog.get(), [&] { dialog->PageControl()->setCurrentIndex(wireless); });
    if (!RunUntil([&] { return dialog->PageLoaded(wireless); }, 60000)) {
        std::fprintf(stderr, "the dialog's Wireless page was not read\n");
        return 1;
    }
    const qint64 wirelessMs = clock.elapsed();
    const double ours = meter.Stop();
    dialog.reset();

    // The old way: the same pages read through the same models on the GUI thread, each load
    // measured on its own (an operator's clicks came between them).
    TCfgDialogModel model(*info, host, &manager);
    const auto oldLoad = [&](int page, qint64& ms) {
        meter.Start();
        clock.start();
        QTimer::singleShot(0, [&model, page] { model.LoadPage(page); });
        RunUntil([&] { return model.PageLoaded(page); }, 60000);
        ms = clock.elapsed();
        return meter.Stop();
    };
    qint64 oldIpMs = 0;
    qint64 oldWirelessMs = 0;
    const double oldIp = oldLoad(0, oldIpMs);
    const double old = std::max(oldIp, oldLoad(wireless, oldWirelessMs));

    std::printf("device %s (%s), request time-out %d ms\n", qPrintable(address),
                qPrintable(ProductTypeName(host.ProductType)), timeout);
    std::printf("dialog, requests on its worker:    IP page %lld ms, Wireless page %lld ms, "
                "longest GUI stall %.1f ms\n",
                static_cast<long long>(ipMs), static_cast<long long>(wirelessMs), ours);
    std::printf("old way, requests on the GUI thread: IP page %lld ms, Wireless page %lld ms, "
                "longest GUI stall %.1f ms\n",
                static_cast<long long>(oldIpMs), static_cast<long long>(oldWirelessMs), old);
    std::printf("ratio longest stall ours/old: %.4f (goal: ours under 50 ms)\n",
                old > 0 ? ours / old : 0.0);
    return 0;
}
