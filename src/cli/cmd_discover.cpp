// vantorel-cli discover: the station's auto discovery from the command line.

#include "cli/cli_commands.h"
#include "cli/cli_discovery.h"

#include "core/common/ipv4.h"
#include "core/snmp/discovery_target.h"
#include "core/snmp/mib.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <map>

// Listening needs an event loop: the tool starts without an application object, so the
// listening commands make one.
void EnsureEventLoop() {
    // Returns at once when an application object already exists, for example when a second
    // listening command in the same process calls it.
    if (QCoreApplication::instance())
        return;
    // QCoreApplication keeps references to argc and argv, so they are function-local statics. Like
    // the application object, they are created on the first call and live until the program exits.
    static int argc = 1;
    static char name[] = "vantorel-cli";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
}

// Writes --trap-port (1..65535, default the current setting) into the global SNMP options before
// OpenTrapPort, so the port opened is the one asked for. A failed open throws the text the manager
// last passed to OnMessage.
void OpenTrapListener(TOrvManager& manager, const TCliContext& context) {
    TSnmpOptions options = SnmpOptions();
    options.TrapPort = static_cast<quint16>(
        context.Options.IntValue(QStringLiteral("trap-port"), options.TrapPort, 1, 65535));
    SetSnmpOptions(options);
    QString failure;
    manager.OnMessage = [&failure](const QString& text, const QString&) { failure = text; };
    QTextStream& err = context.Err;
    // Each status line is flushed at once, so it shows while the event loop is still running.
    manager.OnStatus = [&err](const QString& text) {
        err << "vantorel-cli: " << text << '\n';
        err.flush();
    };
    if (!manager.OpenTrapPort())
        throw EError(failure);
}

namespace {

// Agents in address order (senders always have a dotted address).
quint32 SortKey(const QString& address) {
    // Addresses that do not parse all get key 0, so in the map they would share one entry.
    return ParseIpv4(address).value_or(0);
}

} // namespace

std::vector<TDiscoveredAgent> DiscoverAgents(const TCliContext& context) {
    // The wait is in milliseconds, 0..600000, default 3000. A bad --target throws ECliUsage before
    // any socket is opened.
    const int wait = context.Options.IntValue(QStringLiteral("wait"), 3000, 0, 600000);
    if (context.Options.Has(QStringLiteral("target"))) {
        const QString target = context.Options.Value(QStringLiteral("target"));
        if (const QString error = DiscoveryTargetError(target); !error.isEmpty())
            throw ECliUsage(error);
        TSnmpOptions options = SnmpOptions();
        options.DiscoveryTarget = target;
        SetSnmpOptions(options);
    }

    EnsureEventLoop();
    TOrvManager manager;
    OpenTrapListener(manager, context);
    // Each address once, with the product type its answers name (a type-1 device may
    // name it only through the feature request).
    std::map<quint32, TDiscoveredAgent> agents;
    // Repeated answers from one address update the same map entry. Only the first non-zero product
    // type is kept. Example: answers with types 0, 3, 5 leave 3.
    manager.OnDiscoveryResponse = [&agents](const TORVResponse& response) {
        TDiscoveredAgent& entry = agents[SortKey(response.Agent)];
        entry.Address = response.Agent;
        if (entry.ProductType == 0)
            entry.ProductType = response.ProductType;
    };
    QString failure;
    // Replaces OpenTrapListener's handler, so a failure from Discover is caught in this function's
    // string and thrown before waiting.
    manager.OnMessage = [&failure](const QString& text, const QString&) { failure = text; };
    manager.Discover();
    if (!failure.isEmpty())
        throw EError(failure);

    // Answers are delivered while the loop runs. The single-shot timer quits it after wait ms.
    QEventLoop loop;
    QTimer::singleShot(wait, &loop, &QEventLoop::quit);
    loop.exec();
    manager.ProcessQueued(); // what arrived in the last moment

    // A std::map iterates in ascending key order, so agents come out sorted by SortKey.
    std::vector<TDiscoveredAgent> found;
    for (const auto& [key, agent] : agents)
        found.push_back(agent);
    return found;
}

TCliCommand DiscoverCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("discover");
    command.Synopsis = QString();
    command.Description = QStringLiteral(
        "Sends the two discovery requests from the trap port to --target (an address, a "
        "broadcast address or a CIDR range swept host by host) and prints, after --wait ms, "
        "ADDRESS<TAB>product type<TAB>product name for each agent that answered.");
    command.ValueOptions = {QStringLiteral("target"), QStringLiteral("wait"),
                            QStringLiteral("trap-port")};
    command.OptionHelp = {
        {QStringLiteral("target"),
         {QStringLiteral("ADDRESS"),
          QStringLiteral("where the requests go: an address, a broadcast address or a CIDR "
                         "range such as 10.0.0.0/24 (default 255.255.255.255)")}},
        {QStringLiteral("wait"),
         {QStringLiteral("MS"), QStringLiteral("how long to collect answers (default 3000)")}},
        {QStringLiteral("trap-port"),
         {QStringLiteral("PORT"),
          QStringLiteral("the port to send from and listen at (default 162, which needs the "
                         "capability to bind low ports)")}},
    };
    command.Examples = {
        QStringLiteral("discover --port 16100 --trap-port 16200 --target 127.255.255.255")};
    command.Run = [](TCliContext& context) {
        // discover takes options only. Each agent prints as ADDRESS<TAB>type number<TAB>type name.
        if (!context.Args.isEmpty())
            throw ECliUsage(QStringLiteral("unexpected argument \"%1\"").arg(context.Args[0]));
        for (const TDiscoveredAgent& agent : DiscoverAgents(context))
            context.Out << agent.Address << '\t' << agent.ProductType << '\t'
                        << ProductTypeName(static_cast<uint8_t>(agent.ProductType)) << '\n';
        context.Out.flush();
        return int(exitOk);
    };
    return command;
}
