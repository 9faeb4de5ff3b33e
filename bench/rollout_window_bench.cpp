// Driver of bench/rollout_bench.sh: the Roll Out Firmware window, offscreen, rolling an image
// out to many devices while a 10 ms timer on the GUI thread records how late it fires (the GUI
// thread's longest stall) and every event it handles is timed (its own work).
//
//   rollout_window_bench --port AGENT_PORT --tftp-port PORT --hosts FILE --image FILE
//                        [--wave N]
//
// FILE of --hosts: one address per line (access points). Prints "rows", "longest GUI stall",
// "GUI thread busiest", "run", "peak memory" and "outcome" lines.

#include "core/firmware/background_rollout.h"
#include "core/snmp/oid_manager.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/dialog_services.h"
#include "gui/firmware/form_rollout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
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

// The process's peak resident memory (VmHWM) in KiB, 0 when unknown.
long PeakKib() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    TTimedApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto value = [&](const QString& name, const QString& fallback = {}) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1] : fallback;
    };
    QFile hostFile(value(QStringLiteral("--hosts")));
    if (!hostFile.open(QIODevice::ReadOnly) || value(QStringLiteral("--image")).isEmpty()) {
        std::fprintf(stderr, "usage: rollout_window_bench --port P --tftp-port P --hosts FILE "
                             "--image FILE [--wave N]\n");
        return 2;
    }
    TSnmpOptions options = SnmpOptions();
    options.AgentPort = static_cast<quint16>(value(QStringLiteral("--port")).toUInt());
    options.TftpPort = static_cast<quint16>(value(QStringLiteral("--tftp-port")).toUInt());
    SetSnmpOptions(options);
    TOidManager::InitPseudoTypes();
    std::vector<TRolloutTarget> targets;
    for (const QByteArray& line : hostFile.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            targets.push_back({QString::fromLatin1(line.trimmed()), QString(), 1});

    TQuietServices services;
    TFormRollout form(targets, services);
    form.resize(900, 700);
    form.show();
    form.edtFilePath->setText(value(QStringLiteral("--image")));
    form.spnWave->setValue(value(QStringLiteral("--wave"), QStringLiteral("16")).toInt());
    form.spnRetries->setValue(0);
    QCoreApplication::processEvents();

    TStallMeter stalls;
    QElapsedTimer run;
    bool done = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (form.Task() && !form.Running()) {
            done = true;
            app.quit();
        }
    });
    app.StartMeasuring();
    stalls.Start();
    run.start();
    form.btnStart->click();
    if (!form.Task()) {
        std::fprintf(stderr, "the rollout did not start: %s\n",
                     qPrintable(services.Boxes.join(QStringLiteral("; "))));
        return 1;
    }
    poll.start(50);
    app.exec();
    std::printf("rows                  %d\n", form.tvDevices->model()->rowCount());
    std::printf("longest GUI stall     %.1f ms\n", stalls.Worst());
    std::printf("GUI thread busiest    %s\n", qPrintable(app.Longest()));
    std::printf("run                   %lld ms\n", static_cast<long long>(run.elapsed()));
    std::printf("peak memory           %.1f MiB\n", PeakKib() / 1024.0);
    std::printf("outcome               %s\n", qPrintable(form.lblStatus->text()));
    return done ? 0 : 1;
}
