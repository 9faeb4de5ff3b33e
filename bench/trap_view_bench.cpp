// The trap view with a long log: how long one new trap takes until the view has painted it,
// against the same view rebuilt from the whole log for every trap (what showing the complete
// list again on each trap costs), measured in the same run. A third figure is the log and its
// model alone on a log of the same length (the file write included, no view), i.e. the share
// of a new trap that is not painting.
//
//   trap_view_bench [LINES] [TRAPS]    (defaults 100000 and 200)

#include "core/traps/trap_log.h"
#include "core/traps/trap_log_model.h"
#include "gui/app/qt_dialog_services.h"
#include "gui/traps/form_trap_info.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString Line(int i) {
    return QStringLiteral("12/16/26 10:%1:%2\t127.0.%3.%4\tTrap %5")
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i / 250 % 250)
        .arg(i % 250 + 1)
        .arg(i);
}

struct TFigures {
    double Median = 0;
    double Max = 0;
};

TFigures Summarize(std::vector<double> ms) {
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = std::clamp(argc > 1 ? std::atoi(argv[1]) : 100000, 1000, 1000000);
    const int traps = std::clamp(argc > 2 ? std::atoi(argv[2]) : 200, 10, 10000);

    QTemporaryDir dir;
    TTrapLog log(dir.filePath(QStringLiteral("traplog.txt")));
    QStringList initial;
    for (int i = 0; i < lines; ++i)
        initial << Line(i);
    TTrapLog::WriteLines(log.FileName(), initial);
    log.Load();

    TQtDialogServices services;
    TFormTrapInfo view(log, services);
    view.resize(900, 600);
    view.show();
    QApplication::processEvents();

    // Ours: append one line; the view takes one row and repaints.
    std::vector<double> incremental;
    for (int i = 0; i < traps; ++i) {
        QElapsedTimer timer;
        timer.start();
        log.Append(Line(lines + i));
        view.lvTrapInfo->scrollToBottom();
        view.lvTrapInfo->viewport()->repaint();
        QApplication::processEvents();
        incremental.push_back(timer.nsecsElapsed() / 1e6);
    }
    // Peer: the whole list shown again for every trap.
    std::vector<double> rebuild;
    const int rebuilds = std::max(10, traps / 10);
    for (int i = 0; i < rebuilds; ++i) {
        QElapsedTimer timer;
        timer.start();
        log.Append(Line(lines + traps + i));
        view.ShowTrapLines(log.Lines());
        view.lvTrapInfo->scrollToBottom();
        view.lvTrapInfo->viewport()->repaint();
        QApplication::processEvents();
        rebuild.push_back(timer.nsecsElapsed() / 1e6);
    }
    // The log and its model alone, on a separate log of the same length: no view repaints.
    std::vector<double> modelOnly;
    {
        TTrapLog bare(dir.filePath(QStringLiteral("bare.txt")));
        TTrapLog::WriteLines(bare.FileName(), initial);
        bare.Load();
        TTrapLogModel model(&bare);
        for (int i = 0; i < traps; ++i) {
            QElapsedTimer timer;
            timer.start();
            bare.Append(Line(lines + i));
            modelOnly.push_back(timer.nsecsElapsed() / 1e3);
        }
    }
    const TFigures ours = Summarize(incremental);
    const TFigures peer = Summarize(rebuild);
    const TFigures alone = Summarize(modelOnly);
    std::printf("log lines            %d\n", lines);
    std::printf("new trap (ours)      median %.3f ms, max %.3f ms over %d traps\n", ours.Median,
                ours.Max, traps);
    std::printf("whole list again     median %.3f ms, max %.3f ms over %d traps\n", peer.Median,
                peer.Max, rebuilds);
    std::printf("ratio (whole/ours)   %.1f\n", peer.Median / std::max(ours.Median, 1e-6));
    std::printf("log and model alone  median %.1f us, max %.1f us over %d traps (file write "
                "included, no view)\n",
                alone.Median, alone.Max, traps);
    return 0;
}
