/*
 * Defines the set command. Each argument after the host is parsed as OID:TYPE=VALUE, and all of
 * them are written in one SetRequest through a manager opened from the global options. The array
 * is printed after the request returns.
 */
#include "cli/cli_commands.h"
#include "cli/cli_output.h"

TCliCommand SetCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("set");
    command.Synopsis = QStringLiteral("HOST OID:TYPE=VALUE...");
    command.Description = QStringLiteral(
        "Writes the variables in one SetRequest. Values as typed in the station: 160 as\n"
        "0:a:ff:1:2:3, 164 as six of those joined by ',', 161..163 as hexadecimal octets,\n"
        "4 as dotted decimal, numbers in decimal.");
    command.Examples = {
        QStringLiteral("--port 16100 set 127.0.1.1 1.3.6.1.4.1.6923.1.1.6.0:2=lobby-ap")};
    command.Run = [](TCliContext& context) {
        // At least one assignment must follow the host; a host alone is a usage error.
        if (context.Args.size() < 2)
            throw ECliUsage(QStringLiteral("a host and at least one OID:TYPE=VALUE are needed"));
        const QString host = Cli::HostArgument(context.Args[0]);
        TMibArray mibs;
        for (qsizetype i = 1; i < context.Args.size(); ++i)
            mibs.append(Cli::AssignmentArgument(context.Args[i]));
        auto manager = Cli::OpenManager(context.Options);
        manager->SetMibs(host, mibs);
        Cli::PrintVariables(context, mibs);
        return int(exitOk);
    };
    return command;
}
