/*
 * Parses the tool's command line into a TParsedCommandLine, passes the common SNMP options on to
 * SnmpOptions(), and builds the --help, short usage, version and shell-completion texts from the
 * command table. One table of common options, kCommonOptions, feeds the parser's sets of common
 * names, the help's Options list and the completion words. An option may come before the command
 * word, so ParseCommandLine first pools every command's option names. It queues options that are
 * not common and checks them against the command found only after the loop. The help builders
 * share AppendWrapped and AppendItem, which lay text out in lines of at most 79 columns.
 */
#include "cli/cli_options.h"

#include "core/snmp/snmp_options.h"

#include <QSet>

namespace {

// The options every command takes, in the order --help lists them.
struct TCommonOption {
    const char* Name;
    const char* Value; // nullptr for a flag
    const char* Text;
};
// The order of this table is the order the help lists the common options and the order
// CompletionWords offers them. help and version are flags here, but ParseCommandLine sets them
// itself rather than through SetCommonOption.
constexpr TCommonOption kCommonOptions[] = {
    {"port", "PORT", "agent UDP port (default 161)"},
    {"tftp-port", "PORT", "the devices' TFTP port for firmware upgrades (default 69)"},
    {"community", "C", "read community (default public)"},
    {"write-community", "C", "write community (default public)"},
    {"timeout", "MS", "wait per request in ms, kept within 1000..30000 (default 1000)"},
    {"json", nullptr, "print the result as JSON"},
    {"help", nullptr, "print this text and exit"},
    {"version", nullptr, "print the version and exit"},
};

// Splits kCommonOptions by whether an entry has a value placeholder. With withValue true the
// result is port, tftp-port, community, write-community and timeout; with false it is json, help
// and version.
QSet<QString> CommonOptionNames(bool withValue) {
    QSet<QString> names;
    for (const TCommonOption& o : kCommonOptions)
        if ((o.Value != nullptr) == withValue)
            names.insert(QString::fromLatin1(o.Name));
    return names;
}

// Linear search by exact, case-sensitive name. It returns a pointer into `commands`, so the result
// is only valid while that vector lives unchanged.
const TCliCommand* FindCommand(const std::vector<TCliCommand>& commands, const QString& name) {
    for (const TCliCommand& c : commands)
        if (c.Name == name)
            return &c;
    return nullptr;
}

// Accepts only text that toInt parses in full and that lies in lo..hi inclusive. For --port, "0"
// and "70000" fail the range and "161x" fails the parse; each throws ECliUsage quoting the range
// and the text as given.
int NumberOption(const QString& name, const QString& text, int lo, int hi) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < lo || value > hi)
        throw ECliUsage(QStringLiteral("--%1 wants a number from %2 to %3, not \"%4\"")
                            .arg(name)
                            .arg(lo)
                            .arg(hi)
                            .arg(text));
    return value;
}

// Stores one common value option. Ports are range-checked before the cast, so the quint16 never
// wraps, and communities become Latin-1 bytes. A name with no branch here leaves options
// unchanged.
void SetCommonOption(TCliOptions& options, const QString& name, const QString& value) {
    if (name == u"port")
        options.Port = static_cast<quint16>(NumberOption(name, value, 1, 65535));
    else if (name == u"tftp-port")
        options.TftpPort = static_cast<quint16>(NumberOption(name, value, 1, 65535));
    else if (name == u"community")
        options.Community = value.toLatin1();
    else if (name == u"write-community")
        options.WriteCommunity = value.toLatin1();
    else if (name == u"timeout")
        options.TimeoutMs = NumberOption(name, value, 0, 3600000);
}

} // namespace

// Walks the arguments once. Non-option words become the command word (the first one) or Args.
// Common options are applied at once; own options are queued and checked after the loop, because
// the command word may follow them. Example: in "--target X config ...", target is queued before
// config is known and accepted if config declares it.
TParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                    const std::vector<TCliCommand>& commands) {
    // Which options take a value is known before the command word is: every command's
    // value options count, and the command's own set is checked once the word is found.
    const QSet<QString> commonValueOptions = CommonOptionNames(true);
    QSet<QString> valueOptions = commonValueOptions;
    QSet<QString> flagOptions = CommonOptionNames(false);
    // A name that one command declares with a value and another as a flag ends up in both sets.
    // Until the command word is known such a name counts as a flag (see takesValue below).
    for (const TCliCommand& c : commands) {
        for (const QString& o : c.ValueOptions)
            valueOptions.insert(o);
        for (const QString& o : c.FlagOptions)
            flagOptions.insert(o);
    }

    TParsedCommandLine line;
    QList<QPair<QString, QString>> own; // options to check against the command
    bool optionsEnded = false;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A plain word, a lone "-", or anything after "--" is positional. The first such word
        // before "--" must name a command. After "--" the words go to Args, except the one the
        // "--" branch takes as the command.
        if (optionsEnded || !arg.startsWith(u'-') || arg == u"-") {
            if (!line.Command && !optionsEnded) {
                line.Command = FindCommand(commands, arg);
                if (!line.Command)
                    throw ECliUsage(QStringLiteral("unknown command \"%1\"").arg(arg));
            } else {
                line.Args << arg;
            }
            continue;
        }
        // "--" ends the options. If no command word has been seen yet, the word right after it is
        // the command, so "-- get HOST" works, and an unknown word there fails like a plain one.
        if (arg == u"--") {
            optionsEnded = true;
            if (!line.Command && i + 1 < arguments.size()) {
                line.Command = FindCommand(commands, arguments[++i]);
                if (!line.Command)
                    throw ECliUsage(QStringLiteral("unknown command \"%1\"").arg(arguments[i]));
            }
            continue;
        }
        // -h is the only single-dash option accepted; it sets Help just as --help does.
        if (arg == u"-h") {
            line.Help = true;
            continue;
        }
        if (!arg.startsWith(u"--")) {
            // A lone dash and a digit is a value (a negative number), not an option.
            if (arg.size() > 1 && arg[1].isDigit() && line.Command) {
                line.Args << arg;
                continue;
            }
            throw ECliUsage(QStringLiteral("unknown option \"%1\"").arg(arg));
        }
        // Splits "--name=value" at the first '=', so "--community=a=b" gives the name community
        // and the value "a=b". Without '=' the value stays unset and may be taken from the next
        // argument.
        QString name = arg.mid(2);
        std::optional<QString> value;
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        // A command may give a value option the name of a common flag ("firmware pack
        // --version TEXT"): once its word is known the command's own options decide.
        const bool commandValue = line.Command && line.Command->ValueOptions.contains(name);
        // Before the command word, a name that the common table or any command lists as a flag
        // wins over a value option of the same name. So "--version" placed before the command word
        // is the version flag.
        const bool takesValue =
            commandValue || (valueOptions.contains(name) && !flagOptions.contains(name));
        if (takesValue) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    throw ECliUsage(QStringLiteral("option --%1 needs a value").arg(name));
                // The next argument is taken as the value whatever it looks like, so "--community
                // --json" sets the community to "--json".
                value = arguments[++i];
            }
            // A common value option that the found command also declares as its own goes to `own`.
            // The command then reads it from Own, not from the common fields.
            if (commonValueOptions.contains(name) && !commandValue)
                SetCommonOption(line.Options, name, *value);
            else
                own.append({name, *value});
        } else if (flagOptions.contains(name)) {
            if (value)
                throw ECliUsage(QStringLiteral("option --%1 takes no value").arg(name));
            if (name == u"json")
                line.Options.Json = true;
            else if (name == u"help")
                line.Help = true;
            else if (name == u"version")
                line.Version = true;
            else
                own.append({name, QString()});
        } else {
            throw ECliUsage(QStringLiteral("unknown option \"--%1\"").arg(name));
        }
    }
    // Each queued option must belong to the command finally found; with no command at all, the
    // message says "any command given". QMap::insert replaces an earlier entry, so a repeated
    // option keeps its last value.
    for (const auto& [name, value] : own) {
        if (!line.Command || (!line.Command->ValueOptions.contains(name) &&
                              !line.Command->FlagOptions.contains(name)))
            throw ECliUsage(QStringLiteral("option --%1 does not belong to %2")
                                .arg(name, line.Command ? line.Command->Name
                                                        : QStringLiteral("any command given")));
        line.Options.Own.insert(name, value);
    }
    return line;
}

// Overwrites only the settings that were actually given on top of the current SnmpOptions(); the
// rest keep their stored values. Json and the timeout are not carried here; OpenManager applies
// the timeout to each manager.
void ApplySnmpOptions(const TCliOptions& options) {
    TSnmpOptions snmp = SnmpOptions();
    if (options.Port)
        snmp.AgentPort = *options.Port;
    if (options.TftpPort)
        snmp.TftpPort = *options.TftpPort;
    if (options.Community)
        snmp.ReadCommunity = *options.Community;
    if (options.WriteCommunity)
        snmp.WriteCommunity = *options.WriteCommunity;
    SetSnmpOptions(snmp);
}

namespace {

constexpr int kHelpWidth = 79;
constexpr int kHelpTextColumn = 24;

// Appends words to text as lines of at most kHelpWidth columns, each indented by `indent`
// spaces; the first line continues text's last line, which is `column` wide.
void AppendWrapped(QString& text, const QString& words, int column, int indent) {
    bool first = true;
    // simplified() turns every run of whitespace, newlines included, into one space, so the
    // description strings may be written with any spacing.
    for (const QString& word : words.simplified().split(u' ', Qt::SkipEmptyParts)) {
        // A word starts a new line when a space plus the word would pass column 79. Example: at
        // column 75, "port" needs 75+1+4=80 and moves to a new line at the indent. The first word
        // never breaks, so a word wider than the line simply runs past it.
        if (!first && column + 1 + word.size() > kHelpWidth) {
            text += u'\n' + QString(indent, u' ');
            column = indent;
        } else if (!first) {
            text += u' ';
            ++column;
        }
        text += word;
        column += int(word.size());
        first = false;
    }
    text += u'\n';
}

// One item of a list: "  tag" and its text from textColumn on, on the tag's line when it
// fits, else on the next.
void AppendItem(QString& text, const QString& tag, const QString& description,
                int textColumn = kHelpTextColumn) {
    if (2 + tag.size() > kHelpWidth) {
        // A long synopsis: wrapped between its words (an option and its value stay together),
        // continued from column 6; the text starts on the next line.
        QString kept = tag;
        bool inOption = false;
        // Spaces inside [...] become U+0001, so AppendWrapped, which splits on spaces, keeps
        // "[--jobs N]" as one word. The replace below turns them back into spaces.
        for (QChar& c : kept) {
            if (c == u'[')
                inOption = true;
            else if (c == u']')
                inOption = false;
            else if (c == u' ' && inOption)
                c = QChar(1);
        }
        QString wrapped = QStringLiteral("  ");
        AppendWrapped(wrapped, kept, 2, 6);
        // The description then starts on a new line padded out to textColumn, and AppendWrapped is
        // told that it already stands there.
        text += wrapped.replace(QChar(1), u' ') + QString(textColumn, u' ');
        AppendWrapped(text, description, textColumn, textColumn);
        return;
    }
    text += QStringLiteral("  ") + tag;
    int column = 2 + int(tag.size());
    // If the tag leaves fewer than two spaces before textColumn, the text moves to its own line.
    // Example: a 21-character tag ends at column 23, and 23+2 > 24, so it breaks; a 20-character
    // tag ends at 22 and gets two spaces of padding.
    if (column + 2 > textColumn) {
        text += u'\n';
        column = 0;
    }
    text += QString(textColumn - column, u' ');
    AppendWrapped(text, description, textColumn, textColumn);
}

QString OptionTag(const QString& name, const QString& value) {
    return value.isEmpty() ? QStringLiteral("--") + name
                           : QStringLiteral("--%1 %2").arg(name, value);
}

// Uses the placeholder from OptionHelp, or the option name in capitals when there is none:
// "target" without help shows as "TARGET".
QString OwnOptionValue(const TCliCommand& command, const QString& option) {
    const QString value = command.OptionHelp.value(option).Value;
    return value.isEmpty() ? option.toUpper() : value;
}

// "name ARGUMENTS [--option VALUE]...".
QString CommandSynopsis(const TCliCommand& command) {
    QString text = command.Name;
    if (!command.Synopsis.isEmpty())
        text += u' ' + command.Synopsis;
    QString options;
    for (const QString& o : command.ValueOptions)
        options += QStringLiteral(" [--%1 %2]").arg(o, OwnOptionValue(command, o));
    for (const QString& o : command.FlagOptions)
        options += QStringLiteral(" [--%1]").arg(o);
    // A synopsis stays one line of the help; a command with many options lists them below.
    constexpr int kSynopsisWidth = 72;
    // When the name, the arguments and all option groups together pass 72 characters, the groups
    // collapse into " [OPTION]..." and only the Command options list shows them.
    if (text.size() + options.size() > kSynopsisWidth && !options.isEmpty())
        return text + QStringLiteral(" [OPTION]...");
    return text + options;
}

} // namespace

QString CommandUsage(const TCliCommand& command) {
    return QStringLiteral("vantorel-cli [options] ") + CommandSynopsis(command);
}

// The sections come in a fixed order: usage lines, description, Commands, Type codes, Exit status,
// Options, Command options, Examples. The last two are left out when no command declares options
// or examples.
QString UsageText(const std::vector<TCliCommand>& commands) {
    QString text = QStringLiteral("Usage: vantorel-cli [OPTION]... COMMAND [ARGUMENT]...\n"
                                  "  or:  vantorel-cli --help | --version\n");
    AppendWrapped(
        text,
        QStringLiteral("Reads and writes the variables of Vantorel wireless LAN devices over SNMP "
                       "v1, discovers the devices, listens for their traps and loads firmware into "
                       "them by TFTP: the scriptable "
                       "face of the Vantorel Manager System. Options may stand before or after "
                       "the command word; a command's own options belong to that command only."),
        0, 0);

    text += QStringLiteral("\nCommands:\n");
    for (const TCliCommand& c : commands)
        AppendItem(text, CommandSynopsis(c), c.Description);

    // The type-code text continues after the two spaces just appended, so it starts at column 2
    // and wraps with an indent of 2.
    text += QStringLiteral("\nType codes:\n  ");
    AppendWrapped(text,
                  QStringLiteral("TYPE in OID:TYPE is one of 1 INTEGER, 2 OCTET STRING, 3 "
                                 "OBJECT IDENTIFIER, 4 IpAddress, 5 Counter, 6 Gauge, 7 "
                                 "TimeTicks, 160 MAC address, 161 rate mask, 162 domain list, "
                                 "163 WEP key, 164 six MAC addresses."),
                  2, 2);

    text += QStringLiteral("\nExit status:\n");
    // Exit codes are short, so their text begins at column 6 instead of 24.
    constexpr int kCodeColumn = 6;
    AppendItem(text, QStringLiteral("0"), QStringLiteral("success"), kCodeColumn);
    AppendItem(text, QStringLiteral("1"),
               QStringLiteral("failure: no answer, an error status from the agent, a port that "
                              "cannot be bound; the reason is printed on standard error"),
               kCodeColumn);
    AppendItem(text, QStringLiteral("2"),
               QStringLiteral("bad arguments: an unknown command or option, a missing or "
                              "invalid value; the usage is printed on standard error"),
               kCodeColumn);

    text += QStringLiteral("\nOptions:\n");
    for (const TCommonOption& o : kCommonOptions)
        AppendItem(text,
                   OptionTag(QString::fromLatin1(o.Name),
                             o.Value ? QString::fromLatin1(o.Value) : QString()),
                   QString::fromLatin1(o.Text));

    // The commands' own options, each once with the commands that take it.
    QStringList names;
    // `names` keeps the order in which options are first seen across the table. `users` collects,
    // for each option, every command declaring it, in table order. An option declared by two
    // commands is therefore listed once, headed by both names.
    QMap<QString, QStringList> users;
    for (const TCliCommand& c : commands) {
        for (const QStringList* list : {&c.ValueOptions, &c.FlagOptions}) {
            for (const QString& o : *list) {
                if (!users.contains(o))
                    names << o;
                users[o] << c.Name;
            }
        }
    }
    if (!names.isEmpty()) {
        text += QStringLiteral("\nCommand options:\n");
        for (const QString& o : names) {
            const QStringList& with = users[o];
            // The help of the first command that gives one.
            TCliOptionHelp help;
            // The first listed command with an OptionHelp entry supplies the placeholder and the
            // sentence. If none has an entry, the item shows only the command names.
            for (const QString& name : with) {
                const TCliCommand* c = FindCommand(commands, name);
                if (c->OptionHelp.contains(o)) {
                    help = c->OptionHelp.value(o);
                    break;
                }
            }
            // Whether a value placeholder is shown depends on the first declaring command alone.
            const bool takesValue = FindCommand(commands, with.front())->ValueOptions.contains(o);
            const QString value = !takesValue            ? QString()
                                  : help.Value.isEmpty() ? o.toUpper()
                                                         : help.Value;
            QString description = with.join(QStringLiteral(", "));
            if (!help.Text.isEmpty())
                description += QStringLiteral(": ") + help.Text;
            AppendItem(text, OptionTag(o, value), description);
        }
    }

    // Examples are gathered in command order, and each is printed with "$ vantorel-cli" in front.
    QStringList examples;
    for (const TCliCommand& c : commands)
        examples << c.Examples;
    if (!examples.isEmpty()) {
        text += QStringLiteral("\nExamples:\n");
        for (const QString& e : examples)
            text += QStringLiteral("  $ vantorel-cli %1\n").arg(e);
    }
    return text;
}

// One line per command, each the full CommandUsage including the common-options prefix.
QString ShortUsage(const std::vector<TCliCommand>& commands) {
    QString text = QStringLiteral("usage:\n");
    for (const TCliCommand& c : commands)
        text += QStringLiteral("  %1\n").arg(CommandUsage(c));
    text += QStringLiteral("Run vantorel-cli --help for the options and type codes.\n");
    return text;
}

// VANTOREL_VERSION is joined by string-literal concatenation, so it has to be defined as a string
// literal at build time.
QString VersionText() {
    return QStringLiteral("vantorel-cli (Vantorel Manager System) " VANTOREL_VERSION "\n");
}

// Repeats the parser's scan without throwing. An unknown word in the command position leaves
// command null and the scan goes on, so a later known word can still become the command.
QStringList CompletionWords(const QStringList& before, const std::vector<TCliCommand>& commands) {
    const QSet<QString> commonValueOptions = CommonOptionNames(true);
    auto takesValue = [&](const QString& name) {
        if (commonValueOptions.contains(name))
            return true;
        for (const TCliCommand& c : commands)
            if (c.ValueOptions.contains(name))
                return true;
        return false;
    };
    // Find the command word as the parser does: the first word that is neither an option
    // nor an option's value.
    const TCliCommand* command = nullptr;
    bool optionsEnded = false;
    for (int i = 0; i < before.size(); ++i) {
        const QString& word = before[i];
        if (optionsEnded || !word.startsWith(u'-') || word == u"-") {
            if (!command && !optionsEnded)
                command = FindCommand(commands, word);
            continue;
        }
        if (word == u"--") {
            optionsEnded = true;
            if (!command && i + 1 < before.size())
                command = FindCommand(commands, before[++i]);
            continue;
        }
        // A value option written without '=' consumes the next word. If it is the last typed word,
        // the value is the one being completed, so nothing is offered.
        if (word.startsWith(u"--") && !word.contains(u'=') && takesValue(word.mid(2))) {
            if (i + 1 == before.size())
                return {}; // the value is due
            ++i;
        }
    }
    if (optionsEnded)
        return {}; // after "--" only arguments follow
    QStringList words;
    // Command names are offered only until one is given, the common options always, and the
    // command's own options once it is known. Nothing here filters by the partly typed word.
    if (!command) {
        for (const TCliCommand& c : commands)
            words << c.Name;
    }
    for (const TCommonOption& o : kCommonOptions)
        words << QStringLiteral("--") + QString::fromLatin1(o.Name);
    if (command) {
        for (const QString& o : command->ValueOptions + command->FlagOptions)
            words << QStringLiteral("--") + o;
    }
    return words;
}
