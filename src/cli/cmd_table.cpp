/*
 * Defines the table command. A table is looked up by name and its variables are resolved for the
 * given product type. A manager opened from the global options then reads them in one request, or
 * walks them as columns, depending on how the table is registered.
 */
#include "cli/cli_commands.h"
#include "cli/cli_output.h"

#include "core/snmp/mib_tables.h"

TCliCommand TableCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("table");
    command.Synopsis = QStringLiteral("HOST PRODUCTTYPE NAME");
    command.Description = QStringLiteral(
        "Reads a device MIB table by name (e.g. BridgeSummaryMibs) resolved for the product\n"
        "type (1..6 or its name); tables of columns (e.g. MacAccessColumnMibs) are walked.");
    command.Examples = {QStringLiteral("--port 16100 table 127.0.1.5 5 BridgeSummaryMibs")};
    command.Run = [](TCliContext& context) {
        if (context.Args.size() != 3)
            throw ECliUsage(QStringLiteral("a host, a product type and a table name are needed"));
        const QString host = Cli::HostArgument(context.Args[0]);
        const uint8_t productType = Cli::ProductTypeArgument(context.Args[1]);
        const TMibTableInfo* info = FindMibTable(context.Args[2]);
        // An unknown name is a usage error that lists the name of every registered table.
        if (!info) {
            QStringList names;
            for (const TMibTableInfo& t : AllMibTables())
                names << QString::fromLatin1(t.Name);
            throw ECliUsage(QStringLiteral("no table \"%1\"; the tables are: %2")
                                .arg(context.Args[2], names.join(QStringLiteral(", "))));
        }
        TMibArray mibs = DeviceMibs(*info->Table, productType);
        auto manager = Cli::OpenManager(context.Options);
        // Column tables are walked into rows and printed row by row; all other tables are read
        // once and printed as variables.
        if (info->Columns) {
            TMibRows rows;
            manager->GetTable(host, rows, nullptr, mibs);
            Cli::PrintRows(context, mibs, rows);
        } else {
            manager->GetMibs(host, mibs);
            Cli::PrintVariables(context, mibs);
        }
        return int(exitOk);
    };
    return command;
}
