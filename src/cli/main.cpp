// vantorel-cli: the scriptable face of the station's core.

#include "cli/cli_commands.h"

#include <cstdio>

int main(int argc, char* argv[]) {
    // No QCoreApplication: nothing here needs an event loop, and scripts call the tool often.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QTextStream out(stdout);
    QTextStream err(stderr);
    return RunCli(arguments, out, err);
}
