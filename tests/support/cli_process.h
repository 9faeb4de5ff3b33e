#pragma once
// Runs the built vantorel-cli as an operator's script would and collects what it printed.

#include <QString>
#include <QStringList>

namespace TestSupport {

struct TCliRun {
    int code = -1; // exit code; -2 when it crashed, -1 when it did not finish in time
    QString out;
    QString err;
};

TCliRun RunCli(const QStringList& arguments, int timeoutMs = 20000);

} // namespace TestSupport
