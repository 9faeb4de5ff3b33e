// config export|import|diff|backup|apply: a device's configuration pages through the same page
// models and file format as the station's configuration dialogs.

#include "cli/cli_commands.h"
#include "cli/cli_config.h"
#include "cli/cli_output.h"

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_page_model.h"
#include "core/config/config_diff.h"
#include "core/config/config_file.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"

#include <QFileInfo>

namespace {

// A device with its dialog's pages, read through one request manager.
struct TCliDevice {
    // Declared before Pages, so it is destroyed after them. Pages is built with this manager's raw
    // pointer, so the manager must outlive the page model.
    std::unique_ptr<TOidManager> Manager;
    TDeviceInfo Host;
    std::unique_ptr<TCfgDialogModel> Pages;
};

// Opens the request manager first, then normalises the address with HostArgument, which throws
// ECliUsage for a bad address. IdentifyHost reads the product type through that manager. Throws
// EError for a type with no configuration dialog, so every returned device has non-null Pages.
TCliDevice OpenDevice(TCliContext& context, const QString& address) {
    TCliDevice device;
    device.Manager = Cli::OpenManager(context.Options);
    device.Host = IdentifyHost(*device.Manager, Cli::HostArgument(address));
    // A null dialog means this product type has no configuration pages. The message names the
    // address and the type's name.
    const TCfgDialogInfo* dialog = CfgDialogFor(device.Host.ProductType);
    if (!dialog)
        throw EError(QStringLiteral("%1 is a %2 device, which has no configuration pages")
                         .arg(device.Host.Address, ProductTypeName(device.Host.ProductType)));
    device.Pages = std::make_unique<TCfgDialogModel>(*dialog, device.Host, device.Manager.get());
    // Returning moves the unique_ptrs. The manager object itself stays where it is, so the raw
    // pointer already given to Pages stays valid in the caller's copy.
    return device;
}

// A page left out is noted on standard error.
TCfgPageLoader Loader(TCfgDialogModel& pages, QTextStream& err) {
    // err and pages are captured by reference, so the loader must not be used after the page model
    // or the stream is gone. Example line: "Wireless: left out: <message>".
    return LeaveOutLoader(pages, [&pages, &err](int index, const QString& message) {
        err << pages.PageInfo(index).Caption << ": left out: " << message << "\n";
    });
}

// The pages --pages names, or every page but the IP page: a file from another device holds
// that device's address, which must not become this one's unless the operator says so.
QList<bool> ChosenPages(const TCfgDialogModel& pages, const TCliOptions& options) {
    // Without --pages every page is chosen. FindPage gives a negative index when the dialog has no
    // IP page, and then nothing is left out.
    if (!options.Has(QStringLiteral("pages"))) {
        QList<bool> chosen(pages.PageCount(), true);
        const int ip = pages.FindPage(QStringLiteral("IP"));
        if (ip >= 0)
            chosen[ip] = false;
        return chosen;
    }
    // With --pages only the named pages are set. A name listed twice just sets the same flag
    // again.
    QList<bool> chosen(pages.PageCount(), false);
    // Entries are split on commas and trimmed, so "IP, Wireless" selects both pages. The first
    // unknown name throws ECliUsage, and the message lists every caption, so nothing is imported
    // on a typo.
    for (const QString& name : options.Value(QStringLiteral("pages")).split(u',')) {
        const int index = pages.FindPage(name.trimmed());
        if (index < 0)
            throw ECliUsage(QStringLiteral("no page \"%1\" on a %2; the pages are: %3")
                                .arg(name.trimmed(), ProductTypeName(pages.HostInfo().ProductType),
                                     pages.Captions().join(QStringLiteral(", "))));
        chosen[index] = true;
    }
    return chosen;
}

// Args are [export, HOST, FILE]. Pages whose variables the device lacks are dropped through Loader
// and noted on standard error; the rest are written to FILE.
int Export(TCliContext& context) {
    if (context.Args.size() != 3)
        throw ECliUsage(QStringLiteral("config export needs a host and a file"));
    TCliDevice device = OpenDevice(context, context.Args[1]);
    device.Pages->WriteConfigFile(context.Args[2], Loader(*device.Pages, context.Err));
    context.Out << "exported " << device.Host.Address << " ("
                << ProductTypeName(device.Host.ProductType) << ") to " << context.Args[2] << "\n";
    return exitOk;
}

// The order matters. The file's existence is checked before any request, and bad --pages throws
// before the file is loaded. The header check runs before ImportPages and StorePages, so whatever
// it rejects is rejected before any page changes on the device.
int Import(TCliContext& context) {
    if (context.Args.size() != 3)
        throw ECliUsage(QStringLiteral("config import needs a host and a file"));
    const QString path = context.Args[2];
    if (!QFileInfo(path).isFile())
        throw EError(QStringLiteral("%1: no such file").arg(path));
    TCliDevice device = OpenDevice(context, context.Args[1]);
    TCfgDialogModel& pages = *device.Pages;
    const QList<bool> chosen = ChosenPages(pages, context.Options);
    TProfileFile file;
    file.Load(path);
    CheckConfigHeader(file, device.Host);
    const int ip = pages.FindPage(QStringLiteral("IP"));
    // The note appears only when the IP page exists, was left out by default rather than by an
    // explicit --pages, and the file really holds its section. A file without an IP section stays
    // silent.
    if (ip >= 0 && !chosen[ip] && !context.Options.Has(QStringLiteral("pages")) &&
        file.SectionExists(pages.PageInfo(ip).Section))
        context.Err << pages.PageInfo(ip).Caption
                    << ": left out (name it in --pages to import it)\n";
    pages.ImportPages(file, chosen, Loader(pages, context.Err));
    TCfgStoreResult result;
    // StorePages reports a bad value as EInvalidParameter with a page index. It is turned into an
    // EError such as "<title>: Wireless: <message>", naming the page by caption.
    try {
        result = pages.StorePages();
    } catch (const EInvalidParameter& error) {
        throw EError(QStringLiteral("%1: %2: %3")
                         .arg(QLatin1String(kInvalidParameterTitle),
                              pages.PageInfo(error.Page).Caption, error.Message()));
    }
    // Pages already written are printed before the Ok check. When a later page fails, stdout still
    // shows which pages reached the device.
    for (int index : result.Written)
        context.Out << pages.PageInfo(index).Caption << "\tstored\n";
    // As the dialog: the pages written, the one that failed and those left, by caption.
    if (!result.Ok())
        throw EError(StoreResultText(result, pages.Captions()));
    // A successful store with an empty Written list means no chosen page had changed.
    if (result.Written.isEmpty())
        context.Out << "nothing to store\n";
    // A restart only takes what was written; without a write it would only interrupt.
    if (context.Options.Has(QStringLiteral("reset")) && !result.Written.isEmpty()) {
        // Reached only when result.Ok() held and at least one page was written. A failed store has
        // already thrown above.
        ResetDevice(*device.Manager, device.Host);
        context.Out << "reset " << device.Host.Address << "\n";
    }
    return exitOk;
}

// A file, or "host:ADDRESS" for what the device's pages show now.
TProfileFile ReadSide(TCliContext& context, const QString& side) {
    TProfileFile file;
    if (side.startsWith(QLatin1String("host:"))) {
        TCliDevice device = OpenDevice(context, side.mid(5));
        device.Pages->ExportPages(file, Loader(*device.Pages, context.Err));
        return file;
    }
    if (!QFileInfo(side).isFile())
        throw EError(QStringLiteral("%1: no such file").arg(side));
    file.Load(side);
    return file;
}

int Diff(TCliContext& context) {
    if (context.Args.size() != 3)
        throw ECliUsage(QStringLiteral("config diff needs two files or host:ADDRESS"));
    // Folders are tested first. Two folders go to ConfigFolderDiff. One folder mixed with a file
    // or host is a usage error, because the two comparisons print different formats.
    const bool folderA = QFileInfo(context.Args[1]).isDir();
    const bool folderB = QFileInfo(context.Args[2]).isDir();
    if (folderA && folderB)
        return ConfigFolderDiff(context, context.Args[1], context.Args[2]);
    if (folderA || folderB)
        throw ECliUsage(
            QStringLiteral("config diff compares two files (or host:ADDRESS) or two folders"));
    // A is read before B, so with two host sides the devices are queried one after the other.
    const TProfileFile a = ReadSide(context, context.Args[1]);
    const TProfileFile b = ReadSide(context, context.Args[2]);
    const QList<TConfigDifference> differences = DiffConfigFiles(a, b);
    for (const TConfigDifference& difference : differences)
        context.Out << DifferenceLine(difference) << "\n";
    // Each difference is printed as one line. An empty list gives exitOk, and any difference gives
    // exitFailure.
    return differences.isEmpty() ? exitOk : exitFailure;
}

} // namespace

// The returned loader returns true when the page loaded. Only an EError whose message
// IsOidNotFound recognises is absorbed. In that case the page is dropped, leftOut is told, and
// false is returned. Every other exception propagates. leftOut is copied into the loader, while
// pages is held by reference.
TCfgPageLoader
LeaveOutLoader(TCfgDialogModel& pages,
               const std::function<void(int index, const QString& message)>& leftOut) {
    return [&pages, leftOut](int index) {
        try {
            pages.LoadPage(index);
            return true;
        } catch (const EError& error) {
            // A bare throw rethrows the caught object itself, keeping its full type for callers
            // higher up.
            if (!TCfgDialogModel::IsOidNotFound(error.Message()))
                throw;
            // The page is dropped before leftOut runs. Loader's callback still calls
            // PageInfo(index) for the caption, so that must stay readable after DropPage.
            pages.DropPage(index);
            leftOut(index, error.Message());
            return false;
        }
    };
}

TCliCommand ConfigCommand() {
    TCliCommand command;
    command.Name = QStringLiteral("config");
    command.Synopsis = QStringLiteral(
        "export HOST FILE|import HOST FILE|diff A B|backup DIR|apply FILE (--hosts FILE.hst | "
        "HOST...)");
    command.Description = QStringLiteral(
        "The configuration pages of an access point, Bridge or WEB, in the configuration\n"
        "file of the station's dialogs (product type and features read from the device).\n"
        "export: the pages as the device has them into FILE (other sections of FILE stay).\n"
        "import: FILE's sections into the pages, then the changed pages written to the\n"
        "device; --pages takes tab captions or sections (\"IP,Wireless\"). The IP page is\n"
        "imported only when --pages names it (a file exported from another device holds\n"
        "that device's address). Every value is checked before the first write; when a\n"
        "write still fails, standard error names the pages written, the one that failed\n"
        "and those not written, and the exit status is 1. --reset restarts the device\n"
        "afterwards, as OK in the dialog does, when pages were written and none failed.\n"
        "diff: A and B are files or host:ADDRESS; prints \"section/key: a -> b\" for each key\n"
        "that differs, and \"section/key: (secret changed)\" for keys that hold secrets (WEP\n"
        "keys, SNMP access communities); exit status 1 when they differ. With two backup\n"
        "folders it compares the newest file of each device and prints\n"
        "\"ADDRESS (NAME): section/key, ...\" for each device that changed (keys only, never\n"
        "values) or is only in one folder.\n"
        "backup: every answering device of a host table (--hosts) or of a discovery\n"
        "(--target, --wait, --trap-port as for discover) into DIR, one file per device,\n"
        "ADDRESS_NAME_YYYYMMDD-HHMMSS.cfg, --jobs devices at a time; one line per device,\n"
        "ADDRESS<TAB>ok<TAB>FILE, ADDRESS<TAB>silent, ADDRESS<TAB>skipped<TAB>WHY (no\n"
        "configuration pages) or ADDRESS<TAB>error<TAB>TEXT (also for a device that\n"
        "stopped answering part-way), then the totals; exit status 1 when any device\n"
        "produced no file (silent or error), so that a job run from cron notices.\n"
        "apply: FILE onto every device of --hosts or the HOSTs, --jobs devices at a time.\n"
        "Each device is read first; only the pages whose keys change are written, after the\n"
        "checks of import. Every page the file holds is applied but the IP page, which\n"
        "--pages may name for one device only; the device name stays each device's own.\n"
        "One line per device, ADDRESS (NAME)<TAB>STATE<TAB>PAGES or WHY, with the keys\n"
        "that change below it (\"  section/key: old -> new\", secrets as \"(secret\n"
        "changed)\"); states: written, matching, differs (--dry-run), silent, wrong type,\n"
        "missing page, refused, failed; then the totals. --dry-run reads and prints, and\n"
        "writes nothing. Exit status 0 when every device was written or already matched\n"
        "(--dry-run: when every device can take the file), 1 otherwise, 2 for bad\n"
        "arguments. --reset restarts each device whose pages were written.\n"
        "Pages whose variables the device lacks are left out, with a note on standard error\n"
        "(backup: on the device's line).");
    // ValueOptions take a value and FlagOptions do not. The per-action checks in Run decide which
    // actions may use each one.
    command.ValueOptions = {QStringLiteral("pages"),  QStringLiteral("hosts"),
                            QStringLiteral("target"), QStringLiteral("jobs"),
                            QStringLiteral("wait"),   QStringLiteral("trap-port")};
    command.FlagOptions = {QStringLiteral("reset"), QStringLiteral("dry-run")};
    // Each entry maps an option to its value placeholder and help text. Flags have an empty
    // placeholder.
    command.OptionHelp = {
        {QStringLiteral("pages"),
         {QStringLiteral("PAGES"),
          QStringLiteral("config import and apply: only these pages, by tab caption or section "
                         "(the IP page only when named)")}},
        {QStringLiteral("reset"),
         {QString(), QStringLiteral("config import and apply: restart the device after pages "
                                    "were written")}},
        {QStringLiteral("dry-run"),
         {QString(), QStringLiteral("config apply: print what each device would get, write "
                                    "nothing")}},
        {QStringLiteral("hosts"),
         {QStringLiteral("FILE"),
          QStringLiteral("config backup and apply: the devices of this host table (.hst)")}},
        {QStringLiteral("target"),
         {QStringLiteral("ADDRESS"),
          QStringLiteral("config backup: the devices a discovery finds there (an address, a "
                         "broadcast address or a CIDR range)")}},
        {QStringLiteral("jobs"),
         {QStringLiteral("N"),
          QStringLiteral("config backup and apply: devices at a time (1..64, default 8)")}},
        {QStringLiteral("wait"),
         {QStringLiteral("MS"),
          QStringLiteral("config backup --target: how long to collect answers (default 3000)")}},
        {QStringLiteral("trap-port"),
         {QStringLiteral("PORT"),
          QStringLiteral("config backup --target: the port the discovery sends from (default "
                         "162)")}},
    };
    command.Examples = {
        QStringLiteral("--port 16100 config export 127.0.1.1 lobby.cfg"),
        QStringLiteral("--port 16100 config import 127.0.1.2 lobby.cfg --pages Wireless --reset"),
        QStringLiteral("--port 16100 config diff lobby.cfg host:127.0.1.2"),
        QStringLiteral("--port 16100 config backup --hosts site.hst backups/monday"),
        QStringLiteral("--port 16100 config backup --target 127.0.1.0/24 --trap-port 16200 "
                       "backups/tuesday --jobs 4"),
        QStringLiteral("config diff backups/monday backups/tuesday"),
        QStringLiteral("--port 16100 config apply lobby.cfg --hosts site.hst --pages Wireless "
                       "--dry-run"),
        QStringLiteral("--port 16100 config apply lobby.cfg 127.0.1.2 127.0.1.3 --reset")};
    // Args.value(0) gives an empty string when no action is given. Options are checked against the
    // action before any dispatch, so a misplaced option fails before any network or file work. A
    // missing or unknown action reaches the final usage error.
    command.Run = [](TCliContext& context) {
        const QString action = context.Args.value(0);
        const bool importing = action == u"import";
        const bool backup = action == u"backup";
        const bool applying = action == u"apply";
        if (!importing && !applying &&
            (context.Options.Has(QStringLiteral("pages")) ||
             context.Options.Has(QStringLiteral("reset"))))
            throw ECliUsage(
                QStringLiteral("--pages and --reset belong to config import and apply"));
        if (!applying && context.Options.Has(QStringLiteral("dry-run")))
            throw ECliUsage(QStringLiteral("--dry-run belongs to config apply"));
        // hosts and jobs are allowed for backup and apply; target, wait and trap-port only for
        // backup. Trace: apply with --target gives applies false, so it throws "--target belongs
        // to config backup". Export with --jobs throws "--jobs belongs to config backup and
        // apply".
        for (const char* option : {"hosts", "target", "jobs", "wait", "trap-port"}) {
            const bool applies = QByteArray(option) == "hosts" || QByteArray(option) == "jobs";
            if (!backup && !(applying && applies) &&
                context.Options.Has(QString::fromLatin1(option)))
                throw ECliUsage(QStringLiteral("--%1 belongs to config backup%2")
                                    .arg(QLatin1String(option),
                                         applies ? QStringLiteral(" and apply") : QString()));
        }
        if (action == u"export")
            return Export(context);
        if (importing)
            return Import(context);
        if (action == u"diff")
            return Diff(context);
        if (backup)
            return ConfigBackup(context);
        if (applying)
            return ConfigApply(context);
        throw ECliUsage(QStringLiteral("config needs export, import, diff, backup or apply"));
    };
    return command;
}
