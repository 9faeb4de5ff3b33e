/*
 * Defines the walk command. The arguments after the host are column OIDs, walked together with one
 * GetNextRequest per row through a manager opened from the global options. Each row is printed as
 * one line.
 */
#include "cli/cli_commands.h"
#include "cli/cli_output.h"

TCliCommand WalkCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("walk");
    command.Synopsis = QStringLiteral("HOST COLUMN_OID[:TYPE]...");
    command.Description = QStringLiteral(
        "Walks a table with one GetNextRequest per row for all columns; one line per row.");
    command.Examples = {
        QStringLiteral("--port 16100 --json walk 127.0.1.1 1.3.6.1.4.1.6923.1.1.10.1.2:4")};
    command.Run = [](TCliContext& context) {
        if (context.Args.size() < 2)
            throw ECliUsage(QStringLiteral("a host and at least one column OID are needed"));
        const QString host = Cli::HostArgument(context.Args[0]);
        TMibArray columns;
        for (qsizetype i = 1; i < context.Args.size(); ++i)
            columns.append(Cli::VariableArgument(context.Args[i]));
        auto manager = Cli::OpenManager(context.Options);
        TMibRows rows;
        // GetTable fills rows, which are printed with the columns that name their values.
        manager->GetTable(host, rows, nullptr, columns);
        Cli::PrintRows(context, columns, rows);
        return int(exitOk);
    };
    return command;
}
