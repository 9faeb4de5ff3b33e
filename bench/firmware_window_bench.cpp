// Driver of bench/firmware_window_bench.sh: one firmware upgrade run, offscreen, while a
// 10 ms timer on the GUI thread records how late it fires (the GUI thread's longest stall).
//
//   --mode window   the Upgrade Firmware window as an operator runs it (path, Upgrade, wait)
//   --mode inline   the same run on the GUI thread, events let run after every block: how
//                   the window ran before its work moved to a worker (the peer)
//
//   firmware_window_bench --mode window|inline --port AGENT_PORT --tftp-port PORT
//                         --hosts A[,B...] --image FILE [--receive-timeout MS]
//                         [--verify-timeout MS]
//
// Prints "longest GUI stall", "run", "outcome" lines.

#include "core/firmware/firmware_upgrade.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/busy_input_guard.h"
#include "gui/app/dialog_services.h"
#include "gui/firmware/form_update_firmware.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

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
    double Worst() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_worst = 0;
};

// Times every event the GUI thread handles (the outermost ones): how much of a stall was the
// GUI thread's own work, and how much the machine's (other processes on a shared machine).
class TTimedApplication : public QApplication {
public:
    using QApplication::QApplication;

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
        if (m_measuring && ms > m_longestMs) {
            m_longestMs = ms;
            m_longest = QStringLiteral("event %1 to %2")
                            .arg(type)
                            .arg(QString::fromLatin1(receiver->metaObject()->className()));
        }
        --m_depth;
        return handled;
    }
    void StartMeasuring() {
        m_measuring = true;
        m_longestMs = 0;
        m_longest.clear();
    }
    QString Longest() const {
        return QStringLiteral("%1 ms (%2)").arg(m_longestMs, 0, 'f', 1).arg(m_longest);
    }

private:
    int m_depth = 0;
    bool m_measuring = false;
    double m_longestMs = 0;
    QString m_longest;
};

// Boxes are recorded, never shown: nothing waits for an operator.
class TQuietServices : public TDialogServices {
public:
    QStringList Boxes;
    QMessageBox::StandardButton MessageBox(QWidget*, const QString& text, const QString&,
                                           QMessageBox::StandardButtons,
                                           QMessageBox::Icon) override {
        Boxes << text;
        return QMessageBox::Ok;
    }
    QString OpenFileName(QWidget*, const QString&, const QString&, const QString&,
                         const QString&) override {
        return {};
    }
    QString SaveFileName(QWidget*, const QString&, const QString&, const QString&,
                         const QString&) override {
        return {};
    }
    QString InputBox(QWidget*, const QString&, const QString&, const QString& value,
                     bool*) override {
        return value;
    }
    int ExecDialog(QDialog&) override { return QDialog::Rejected; }
    void ShowWait() override {}
    void SetWaitHost(const QString&) override {}
    void HideWait() override {}
    void Terminate() override {}
};

const char* OutcomeText(TUpgradeOutcome outcome) {
    switch (outcome) {
    case TUpgradeOutcome::Complete:
        return "complete";
    case TUpgradeOutcome::VerifyFailed:
        return "not verified";
    case TUpgradeOutcome::TransferFailed:
        return "transfer failed";
    case TUpgradeOutcome::SnmpFailed:
        return "snmp failed";
    default:
        return "other";
    }
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TTimedApplication app(argc, argv);
    QString mode = QStringLiteral("window"), image;
    QStringList hosts;
    int port = 0, tftpPort = 0, receiveTimeout = 15000, verifyTimeout = 60000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& name = args[i];
        const QString& value = args[i + 1];
        if (name == "--mode")
            mode = value;
        else if (name == "--port")
            port = value.toInt();
        else if (name == "--tftp-port")
            tftpPort = value.toInt();
        else if (name == "--hosts")
            hosts = value.split(u',');
        else if (name == "--image")
            image = value;
        else if (name == "--receive-timeout")
            receiveTimeout = value.toInt();
        else if (name == "--verify-timeout")
            verifyTimeout = value.toInt();
    }
    if (port <= 0 || tftpPort <= 0 || hosts.isEmpty() || image.isEmpty() ||
        (mode != "window" && mode != "inline")) {
        std::fprintf(stderr, "usage: firmware_window_bench --mode window|inline --port P "
                             "--tftp-port P --hosts A[,B] --image FILE\n");
        return 2;
    }
    TOidManager::InitPseudoTypes();
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = static_cast<quint16>(port);
    options.TftpPort = static_cast<quint16>(tftpPort);
    SetSnmpOptions(options);
    TDeviceInfo info;
    info.Address = hosts.front();
    info.ProductType = 1;
    info.SnmpTimeout = 1000;

    TStallMeter stalls;
    QElapsedTimer clock;
    std::optional<TUpgradeOutcome> outcome;
    QString message; // the run's last word
    if (mode == "window") {
        TQuietServices services;
        TFormUpdateFirmware form(hosts.join(u'\t'), info, services);
        form.Upgrade().ReceiveTimeout = receiveTimeout;
        form.Upgrade().VerifyTimeout = verifyTimeout;
        form.show();
        QEventLoop loop;
        QObject::connect(&form, &TFormUpdateFirmware::DeviceModelRead, &loop, &QEventLoop::quit);
        form.ReadDeviceModel();
        loop.exec();
        stalls.Start();
        app.StartMeasuring();
        clock.start();
        form.edtFilePath->setText(image);
        form.bbtnUpgrade->click();
        while (form.Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        outcome = form.LastOutcome();
        message = form.mmUpgrade->toPlainText().section(u'\n', -1);
    } else {
        // The window's run before: on the GUI thread, events run after every block.
        TFirmwareUpgrade run(hosts.join(u'\t'), info);
        run.ReceiveTimeout = receiveTimeout;
        run.OnWork = [](const QString&, qint64) { ProcessProgressEvents(); };
        run.ReadDeviceModel();
        stalls.Start();
        app.StartMeasuring();
        clock.start();
        const TUpgradeResult result = run.RunUpgrade(image);
        outcome = result.Outcome;
        message = result.Message;
        // The last stretch counts too: a tick now measures the wait since the last one.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    const qint64 runMs = clock.elapsed();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 30)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    std::printf("longest GUI stall     %.1f ms\n", stalls.Worst());
    // In inline mode the run is no event: its waits show in the stall only.
    std::printf("GUI thread busiest    %s\n", qPrintable(app.Longest()));
    std::printf("run                   %lld ms\n", static_cast<long long>(runMs));
    std::printf("outcome               %s (%s)\n", outcome ? OutcomeText(*outcome) : "none",
                qPrintable(message));
    return 0;
}
