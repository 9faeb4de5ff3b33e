#include "support/cli_process.h"

#include <QProcess>

namespace TestSupport {

TCliRun RunCli(const QStringList& arguments, int timeoutMs) {
    QProcess process;
    process.start(QStringLiteral(VANTOREL_BIN_DIR "/vantorel-cli"), arguments);
    TCliRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace TestSupport
