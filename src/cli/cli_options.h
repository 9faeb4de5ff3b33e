#pragma once
// Parsing of the tool's command line: options may stand before or after the command word;
// the command word is the first argument that is neither an option nor an option's value.

#include "cli/cli_commands.h"

struct TParsedCommandLine {
    const TCliCommand* Command = nullptr;
    TCliOptions Options;
    QStringList Args;
    bool Help = false;
};

// Throws ECliUsage for an unknown command or option, or an option without its value.
TParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                    const std::vector<TCliCommand>& commands);

// Puts the communities and the agent port of the options into SnmpOptions() for the engines
// created afterwards.
void ApplySnmpOptions(const TCliOptions& options);

QString CommandUsage(const TCliCommand& command);
QString UsageText(const std::vector<TCliCommand>& commands);
// The synopsis of every command and a pointer to --help.
QString ShortUsage(const std::vector<TCliCommand>& commands);
