// vantorel-cli firmware rollout: the station's fleet rollout without windows. One line per
// change of a device's state (a JSON object with --json), the outcome at the end.

#include "cli/cli_commands.h"
#include "cli/cli_discovery.h"
#include "cli/cli_output.h"

#include "core/common/stop_signals.h"
#include "core/firmware/firmware_image.h"
#include "core/firmware/firmware_upgrade.h"
#include "core/firmware/fleet_rollout.h"
#include "core/firmware/rollout_report.h"
#include "core/hosts/host_file.h"
#include "core/snmp/snmp_options.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <atomic>
#include <thread>

namespace {

// Builds the target list from exactly one source: the host table named by --hosts, or the host
// arguments after the first two. The first entry for an address wins, so "a b a" gives a, then b.
// A table row keeps its own name and product type.
std::vector<TRolloutTarget> Targets(TCliContext& context) {
    const bool byFile = context.Options.Has(QStringLiteral("hosts"));
    const QStringList hosts = context.Args.mid(2);
    // This holds when both a table and hosts are given, or when neither is, and either case is a
    // usage error.
    if (byFile == !hosts.isEmpty())
        throw ECliUsage(
            QStringLiteral("rollout needs FILE and either --hosts FILE.hst or HOST..."));
    std::vector<TRolloutTarget> targets;
    QSet<QString> seen;
    if (byFile) {
        const QString path = context.Options.Value(QStringLiteral("hosts"));
        // A table that cannot be read whole throws (exit 1, as an image that cannot be read):
        // nothing is sent.
        ReadHostRecords(path, [&](const TDeviceInfo& device) {
            if (!seen.contains(device.Address)) {
                seen.insert(device.Address);
                targets.push_back({device.Address, device.DeviceName, device.ProductType});
            }
        });
        if (targets.empty())
            throw EError(QStringLiteral("%1 holds no host").arg(path));
        return targets;
    }
    // Hosts from the command line carry no name and all share the --type product type, or
    // ptUnknown when it is absent.
    uint8_t type = ptUnknown;
    if (context.Options.Has(QStringLiteral("type")))
        type = Cli::ProductTypeArgument(context.Options.Value(QStringLiteral("type")));
    for (const QString& text : hosts) {
        const QString host = Cli::HostArgument(text);
        // Duplicates are compared after HostArgument, so two spellings it turns into the same text
        // count once.
        if (!seen.contains(host)) {
            seen.insert(host);
            targets.push_back({host, QString(), type});
        }
    }
    return targets;
}

// Each option is read as its default and then its accepted range. Seconds become milliseconds
// here, so --pause 30 gives WavePauseMs 30000, and the retry interval defaults to 300000.
TRolloutSettings Settings(const TCliOptions& o) {
    TRolloutSettings s;
    s.Canaries = o.IntValue(QStringLiteral("canary"), 1, 0, 1000);
    s.WaveSize = o.IntValue(QStringLiteral("wave"), 8, 1, 256);
    s.WavePauseMs = o.IntValue(QStringLiteral("pause"), 0, 0, 86400) * 1000;
    s.Retries = o.IntValue(QStringLiteral("retries"), 2, 0, 100);
    s.RetryIntervalMs = o.IntValue(QStringLiteral("retry-interval"), 300, 1, 86400) * 1000;
    // Without --max-failures, the limit keeps whatever value TRolloutSettings starts with.
    if (o.Has(QStringLiteral("max-failures")))
        s.MaxFailures = o.IntValue(QStringLiteral("max-failures"), 0, 0, 1000000);
    s.VerifyTimeoutMs = o.IntValue(QStringLiteral("verify-timeout"), 60000, 100, 3600000);
    s.ReceiveTimeoutMs = o.IntValue(QStringLiteral("tftp-timeout"), 15000, 100, 600000);
    s.RequestedBlockSize = o.IntValue(QStringLiteral("blksize"), 512, 8, 65464);
    // The global --timeout is used, or 1000 ms without it. The TFTP port comes from the station's
    // SNMP options, not from an option of this command.
    s.SnmpTimeoutMs = o.TimeoutMs.value_or(1000);
    s.TftpPort = SnmpOptions().TftpPort;
    // A header mask or swaps that cannot be parsed is reported as a usage error, not as a rollout
    // failure.
    try {
        s.HeaderKey = ParseFirmwareHeaderKey(o.Value(QStringLiteral("header-mask")),
                                             o.Value(QStringLiteral("header-swaps")));
    } catch (const EConvertError& e) {
        throw ECliUsage(e.Message());
    }
    return s;
}

// Now, as the JSON lines give it (UTC, as the events do).
QString TimeText() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// The text line is stamped with local HH:mm:ss, the JSON line with UTC and milliseconds. In JSON,
// an OfflineRetry state shows RolloutStateText instead of the device's own text. The seconds field
// appears only on a final state with a non-negative duration.
QString DeviceLine(const TRolloutDevice& d, bool json) {
    if (!json)
        return QStringLiteral("%1\t%2\t%3")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")), d.Host,
                 RolloutStateText(d));
    QJsonObject o;
    o[QStringLiteral("time")] = TimeText();
    o[QStringLiteral("host")] = d.Host;
    o[QStringLiteral("name")] = d.Name;
    o[QStringLiteral("state")] = RolloutStateName(d.State);
    o[QStringLiteral("text")] =
        d.State == TRolloutState::OfflineRetry ? RolloutStateText(d) : d.Text;
    o[QStringLiteral("wave")] = RolloutWaveText(d);
    o[QStringLiteral("tries")] = d.Tries;
    o[QStringLiteral("version_before")] = d.VersionBefore;
    o[QStringLiteral("version_after")] = d.VersionAfter;
    if (d.Final() && d.Seconds() >= 0)
        o[QStringLiteral("seconds")] = d.Seconds();
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// NoDevices breaks out of the switch to the shared last return, which also answers any value the
// cases do not name.
QString OutcomeName(TRolloutOutcome outcome) {
    switch (outcome) {
    case TRolloutOutcome::Complete:
        return QStringLiteral("complete");
    case TRolloutOutcome::Incomplete:
        return QStringLiteral("incomplete");
    case TRolloutOutcome::Stopped:
        return QStringLiteral("stopped");
    case TRolloutOutcome::Cancelled:
        return QStringLiteral("cancelled");
    case TRolloutOutcome::FileRejected:
        return QStringLiteral("file rejected");
    case TRolloutOutcome::MixedTypes:
        return QStringLiteral("mixed types");
    case TRolloutOutcome::NoDevices:
        break;
    }
    return QStringLiteral("no devices");
}

} // namespace

// Options are checked first, then the targets are read, then the image. A usage or host-table
// error therefore ends the command before the image file is read and before any rollout starts.
int FirmwareRollout(TCliContext& context) {
    if (context.Args.size() < 2)
        throw ECliUsage(
            QStringLiteral("rollout needs FILE and either --hosts FILE.hst or HOST..."));
    const TRolloutSettings settings = Settings(context.Options);
    const std::vector<TRolloutTarget> targets = Targets(context);
    const QString path = context.Args[1];
    const std::optional<QByteArray> image = TFirmwareUpgrade::ReadFirmwareFile(path);
    if (!image)
        throw EError(
            QStringLiteral("%1: %2").arg(path, FirmwareCheckText(TFirmwareCheck::ReadError)));
    const bool json = context.Options.Json;

    TFleetRollout rollout(targets, settings);
    // Without --report, the report path is derived from the image path and the rollout clock's
    // current wall time.
    const QString report =
        context.Options.Has(QStringLiteral("report"))
            ? context.Options.Value(QStringLiteral("report"))
            : RolloutReportPath(path, rollout.Clock().WallTime(rollout.Clock().Now()));
    // Callbacks come one at a time (the rollout's promise), from its threads.
    std::vector<TRolloutState> printed(targets.size(), TRolloutState::NotStarted);
    std::vector<bool> any(targets.size(), false);
    // printed keeps the last state shown for each target, and any records whether anything was
    // shown yet. The first callback for a target is therefore printed even when its state equals
    // the NotStarted start value; later callbacks print only on a change of state. These vectors
    // and context.Out are used without a lock.
    rollout.OnDeviceChanged = [&](int index, const TRolloutDevice& d) {
        const size_t i = static_cast<size_t>(index);
        if (any[i] && printed[i] == d.State)
            return; // progress, not a change of state
        any[i] = true;
        printed[i] = d.State;
        context.Out << DeviceLine(d, json) << '\n';
        context.Out.flush();
    };

    // The main thread only waits in this loop, where stop signals arrive and cancel the rollout;
    // the rollout itself runs on runner.
    EnsureEventLoop();
    QEventLoop loop;
    TStopSignals stop; // SIGINT, SIGTERM: cancel, then the rollout ends as it does
    QObject::connect(&stop, &TStopSignals::Arrived, [&rollout] { rollout.Cancel(); });
    std::atomic<bool> done{false};
    TRolloutResult result;
    // done is set before the queued quit is posted. If the rollout ends before the check below,
    // exec is skipped. If it ends after the check, the queued quit still reaches the loop once
    // exec runs.
    std::thread runner([&] {
        result = rollout.Run(*image, UpgradeFileName(path), report);
        done = true;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    if (!done)
        loop.exec();
    // Joining before result is read makes the runner's write to it visible here.
    runner.join();

    if (json) {
        QJsonObject o;
        o[QStringLiteral("time")] = TimeText();
        o[QStringLiteral("outcome")] = OutcomeName(result.Outcome);
        o[QStringLiteral("message")] = result.Message;
        const TRolloutCounts counts = TRolloutCounts::Of(result.Devices);
        o[QStringLiteral("devices")] = counts.Devices;
        o[QStringLiteral("verified")] = counts.Verified;
        o[QStringLiteral("report")] = result.ReportPath;
        if (!result.ReportError.isEmpty())
            o[QStringLiteral("report_error")] = result.ReportError;
        context.Out << QJsonDocument(o).toJson(QJsonDocument::Compact) << '\n';
    } else {
        context.Out << result.Message << '\n';
        if (!result.ReportPath.isEmpty())
            context.Out << "Report: " << result.ReportPath << '\n';
    }
    context.Out.flush();
    // A report error goes to stderr in both modes. With --json, a failed outcome also repeats its
    // message there, because stdout carries only JSON.
    if (!result.ReportError.isEmpty())
        context.Err << result.ReportError << '\n';
    if (result.Outcome != TRolloutOutcome::Complete && json)
        context.Err << result.Message << '\n';
    context.Err.flush();
    return result.Succeeded() ? exitOk : exitFailure;
}
