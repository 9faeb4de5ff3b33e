// vantorel-cli watch: the station's event engine without windows. The hosts' polls, the trap
// listener, storm control and the station's rules, one event per line, for scripts and for a
// service on a headless box.

#include "cli/cli_commands.h"
#include "cli/cli_discovery.h"

#include "core/common/station_paths.h"
#include "core/common/stop_signals.h"
#include "core/common/text_lines.h"
#include "core/events/event_station.h"
#include "core/hosts/host_file.h"
#include "core/hosts/host_list.h"
#include "core/snmp/discovery_target.h"
#include "core/snmp/orv_manager.h"
#include "core/snmp/snmp_options.h"

#include <QEventLoop>
#include <QSet>
#include <QTimer>
#include <algorithm>

namespace {

// These are the defaults: the poll interval in seconds, and the per-request timeout and the first
// discovery's collection time in milliseconds.
constexpr int kDefaultIntervalSeconds = 5;
constexpr int kDefaultTimeoutMs = 3000;
constexpr int kDefaultWaitMs = 3000;

// TIME<TAB>SEVERITY<TAB>HOST<TAB>NAME<TAB>KIND<TAB>COUNT<TAB>TEXT, or the JSON object.
void PrintEvent(TCliContext& context, const TEventRecord& record) {
    if (context.Options.Json) {
        context.Out << EventWatchJson(record) << '\n';
    } else {
        // Tabs and line breaks in the text become spaces, so each event stays on one line of
        // exactly seven TAB-separated fields.
        QString text = record.Text;
        text.replace(QLatin1Char('\t'), QLatin1Char(' '))
            .replace(QLatin1Char('\n'), QLatin1Char(' '));
        context.Out << QStringList{EventTimeText(record.Time),
                                   SeverityKey(record.Severity),
                                   record.Host,
                                   record.Name,
                                   EventKindKey(record.Kind),
                                   QString::number(record.Count),
                                   text}
                           .join(QLatin1Char('\t'))
                    << '\n';
    }
    context.Out.flush();
}

// With --rules, that file alone supplies the rules. Otherwise they come from the station settings,
// where each problem is reported on stderr and does not stop the command.
TEventRules WatchRules(TCliContext& context) {
    if (context.Options.Has(QStringLiteral("rules")))
        return TEventRules::ReadFile(context.Options.Value(QStringLiteral("rules")));
    TEventRules rules;
    QStringList problems;
    rules.Load(*OpenStationSettings(), &problems);
    for (const QString& problem : problems)
        context.Err << "vantorel-cli watch: settings: " << problem << '\n';
    context.Err.flush();
    return rules;
}

} // namespace

TCliCommand WatchCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("watch");
    command.Synopsis = QStringLiteral("(--hosts FILE | --target ADDRESS)");
    command.Description = QStringLiteral(
        "Runs the station's event engine without windows: polls the hosts of a host table "
        "(--hosts) or of a discovery (--target, again every ten intervals and at least every "
        "minute: devices found later are \"new device\" events) every --interval seconds "
        "(1..999, default 5; --timeout per request, default 3000 ms), "
        "listens for traps at --trap-port, and applies storm control and the station's alert "
        "rules (group \"Alerts\" of its settings, or --rules FILE). Prints one event per line: "
        "time (ISO-8601, UTC), severity, host, name, kind, count and text, TAB-separated; "
        "--json: one object per line {\"time\", \"severity\", \"host\", \"name\", \"kind\", "
        "\"text\", \"count\"}. A collapsed event is printed when it opens and again, with its "
        "count, when its window closes or the tool ends. Runs until SIGINT or SIGTERM, then "
        "prints what is open and exits 0.");
    command.ValueOptions = {QStringLiteral("hosts"),    QStringLiteral("target"),
                            QStringLiteral("interval"), QStringLiteral("trap-port"),
                            QStringLiteral("rules"),    QStringLiteral("wait")};
    command.OptionHelp = {
        {QStringLiteral("hosts"),
         {QStringLiteral("FILE"), QStringLiteral("the hosts of a host table file (.hst)")}},
        {QStringLiteral("target"),
         {QStringLiteral("ADDRESS"),
          QStringLiteral("the hosts a discovery finds there: an address, a broadcast address "
                         "or a CIDR range")}},
        {QStringLiteral("interval"),
         {QStringLiteral("S"), QStringLiteral("seconds between polls of a host, 1..999 "
                                              "(default 5)")}},
        {QStringLiteral("trap-port"),
         {QStringLiteral("PORT"), QStringLiteral("the port to listen at for traps (default "
                                                 "162)")}},
        {QStringLiteral("rules"),
         {QStringLiteral("FILE"),
          QStringLiteral("the alert rules: an INI file with an [Alerts] section (default: the "
                         "station's settings)")}},
        {QStringLiteral("wait"),
         {QStringLiteral("MS"),
          QStringLiteral("how long the first discovery collects answers (default 3000)")}},
    };
    command.Examples = {
        QStringLiteral("--port 16100 watch --target 127.0.1.0/24 --trap-port 16200 --json"),
        QStringLiteral("watch --hosts site.hst --interval 10 --rules alerts.ini")};
    command.Run = [](TCliContext& context) {
        if (!context.Args.isEmpty())
            throw ECliUsage(QStringLiteral("unexpected argument \"%1\"").arg(context.Args[0]));
        const bool byHosts = context.Options.Has(QStringLiteral("hosts"));
        const bool byTarget = context.Options.Has(QStringLiteral("target"));
        // Giving both options, or neither, is a usage error.
        if (byHosts == byTarget)
            throw ECliUsage(QStringLiteral("give either --hosts FILE or --target ADDRESS"));
        const int interval =
            context.Options.IntValue(QStringLiteral("interval"), kDefaultIntervalSeconds, 1, 999);
        const int wait =
            context.Options.IntValue(QStringLiteral("wait"), kDefaultWaitMs, 0, 600000);
        // The global --timeout is forced into 1000..30000 ms, so 500 becomes 1000 and 60000
        // becomes 30000; without it the timeout is 3000.
        const int timeout =
            std::clamp(context.Options.TimeoutMs.value_or(kDefaultTimeoutMs), 1000, 30000);
        // The target is checked first, then stored in the station-wide SNMP options, which is the
        // only way it reaches manager.Discover() below.
        if (byTarget) {
            const QString target = context.Options.Value(QStringLiteral("target"));
            if (const QString error = DiscoveryTargetError(target); !error.isEmpty())
                throw ECliUsage(error);
            TSnmpOptions options = SnmpOptions();
            options.DiscoveryTarget = target;
            SetSnmpOptions(options);
        }
        // Rules are settled before the loop, the trap listener or any poll is created.
        const TEventRules rules = WatchRules(context);

        EnsureEventLoop();
        QEventLoop loop;
        TStopSignals stop;
        // A stop signal only quits the loop; the shutdown steps after exec then run in their
        // order.
        QObject::connect(&stop, &TStopSignals::Arrived, &loop, &QEventLoop::quit);

        TEventStation::TOptions stationOptions;
        stationOptions.MaxRows = 1000; // what is printed is not kept
        stationOptions.PollTimeoutMs = timeout;
        TEventStation station(rules, stationOptions);
        QObject::connect(&station.Engine(), &TEventEngine::EventOpened,
                         [&context](const TEventRecord& record) { PrintEvent(context, record); });
        // A closed event is printed only when its count is above 1, because a single occurrence
        // was already printed when it opened.
        QObject::connect(&station.Engine(), &TEventEngine::EventClosed,
                         [&context](const TEventRecord& record) {
                             if (record.Count > 1)
                                 PrintEvent(context, record);
                         });

        // Every host is polled with the clamped timeout, once per interval given here in
        // milliseconds.
        THostList hosts(timeout, interval * 1000);
        station.AttachHosts(&hosts);

        TOrvManager manager;
        OpenTrapListener(manager, context);
        // Each classified trap is handed to the station with its agent and text.
        manager.OnTrapClassified = [&station](const QString& agent, const TTrapClass& trap,
                                              const QString& text) {
            station.TrapReceived(agent, trap, text);
        };

        QTimer rediscovery;
        // The first discovery takes stock; devices found by a later one are new. Both live
        // as long as the loop: the discovery's callbacks and the timer refer to them.
        bool stock = true;
        QString failure;
        // Only an ETextLineError is caught here; any other failure to read the table ends the
        // command.
        if (byHosts) {
            try {
                ReadHostRecords(
                    context.Options.Value(QStringLiteral("hosts")),
                    [&hosts](const TDeviceInfo& device) { hosts.AddImportedRow(device); });
            } catch (const ETextLineError& error) {
                // The rows read so far are watched; the bad line is reported.
                context.Err << "vantorel-cli watch: " << error.Message() << '\n';
                context.Err.flush();
            }
            // Polls start only after the reading, so every imported row is already in the list
            // when the first poll goes out.
            hosts.StartPolls();
        } else {
            // Answers without a product type, and agents already listed, are skipped, so repeated
            // answers to later discoveries add nothing. During the first wait hosts are added as
            // stock; after it they go through AddDiscoveredHosts instead.
            manager.OnDiscoveryResponse = [&](const TORVResponse& response) {
                if (response.ProductType == 0 || hosts.Model().HostExists(response.Agent))
                    return;
                if (stock)
                    hosts.AddHosts({response.Agent});
                else
                    hosts.AddDiscoveredHosts({response.Agent});
            };
            // failure keeps the last message, but it is checked only right after Discover()
            // returns. So only a message given during that call ends the command.
            manager.OnMessage = [&failure](const QString& text, const QString&) { failure = text; };
            manager.Discover();
            if (!failure.isEmpty())
                throw EError(failure);
            // After wait ms the stock phase ends; with --wait 0 it ends on the loop's first turn.
            QTimer::singleShot(wait, &loop, [&stock] { stock = false; });
            // Rediscovery runs every max(60, 10 × interval) seconds: an interval of 5 gives 60 s,
            // and an interval of 10 gives 100 s.
            rediscovery.setInterval(std::max(60, 10 * interval) * 1000);
            QObject::connect(&rediscovery, &QTimer::timeout, [&manager] { manager.Discover(); });
            rediscovery.start();
        }

        loop.exec();
        // Traps are unhooked before the listener closes, so none reaches the station during
        // shutdown. Host connections close before the engine closes its events, and output is
        // flushed last.
        rediscovery.stop();
        manager.OnTrapClassified = nullptr;
        manager.Close();
        hosts.CloseAllConnections();
        station.Engine().CloseAll();
        context.Out.flush();
        return int(exitOk);
    };
    return command;
}
