#pragma once
// Parsing of the tool's command line: options may stand before or after the command word;
// the command word is the first argument that is neither an option nor an option's value.

#include "cli/cli_commands.h"

struct TParsedCommandLine {
    const TCliCommand* Command = nullptr;
    TCliOptions Options;
    QStringList Args;
    bool Help = false;
    bool Version = false;
};

// Throws ECliUsage for an unknown command or option, or an option without its value.
TParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                    const std::vector<TCliCommand>& commands);

// Puts the communities and the agent port of the options into SnmpOptions() for the engines
// created afterwards.
void ApplySnmpOptions(const TCliOptions& options);

QString CommandUsage(const TCliCommand& command);
// The --help text. Its layout is what help2man turns into the manual page: "Usage:", then
// headed paragraphs ("Commands:", "Options:", "Exit status:", "Examples:") whose items carry
// their text from column 24.
QString UsageText(const std::vector<TCliCommand>& commands);
// The synopsis of every command and a pointer to --help.
QString ShortUsage(const std::vector<TCliCommand>& commands);
// "vantorel-cli (Vantorel Manager System) VERSION".
QString VersionText();

// Shell completion: the words that may follow `before` (the words typed after the program
// name, up to the one being completed): the commands while none is given, then the options
// that fit. Empty while an option's value is due. `vantorel-cli --complete-words WORD...`
// prints them, one a line, for the bash completion script.
QStringList CompletionWords(const QStringList& before, const std::vector<TCliCommand>& commands);
