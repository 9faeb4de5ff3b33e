/*
 * Defines the get command. Every argument after the host becomes one variable, and all of them are
 * read in a single GetRequest through a manager opened from the global options. The array is
 * printed after the request returns.
 */
#include "cli/cli_commands.h"
#include "cli/cli_output.h"

TCliCommand GetCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("get");
    command.Synopsis = QStringLiteral("HOST OID[:TYPE]...");
    command.Description = QStringLiteral(
        "Reads the variables in one GetRequest; TYPE 160..164 reads octets as that pseudo-type.");
    command.Examples = {QStringLiteral("--port 16100 get 127.0.1.1 1.3.6.1.2.1.17.1.1.0:160")};
    command.Run = [](TCliContext& context) {
        if (context.Args.size() < 2)
            throw ECliUsage(QStringLiteral("a host and at least one OID are needed"));
        // The first argument is always the host, so fewer than two arguments leaves no OID and is
        // a usage error.
        const QString host = Cli::HostArgument(context.Args[0]);
        TMibArray mibs;
        for (qsizetype i = 1; i < context.Args.size(); ++i)
            mibs.append(Cli::VariableArgument(context.Args[i]));
        auto manager = Cli::OpenManager(context.Options);
        manager->GetMibs(host, mibs);
        Cli::PrintVariables(context, mibs);
        return int(exitOk);
    };
    return command;
}
