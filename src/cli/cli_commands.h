#pragma once
// The command framework of vantorel-cli: the shared options, the command record and the
// command table. A command lives in its own file (cmd_<name>.cpp) as a function returning
// its TCliCommand; one line in CliCommands() (cli_commands.cpp) lists it.

#include "core/common/error.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTextStream>
#include <functional>
#include <optional>
#include <vector>

// Exit codes of the tool.
enum TCliExit : int { exitOk = 0, exitFailure = 1, exitUsage = 2 };

// Raised by a command for arguments it cannot use; the tool prints the text and the
// command's usage and exits with 2.
class ECliUsage : public EError {
public:
    using EError::EError;
};

// The options common to every command, plus those a command declares for itself.
struct TCliOptions {
    std::optional<quint16> Port;              // --port P, the agent port
    std::optional<quint16> TftpPort;          // --tftp-port P, the devices' TFTP port
    std::optional<QByteArray> Community;      // --community C, the read community
    std::optional<QByteArray> WriteCommunity; // --write-community C
    std::optional<int> TimeoutMs;             // --timeout MS
    bool Json = false;                        // --json
    // The command's own options by name without dashes ("target"); flags have an empty value.
    QMap<QString, QString> Own;

    bool Has(const QString& name) const { return Own.contains(name); }
    QString Value(const QString& name, const QString& fallback = {}) const {
        return Own.value(name, fallback);
    }
    // The option as a number within lo..hi; throws ECliUsage for anything else.
    int IntValue(const QString& name, int fallback, int lo, int hi) const;
};

struct TCliContext {
    TCliOptions Options;
    QStringList Args; // the words after the command word
    QTextStream& Out;
    QTextStream& Err;
};

// How --help shows one of a command's own options.
struct TCliOptionHelp {
    QString Value; // what its value is called ("ADDRESS"); empty for a flag
    QString Text;  // one sentence; --help wraps it
};

struct TCliCommand {
    QString Name;
    QString Synopsis;         // the arguments, e.g. "HOST OID[:TYPE]..."
    QString Description;      // a few sentences for --help (and the manual page); wrapped there
    QStringList ValueOptions; // own options that take a value, without dashes ("target")
    QStringList FlagOptions;  // own options without a value ("wait-forever")
    // The own options' help by name. An option without an entry is still listed.
    QMap<QString, TCliOptionHelp> OptionHelp;
    // Example command lines for --help, without the leading "vantorel-cli ".
    QStringList Examples;
    // Returns the exit code; may throw ECliUsage (exit 2) or EError (its text, exit 1).
    std::function<int(TCliContext&)> Run;
};

// The commands, in the order --help lists them.
const std::vector<TCliCommand>& CliCommands();

// Runs the tool on its arguments (without the program name) and returns the exit code.
int RunCli(const QStringList& arguments, QTextStream& out, QTextStream& err);

// The commands. Each is defined in its own cmd_<name>.cpp.
TCliCommand GetCommand();
TCliCommand SetCommand();
TCliCommand WalkCommand();
TCliCommand TableCommand();
TCliCommand DiscoverCommand();
TCliCommand TrapsCommand();
TCliCommand MonitorCommand();
TCliCommand ConfigCommand();
TCliCommand FirmwareCommand();
// `firmware rollout` (cmd_firmware_rollout.cpp).
int FirmwareRollout(TCliContext& context);
TCliCommand WatchCommand();
