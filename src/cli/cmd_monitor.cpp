// vantorel-cli monitor: the device monitor's statistics poll and counter history, one line per
// poll, for scripts and dashboards.

#include "cli/cli_commands.h"
#include "cli/cli_output.h"

#include "core/hosts/row_poll.h"
#include "core/monitor/counter_history.h"
#include "core/monitor/monitor_layout.h"
#include "core/monitor/monitor_polls.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

// The product type as the hosts view finds it: sysObjectID mapped to the maker's sub-tree.
uint8_t ReadProductType(TOidManager& manager, const QString& host) {
    TMibArray identification = IdentificationMibs();
    manager.GetMibs(host, identification);
    return ProductTypeFromEnterprise(MibDisplayValue(identification.first()).toString());
}

// Holds one printed poll: the raw counter values as read, one optional rate per counter in history
// order, and the time that HistoryTimeText formats.
struct TPollLine {
    qint64 Time = 0;
    quint32 UpTime = 0;
    QList<quint32> Values;
    QList<std::optional<double>> Rates;
};

// Builds the line for the sample just given to the history. When the history kept the sample, the
// time and rates come from its latest entries. A Repeated answer keeps the host time and leaves
// every rate empty, so it prints "-" or null.
TPollLine LineOf(const TCounterHistory& history, const TCounterSample& sample,
                 TSampleOutcome outcome, qint64 hostMs) {
    TPollLine line;
    line.UpTime = sample.UpTime;
    line.Values = sample.Values;
    // A repeated answer is not kept by the history: its line has no rates.
    const bool kept = outcome != TSampleOutcome::Repeated;
    line.Time = kept ? history.Latest(0).Time : hostMs;
    for (int k = 0; k < history.CounterCount(); ++k)
        line.Rates << (kept ? history.Latest(k).Rate : std::nullopt);
    return line;
}

// The text form is the time, the up-time, then PATH=RATE for each counter with two decimals, so a
// rate of 3.14159 prints as 3.14.
void PrintText(TCliContext& context, const TCounterHistory& history, const TPollLine& line) {
    QStringList fields = {HistoryTimeText(line.Time), QString::number(line.UpTime)};
    for (int k = 0; k < history.CounterCount(); ++k) {
        const std::optional<double>& rate = line.Rates[k];
        fields << history.Counters()[k].Path() + QLatin1Char('=') +
                      (rate ? QString::number(*rate, 'f', 2) : QStringLiteral("-"));
    }
    context.Out << fields.join(QLatin1Char('\t')) << '\n';
}

// One JSON value as compact text.
QByteArray JsonText(const QJsonValue& value) {
    const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

// An object with its members in the order given (QJsonObject would sort them by name).
QByteArray JsonObjectText(const QList<std::pair<const char*, QByteArray>>& members) {
    QByteArray text = "{";
    for (const auto& [name, value] : members) {
        // A comma goes before every member except the first; text is just "{" until a member is
        // added.
        if (text.size() > 1)
            text += ',';
        text += '"' + QByteArray(name) + "\":" + value;
    }
    return text + '}';
}

// In the JSON form, members keep their written order and value is the raw unsigned counter. The
// rate is rounded to three decimals, so 2.34567 becomes 2.346, or it is null where LineOf left
// none.
void PrintJson(TCliContext& context, const TCounterHistory& history, const TPollLine& line) {
    QByteArray counters = "[";
    for (int k = 0; k < history.CounterCount(); ++k) {
        const TCounterInfo& info = history.Counters()[k];
        const std::optional<double>& rate = line.Rates[k];
        if (k > 0)
            counters += ',';
        counters += JsonObjectText({
            {"name", JsonText(info.Name)},
            {"group", JsonText(info.Group)},
            {"oid", JsonText(info.Oid)},
            {"value", QByteArray::number(line.Values[k])},
            {"rate", rate ? JsonText(std::round(*rate * 1000.0) / 1000.0) : QByteArray("null")},
        });
    }
    counters += ']';
    context.Out << JsonObjectText({{"time", JsonText(HistoryTimeText(line.Time))},
                                   {"uptime", QByteArray::number(line.UpTime)},
                                   {"counters", counters}})
                << '\n';
}

} // namespace

TCliCommand MonitorCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("monitor");
    command.Synopsis = QStringLiteral("HOST");
    command.Description = QStringLiteral(
        "Reads the product type, then polls the statistics counters and the device's up-time\n"
        "in one request every --interval seconds (1..60, default 1), --count times (default:\n"
        "until interrupted). One line per poll: time (ISO-8601, UTC), up-time in hundredths\n"
        "of a second, then GROUP/NAME=RATE per counter, TAB-separated; the rate per second\n"
        "is \"-\" on the first line and after a restart of the device. --json: one object per\n"
        "line {\"time\", \"uptime\", \"counters\": [{\"name\", \"group\", \"oid\", \"value\",\n"
        "\"rate\"}]}, rate null where there is none. A failed poll ends the tool (exit 1).");
    command.ValueOptions = {QStringLiteral("interval"), QStringLiteral("count")};
    command.OptionHelp = {
        {QStringLiteral("interval"),
         {QStringLiteral("S"), QStringLiteral("seconds between polls, 1..60 (default 1)")}},
        {QStringLiteral("count"),
         {QStringLiteral("N"), QStringLiteral("end after N polls (default: until interrupted)")}},
    };
    command.Examples = {QStringLiteral("--port 16100 monitor 127.0.1.1 --interval 2 --count 5"),
                        QStringLiteral("--port 16100 --json monitor 127.0.1.5 --count 3")};
    command.Run = [](TCliContext& context) {
        if (context.Args.size() != 1)
            throw ECliUsage(QStringLiteral("one host is needed"));
        const QString host = Cli::HostArgument(context.Args[0]);
        // The interval is 1..60 seconds. A count of 0, the default, means poll until the process
        // is stopped; a count that is given must be at least 1.
        const int intervalSeconds = context.Options.IntValue(QStringLiteral("interval"), 1, 1, 60);
        const int count = context.Options.IntValue(QStringLiteral("count"), 0, 1, 1 << 30);

        auto manager = Cli::OpenManager(context.Options);
        TDeviceInfo device;
        device.Address = host;
        device.ProductType = ReadProductType(*manager, host);
        const TMonitorLayout layout = MonitorLayout(device); // "UnSupport Device!" otherwise
        // The history gets the counters for the product type read above and the interval in
        // milliseconds.
        TCounterHistory history(StatisticsCounters(device.ProductType), intervalSeconds * 1000);

        using Clock = std::chrono::steady_clock;
        const auto interval = std::chrono::seconds(intervalSeconds);
        // next starts at now, so the first poll is sent at once.
        Clock::time_point next = Clock::now();
        for (int poll = 0; count == 0 || poll < count; ++poll) {
            if (poll > 0) {
                // Polls keep their rhythm; one that took longer than the interval is followed
                // by the next at once, not by a burst.
                next = std::max(next + interval, Clock::now());
                // With a 1 s interval and a poll that took 2.5 s, next plus 1 s is already past.
                // next becomes now, sleep_until returns at once, and the poll after that is due 1
                // s later.
                std::this_thread::sleep_until(next);
            }
            // A fresh copy of the layout's variables is taken for each poll, since GetMibs works
            // on the array it is given and StatisticsSampleOf then reads it.
            TMibArray mibs = layout.Statistics;
            manager->GetMibs(host, mibs);
            // The host clock is read after the answer arrives; it becomes the line's time when the
            // history does not keep the sample.
            const qint64 hostMs = QDateTime::currentMSecsSinceEpoch();
            const TCounterSample sample = StatisticsSampleOf(mibs);
            // The device's up-time goes in with the values. The returned outcome decides whether
            // LineOf takes time and rates from the history.
            const TSampleOutcome outcome = history.AddSample(sample.UpTime, sample.Values, hostMs);
            const TPollLine line = LineOf(history, sample, outcome, hostMs);
            if (context.Options.Json)
                PrintJson(context, history, line);
            else
                PrintText(context, history, line);
            context.Out.flush();
        }
        return int(exitOk);
    };
    return command;
}
