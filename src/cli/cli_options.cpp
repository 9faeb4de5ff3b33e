#include "cli/cli_options.h"

#include "core/snmp/snmp_options.h"

#include <QSet>

namespace {

const QStringList kCommonValueOptions = {
    QStringLiteral("port"), QStringLiteral("tftp-port"), QStringLiteral("community"),
    QStringLiteral("write-community"), QStringLiteral("timeout")};

const TCliCommand* FindCommand(const std::vector<TCliCommand>& commands, const QString& name) {
    for (const TCliCommand& c : commands)
        if (c.Name == name)
            return &c;
    return nullptr;
}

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

TParsedCommandLine ParseCommandLine(const QStringList& arguments,
                                    const std::vector<TCliCommand>& commands) {
    // Which options take a value is known before the command word is: every command's
    // value options count, and the command's own set is checked once the word is found.
    QSet<QString> valueOptions(kCommonValueOptions.begin(), kCommonValueOptions.end());
    QSet<QString> flagOptions = {QStringLiteral("json"), QStringLiteral("help")};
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
        if (arg == u"--") {
            optionsEnded = true;
            if (!line.Command && i + 1 < arguments.size()) {
                line.Command = FindCommand(commands, arguments[++i]);
                if (!line.Command)
                    throw ECliUsage(QStringLiteral("unknown command \"%1\"").arg(arguments[i]));
            }
            continue;
        }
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
        QString name = arg.mid(2);
        std::optional<QString> value;
        const qsizetype equals = name.indexOf(u'=');
        if (equals >= 0) {
            value = name.mid(equals + 1);
            name = name.left(equals);
        }
        if (valueOptions.contains(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    throw ECliUsage(QStringLiteral("option --%1 needs a value").arg(name));
                value = arguments[++i];
            }
            if (kCommonValueOptions.contains(name))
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
            else
                own.append({name, QString()});
        } else {
            throw ECliUsage(QStringLiteral("unknown option \"--%1\"").arg(name));
        }
    }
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

QString CommandUsage(const TCliCommand& command) {
    QString text = QStringLiteral("vantorel-cli [options] %1").arg(command.Name);
    if (!command.Synopsis.isEmpty())
        text += u' ' + command.Synopsis;
    for (const QString& o : command.ValueOptions)
        text += QStringLiteral(" [--%1 %2]").arg(o, o.toUpper());
    for (const QString& o : command.FlagOptions)
        text += QStringLiteral(" [--%1]").arg(o);
    return text;
}

QString UsageText(const std::vector<TCliCommand>& commands) {
    QString text = QStringLiteral(
        "Usage: vantorel-cli [options] COMMAND ARGUMENTS...\n"
        "Reads and writes the variables of Vantorel devices over SNMP v1, and loads firmware\n"
        "into them by TFTP.\n\n"
        "Options (before or after the command word):\n"
        "  --port P               agent UDP port (default 161)\n"
        "  --tftp-port P          the devices' TFTP port for firmware upgrades (default 69)\n"
        "  --community C          read community (default public)\n"
        "  --write-community C    write community (default public)\n"
        "  --timeout MS           wait per request in ms, kept within 1000..30000 (default 1000)\n"
        "  --json                 print the result as JSON\n"
        "  --help                 print this text\n\n"
        "TYPE is a type code: 1 INTEGER, 2 OCTET STRING, 3 OBJECT IDENTIFIER, 4 IpAddress,\n"
        "5 Counter, 6 Gauge, 7 TimeTicks, 160 MAC address, 161 rate mask, 162 domain list,\n"
        "163 WEP key, 164 six MAC addresses.\n\n"
        "Commands:\n");
    for (const TCliCommand& c : commands) {
        text += QStringLiteral("  %1\n").arg(CommandUsage(c));
        for (const QString& line : c.Description.split(u'\n'))
            text += QStringLiteral("      %1\n").arg(line);
    }
    text += QStringLiteral("\nExit status: 0 success, 1 failure (the reason on standard error), "
                           "2 bad arguments.\n");
    return text;
}

QString ShortUsage(const std::vector<TCliCommand>& commands) {
    QString text = QStringLiteral("usage:\n");
    for (const TCliCommand& c : commands)
        text += QStringLiteral("  %1\n").arg(CommandUsage(c));
    text += QStringLiteral("Run vantorel-cli --help for the options and type codes.\n");
    return text;
}
