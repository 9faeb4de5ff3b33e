// config apply: one configuration file onto many devices, with a preview (--dry-run) of what
// each device would get, through the core's fleet apply.

#include "cli/cli_config.h"
#include "cli/cli_output.h"

#include "core/common/ipv4.h"
#include "core/config/fleet_apply.h"
#include "core/config/profile_file.h"
#include "core/hosts/host_file.h"
#include "core/snmp/mib.h"
#include "core/snmp/oid_manager.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The default for --jobs when the option is absent; kMaxJobs is the upper bound handed to the same
// IntValue call, with 1 as the lower.
constexpr int kDefaultJobs = 8;
constexpr int kMaxJobs = 64;

QStringList ApplyAddresses(const TCliContext& context) {
    QStringList addresses;
    // Keeps the first occurrence of each address in the order given, so a device appears once in
    // the list.
    const auto add = [&addresses](const QString& address) {
        if (!addresses.contains(address))
            addresses.append(address);
    };
    const bool hosts = context.Options.Has(QStringLiteral("hosts"));
    // Both sources or neither is a usage error: with --hosts there may be no host argument, and
    // without it there must be at least one (Args size above 2).
    if (hosts == (context.Args.size() > 2))
        throw ECliUsage(QStringLiteral("config apply needs either --hosts FILE or HOST..."));
    if (!hosts) {
        for (int i = 2; i < context.Args.size(); ++i)
            add(Cli::HostArgument(context.Args[i]));
        return addresses;
    }
    const QString table = context.Options.Value(QStringLiteral("hosts"));
    if (!QFileInfo(table).isFile())
        throw ECliUsage(QStringLiteral("%1: no such file").arg(table));
    ReadHostRecords(table, [&](const TDeviceInfo& device) {
        const QString address = NormalizedIpv4(device.Address);
        if (address.isEmpty())
            throw EError(QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(device.Address));
        add(address);
    });
    // Only the table path can end empty; the positional path always holds at least one address
    // after the check above.
    if (addresses.isEmpty())
        throw EError(QStringLiteral("%1 lists no device").arg(table));
    return addresses;
}

QString Label(const TFleetDeviceResult& result) {
    if (result.Host.DeviceName.isEmpty())
        return result.Address;
    return QStringLiteral("%1 (%2)").arg(result.Address, result.Host.DeviceName);
}

// Secret changes keep their section, key and display line but get no old or new value; a side that
// is absent becomes JSON null, and a product type that tests false gives an empty "type".
QJsonObject JsonOf(const TFleetDeviceResult& result) {
    QJsonArray changes;
    for (const TConfigDifference& change : result.Changes) {
        QJsonObject item{{QStringLiteral("section"), change.Section},
                         {QStringLiteral("key"), change.Key},
                         {QStringLiteral("secret"), change.Secret},
                         {QStringLiteral("line"), DifferenceLine(change)}};
        if (!change.Secret) {
            item.insert(QStringLiteral("old"), change.A ? QJsonValue(*change.A) : QJsonValue());
            item.insert(QStringLiteral("new"), change.B ? QJsonValue(*change.B) : QJsonValue());
        }
        changes.append(item);
    }
    QJsonObject object{
        {QStringLiteral("address"), result.Address},
        {QStringLiteral("name"), result.Host.DeviceName},
        {QStringLiteral("type"),
         result.Host.ProductType ? ProductTypeName(result.Host.ProductType) : QString()},
        {QStringLiteral("state"), FleetDeviceStateName(result.State)},
        {QStringLiteral("ok"), result.Ok()},
        {QStringLiteral("text"), result.Text},
        {QStringLiteral("changes"), changes},
        {QStringLiteral("changed_pages"), QJsonArray::fromStringList(result.ChangedPages)},
        {QStringLiteral("written_pages"), QJsonArray::fromStringList(result.WrittenPages)},
        {QStringLiteral("restarted"), result.Restarted}};
    if (!result.RestartError.isEmpty())
        object.insert(QStringLiteral("restart_error"), result.RestartError);
    return object;
}

// One tab-separated line per device: the third column is the written pages, the changed pages, or
// otherwise the result text when there is one; restart notes follow, then each change line
// indented by two spaces.
void PrintText(TCliContext& context, const TFleetDeviceResult& result) {
    context.Out << Label(result) << '\t' << FleetDeviceStateName(result.State);
    if (result.State == TFleetDeviceState::Written)
        context.Out << '\t' << result.WrittenPages.join(QStringLiteral(", "));
    else if (result.State == TFleetDeviceState::Differs)
        context.Out << '\t' << result.ChangedPages.join(QStringLiteral(", "));
    else if (!result.Text.isEmpty())
        context.Out << '\t' << result.Text;
    if (result.Restarted)
        context.Out << "\trestarted";
    if (!result.RestartError.isEmpty())
        context.Out << "\trestart failed: " << result.RestartError;
    context.Out << '\n';
    for (const QString& line : result.ChangeLines())
        context.Out << "  " << line << '\n';
}

} // namespace

// The address source is checked before the file itself, and CheckFleetApply runs on the loaded
// profile before RunFleetApply, so a bad combination of options stops the command without
// contacting any device.
int ConfigApply(TCliContext& context) {
    if (context.Args.size() < 2)
        throw ECliUsage(QStringLiteral("config apply needs a file"));
    const QString path = context.Args[1];
    const QStringList addresses = ApplyAddresses(context);
    if (!QFileInfo(path).isFile())
        throw ECliUsage(QStringLiteral("%1: no such file").arg(path));
    const bool dryRun = context.Options.Has(QStringLiteral("dry-run"));
    TFleetApplyOptions options;
    options.Jobs = context.Options.IntValue(QStringLiteral("jobs"), kDefaultJobs, 1, kMaxJobs);
    options.Reset = context.Options.Has(QStringLiteral("reset"));
    // --pages is a comma list; names are trimmed and blank ones dropped, so "net, ,snmp" gives two
    // page names.
    if (context.Options.Has(QStringLiteral("pages")))
        for (const QString& name : context.Options.Value(QStringLiteral("pages")).split(u','))
            if (!name.trimmed().isEmpty())
                options.Pages.append(name.trimmed());
    TProfileFile profile;
    profile.Load(path);
    try {
        // Rethrown as a usage error so an options problem is reported the same way as a bad
        // command line.
        CheckFleetApply(profile, options, static_cast<int>(addresses.size()));
    } catch (const EError& error) {
        throw ECliUsage(error.Message());
    }

    // The write flag is false for --dry-run; the lambda lets the core open request managers from
    // the command's options as it needs them.
    const QList<TFleetDeviceResult> results =
        RunFleetApply(addresses, profile, options, !dryRun,
                      [&context] { return Cli::OpenManager(context.Options); });

    // One counter per state, indexed by the state's integer value; eight slots.
    int counts[8] = {};
    bool ok = true;
    for (const TFleetDeviceResult& result : results) {
        ++counts[static_cast<int>(result.State)];
        // A dry run succeeds when every device can take the profile.
        ok = ok && (result.Ok() || (dryRun && result.State == TFleetDeviceState::Differs));
    }
    // With --json the whole result is one compact object on one line and no summary follows; the
    // exit code follows the same rule as the text output.
    if (context.Options.Json) {
        QJsonArray devices;
        for (const TFleetDeviceResult& result : results)
            devices.append(JsonOf(result));
        context.Out << QJsonDocument(QJsonObject{{QStringLiteral("dry_run"), dryRun},
                                                 {QStringLiteral("devices"), devices}})
                           .toJson(QJsonDocument::Compact)
                    << '\n';
        return ok ? exitOk : exitFailure;
    }
    for (const TFleetDeviceResult& result : results)
        PrintText(context, result);
    const auto count = [&counts](TFleetDeviceState state) {
        return counts[static_cast<int>(state)];
    };
    // The four states in which a device cannot take the profile are summed into one figure; Failed
    // stays separate.
    const int cannot = count(TFleetDeviceState::Silent) + count(TFleetDeviceState::WrongType) +
                       count(TFleetDeviceState::MissingPage) + count(TFleetDeviceState::Refused);
    // A dry run reports Differs as "would change"; a real run reports Written in its place.
    if (dryRun)
        context.Out << count(TFleetDeviceState::Differs) << " would change, "
                    << count(TFleetDeviceState::Matching) << " matching, " << cannot
                    << " cannot take it, " << count(TFleetDeviceState::Failed)
                    << " failed; nothing written\n";
    else
        context.Out << count(TFleetDeviceState::Written) << " written, "
                    << count(TFleetDeviceState::Matching) << " matching, " << cannot
                    << " cannot take it, " << count(TFleetDeviceState::Failed) << " failed\n";
    return ok ? exitOk : exitFailure;
}
