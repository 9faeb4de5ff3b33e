/*
 * Starts a program with QProcess, waits for it to start and then to finish, and returns its exit
 * code together with everything it wrote to stdout and stderr. A program that never starts keeps
 * code -1 and gets the reason in err.
 */
#include "support/cli_process.h"

#include <QProcess>

namespace TestSupport {

TCliRun RunCli(const QStringList& arguments, int timeoutMs) {
    return RunProgram(QStringLiteral(VANTOREL_BIN_DIR "/vantorel-cli"), arguments, timeoutMs);
}

TCliRun RunProgram(const QString& program, const QStringList& arguments, int timeoutMs,
                   const QProcessEnvironment& environment, const QString& workingDir) {
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    TCliRun run;
    if (!process.waitForStarted(timeoutMs)) {
        run.err = QStringLiteral("could not start %1").arg(program);
        return run;
    }
    // Each wait gets the full timeoutMs, so one run can take up to twice that before it is killed.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("did not finish");
        return run;
    }
    // A crash gives -2, so only a normal exit carries the program's own exit code.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace TestSupport
