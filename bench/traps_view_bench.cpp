// The cost of one new trap while the trap view shows a log of LINES lines (default 100 000):
// the log appends the line (and writes it to its file) and the view's model inserts one row,
// against the peer of rebuilding the whole table from the log for each trap, measured in the
// same run. Runs offscreen.
//
//   traps_view_bench [LINES] [TRAPS]
// Output: lines=L insert_ms=A rebuild_ms=B ratio=B/A (log+model alone: the same without
// painting, in microseconds)

#include "core/traps/trap_log.h"
#include "core/traps/trap_log_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

QString Line(int i) {
    return QStringLiteral("16/12/2026 10:%1:%2\t127.0.%3.%4\tTrap %5")
        .arg(i / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(i % 60, 2, 10, QLatin1Char('0'))
        .arg(i / 250 % 250)
        .arg(i % 250 + 1)
        .arg(i);
}

} // namespace

int main(int argc, char* argv[]) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int lines = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int traps = argc > 2 ? std::atoi(argv[2]) : 200;
    QTemporaryDir dir;
    QStringList initial;
    for (int i = 0; i < lines; ++i)
        initial << Line(i);
    TTrapLog::WriteLines(dir.filePath("traplog.txt"), initial);
    TTrapLog log(dir.filePath("traplog.txt"));
    log.Load();

    TTrapLogModel model(&log);
    // The log and its model alone (the file write included), without painting.
    QElapsedTimer modelClock;
    modelClock.start();
    for (int i = 0; i < traps; ++i)
        log.Append(Line(lines + i));
    const double modelUs = modelClock.nsecsElapsed() / 1e3 / traps;
    QTableView view;
    view.setModel(&model);
    // Set up as the trap view sets up its table: fixed row height, columns sized once.
    view.setWordWrap(false);
    view.verticalHeader()->hide();
    view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view.horizontalHeader()->setStretchLastSection(true);
    view.resizeColumnsToContents();
    view.resize(900, 600);
    view.show();
    app.processEvents();

    // Ours: append, the model inserts one row, the view shows the end of the log.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < traps; ++i) {
        log.Append(Line(lines + traps + i));
        view.scrollToBottom();
        app.processEvents();
    }
    const double insertMs = clock.nsecsElapsed() / 1e6 / traps;

    // Peer: the table rebuilt from the whole log for every trap.
    const int rebuilds = std::max(5, traps / 20);
    TTrapLogModel fileModel;
    view.setModel(&fileModel);
    fileModel.ShowTrapLines(log.Lines());
    app.processEvents();
    clock.restart();
    for (int i = 0; i < rebuilds; ++i) {
        QStringList copy = log.Lines();
        copy << Line(lines + 2 * traps + i);
        fileModel.ShowTrapLines(copy);
        view.scrollToBottom();
        app.processEvents();
    }
    const double rebuildMs = clock.nsecsElapsed() / 1e6 / rebuilds;
    std::printf("lines=%d insert_ms=%.3f rebuild_ms=%.3f ratio=%.1f (log+model alone %.1f us)\n",
                lines, insertMs, rebuildMs, rebuildMs / insertMs, modelUs);
    return 0;
}
