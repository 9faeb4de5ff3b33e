#pragma once
// Runs the built vantorel-cli as an operator's script would (or any other program) and
// collects what it printed.

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace TestSupport {

struct TCliRun {
    int code = -1; // exit code; -2 when it crashed, -1 when it did not finish in time
    QString out;
    QString err;
};

TCliRun RunCli(const QStringList& arguments, int timeoutMs = 20000);

// Runs `program` (killed after `timeoutMs`) in `environment`, in `workingDir` when given.
TCliRun
RunProgram(const QString& program, const QStringList& arguments, int timeoutMs = 20000,
           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
           const QString& workingDir = {});

} // namespace TestSupport
