/*
 * Holds the command-line tool's command table and its top-level dispatch. RunCli parses the
 * arguments against the table and answers completion, version and help itself. Otherwise it runs
 * the chosen command and turns each kind of exception into a message on err and an exit code.
 * IntValue reads a bounded integer option for the commands.
 */
#include "cli/cli_commands.h"

#include "cli/cli_options.h"

#include "core/snmp/oid_manager.h"

// The table is built once, on the first call, and every later call returns the same vector.
const std::vector<TCliCommand>& CliCommands() {
    // The command table: one line per command.
    // clang-format off
    static const std::vector<TCliCommand> commands = {
        GetCommand(),
        SetCommand(),
        WalkCommand(),
        TableCommand(),
        DiscoverCommand(),
        TrapsCommand(),
        MonitorCommand(),
        ConfigCommand(),
        FirmwareCommand(),
        WatchCommand(),
    };
    // clang-format on
    return commands;
}

int TCliOptions::IntValue(const QString& name, int fallback, int lo, int hi) const {
    if (!Own.contains(name))
        return fallback;
    bool ok = false;
    const int value = Own.value(name).toInt(&ok);
    // An absent option gives the fallback unchecked. A present one that is not an integer, or lies
    // outside lo..hi (both inclusive), is a usage error: with lo 1 and hi 10, "0" throws.
    if (!ok || value < lo || value > hi)
        throw ECliUsage(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                            .arg(name)
                            .arg(lo)
                            .arg(hi)
                            .arg(Own.value(name)));
    return value;
}

int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err) {
    // For the bash completion; not in --help.
    if (!arguments.isEmpty() && arguments.front() == u"--complete-words") {
        for (const QString& word : CompletionWords(arguments.mid(1), CliCommands()))
            out << word << '\n';
        out.flush();
        return exitOk;
    }
    TParsedCommandLine line;
    try {
        line = ParseCommandLine(arguments, CliCommands());
    } catch (const ECliUsage& e) {
        err << "vantorel-cli: " << e.Message() << "\n" << ShortUsage(CliCommands());
        err.flush();
        return exitUsage;
    }
    // Version is answered only when help is not also asked for; with both, help wins.
    if (line.Version && !line.Help) {
        out << VersionText();
        out.flush();
        return exitOk;
    }
    if (line.Help || !line.Command) {
        if (line.Help)
            out << UsageText(CliCommands());
        else
            err << "vantorel-cli: a command is needed\n" << ShortUsage(CliCommands());
        return line.Help ? exitOk : exitUsage;
    }
    const TCliCommand& command = *line.Command;
    TCliContext context{line.Options, line.Args, out, err};
    int code = exitOk;
    try {
        TOidManager::InitPseudoTypes();
        ApplySnmpOptions(line.Options);
        code = command.Run(context);
    } catch (const ECliUsage& e) {
        // Output is flushed before the error text, so what the command already printed comes
        // first.
        out.flush();
        err << "vantorel-cli " << command.Name << ": " << e.Message() << "\n"
            << "usage: " << CommandUsage(command) << "\n";
        code = exitUsage;
    } catch (const EError& e) {
        out.flush();
        err << e.Message() << "\n";
        code = exitFailure;
    } catch (const std::exception& e) {
        out.flush();
        err << QString::fromLocal8Bit(e.what()) << "\n";
        code = exitFailure;
    }
    out.flush();
    err.flush();
    return code;
}
