// vantorel-cli traps: the station's trap listener from the command line.

#include "cli/cli_commands.h"
#include "cli/cli_discovery.h"

#include "core/snmp/orv_manager.h"

#include <QEventLoop>

TCliCommand TrapsCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("traps");
    command.Synopsis = QString();
    command.Description = QStringLiteral(
        "Listens at the trap port and prints each accepted trap as its trap-log line as it "
        "arrives; ends after --count traps when given.");
    command.ValueOptions = {QStringLiteral("count"), QStringLiteral("trap-port")};
    command.OptionHelp = {
        {QStringLiteral("count"),
         {QStringLiteral("N"), QStringLiteral("end after N traps (default: run until stopped)")}},
        {QStringLiteral("trap-port"),
         {QStringLiteral("PORT"), QStringLiteral("the port to listen at (default 162)")}},
    };
    command.Examples = {QStringLiteral("traps --trap-port 16200 --count 1")};
    command.Run = [](TCliContext& context) {
        if (!context.Args.isEmpty())
            throw ECliUsage(QStringLiteral("unexpected argument \"%1\"").arg(context.Args[0]));
        // A count of 0, the default, sets no limit; a count that is given must be 1 or more.
        const int count = context.Options.IntValue(QStringLiteral("count"), 0, 1, 1 << 30);
        EnsureEventLoop();
        TOrvManager manager;
        OpenTrapListener(manager, context);
        QEventLoop loop;
        int received = 0;
        // Lines that arrive after the count has been reached are dropped, since more may come
        // before the loop returns. With a count of 0 the first test never holds and ++received
        // never equals 0, so every line is printed.
        manager.OnTrapLine = [&](const QString& line) {
            if (count > 0 && received >= count)
                return;
            context.Out << line << '\n';
            context.Out.flush();
            if (++received == count)
                loop.quit();
        };
        // Only the callback quits this loop, so with no count it runs until the process is ended
        // from outside.
        loop.exec();
        return int(exitOk);
    };
    return command;
}
