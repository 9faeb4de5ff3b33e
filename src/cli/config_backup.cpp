// config backup and the diff of two backup folders: a site's configuration history, one file
// per device and run.

#include "cli/cli_config.h"
#include "cli/cli_discovery.h"
#include "cli/cli_output.h"

#include "core/common/ipv4.h"
#include "core/config/backup_history.h"
#include "core/config/config_diff.h"
#include "core/config/config_file.h"
#include "core/config/config_host.h"
#include "core/config/profile_file.h"
#include "core/hosts/host_file.h"
#include "core/snmp/oid_manager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <atomic>
#include <map>
#include <thread>

namespace {

// Default and upper bound for --jobs, the number of worker threads.
constexpr int kDefaultJobs = 8;
constexpr int kMaxJobs = 64;

// The enumerators' order is the index into the outcome names and the counters in ConfigBackup; a
// result stays Failed unless BackupDevice sets another outcome.
struct TBackupResult {
    enum TOutcome { Ok, Silent, Skipped, Failed } Outcome = Failed;
    QString Text; // the file written, or why not
    // Captions of the pages that could not be read and were left out of the file.
    QStringList LeftOut;
};

// One device, through the job's request manager.
TBackupResult BackupDevice(TOidManager& manager, const QString& address, const QString& folder) {
    TBackupResult result;
    // Set through the pointer by IdentifyHost; it separates a device that never answered from one
    // that failed later.
    bool answered = false;
    try {
        const TDeviceInfo host = IdentifyHost(manager, address, &answered);
        const TCfgDialogInfo* dialog = CfgDialogFor(host.ProductType);
        // A product type without configuration pages is Skipped, not Failed, and no file is made.
        if (!dialog) {
            result.Outcome = TBackupResult::Skipped;
            result.Text = QStringLiteral("%1 has no configuration pages")
                              .arg(ProductTypeName(host.ProductType));
            return result;
        }
        // The name carries the host and the current UTC time; NewestBackups reads it back with
        // ParseBackupFileName.
        const QString path =
            QDir(folder).filePath(BackupFileName(host, QDateTime::currentDateTimeUtc()));
        TCfgDialogModel pages(*dialog, host, &manager);
        // Counts only active pages, the ones the file can contain, for the all-left-out test
        // below.
        int present = 0;
        for (int i = 0; i < pages.PageCount(); ++i)
            present += pages.PageActive(i) ? 1 : 0;
        pages.WriteConfigFile(path, LeaveOutLoader(pages, [&](int index, const QString&) {
                                  result.LeftOut.append(pages.PageInfo(index).Caption);
                              }));
        // Example: three active pages and three captions left out leave a file of its header
        // alone; it is removed, and the throw is caught below as Failed since its message is not
        // the timeout text.
        if (result.LeftOut.size() == present) {
            // A file of a header alone is no backup.
            QFile::remove(path);
            throw EError(QStringLiteral("no configuration page could be read"));
        }
        result.Outcome = TBackupResult::Ok;
        result.Text = path;
    } catch (const EError& error) {
        // Silent: no answer to the first request. A device that stops answering after it has
        // answered once is a failed backup.
        const bool silent =
            !answered && error.Message() == QLatin1String(TOidManager::kTimeoutText);
        result.Outcome = silent ? TBackupResult::Silent : TBackupResult::Failed;
        result.Text = error.Message();
    } catch (const std::exception& error) {
        result.Outcome = TBackupResult::Failed;
        result.Text = QString::fromLocal8Bit(error.what());
    }
    return result;
}

// The addresses to back up: the host table's rows, or the agents a discovery finds.
QStringList BackupAddresses(const TCliContext& context) {
    QStringList addresses;
    const auto add = [&addresses](const QString& address) {
        if (!addresses.contains(address))
            addresses.append(address);
    };
    // Each row's address is normalized and repeats dropped; unlike config apply, an empty table is
    // no error here and the run ends with zero counts and success.
    if (context.Options.Has(QStringLiteral("hosts"))) {
        ReadHostRecords(
            context.Options.Value(QStringLiteral("hosts")), [&](const TDeviceInfo& device) {
                const QString address = NormalizedIpv4(device.Address);
                if (address.isEmpty())
                    throw EError(
                        QStringLiteral("\"%1\" is not a dotted IPv4 address").arg(device.Address));
                add(address);
            });
        return addresses;
    }
    // No answer at all to the discovery is an error naming the --target value.
    const std::vector<TDiscoveredAgent> agents = DiscoverAgents(context);
    if (agents.empty())
        throw EError(QStringLiteral("no device answered the discovery at %1")
                         .arg(context.Options.Value(QStringLiteral("target"))));
    for (const TDiscoveredAgent& agent : agents)
        add(agent.Address);
    return addresses;
}

// The newest backup of each device in a folder, by address.
struct TBackupFile {
    QString Address;
    QString Name;
    // The time as yyyyMMdd-HHmmss, a fixed-width text whose string order is the time order, so
    // NewestBackups can compare it with <.
    QString Stamp;
    QString Path;
};

// Scans the folder's .cfg files in name order and keeps, per numeric address, the file with the
// latest stamp; an equal stamp keeps the earlier name because the comparison is strict. Names that
// do not parse are reported on err and skipped, not fatal. The map key puts later output in
// numeric address order.
std::map<quint32, TBackupFile> NewestBackups(const QString& folder, QTextStream& err) {
    const QDir dir(folder);
    if (!dir.exists())
        throw EError(QStringLiteral("%1: no such folder").arg(folder));
    std::map<quint32, TBackupFile> newest;
    for (const QFileInfo& info :
         dir.entryInfoList({QStringLiteral("*.cfg")}, QDir::Files, QDir::Name)) {
        const std::optional<TBackupFileName> name = ParseBackupFileName(info.fileName());
        if (!name) {
            err << info.filePath() << ": not a backup file name, left out\n";
            continue;
        }
        const uint32_t address = *ParseIpv4(name->Address);
        TBackupFile file{name->Address, name->Name,
                         name->Time.toString(QStringLiteral("yyyyMMdd-HHmmss")), info.filePath()};
        auto it = newest.find(address);
        if (it == newest.end() || it->second.Stamp < file.Stamp)
            newest[address] = file;
    }
    return newest;
}

QString DeviceLabel(const TBackupFile& file) {
    return QStringLiteral("%1 (%2)").arg(file.Address, file.Name);
}

} // namespace

// Exactly one address source is allowed, --hosts or --target. The folder is made before the
// addresses are resolved, so it exists even when discovery finds nothing.
int ConfigBackup(TCliContext& context) {
    if (context.Args.size() != 2)
        throw ECliUsage(QStringLiteral("config backup needs a folder"));
    const bool hosts = context.Options.Has(QStringLiteral("hosts"));
    if (hosts == context.Options.Has(QStringLiteral("target")))
        throw ECliUsage(QStringLiteral("config backup needs either --hosts FILE or --target ADDR"));
    const int jobs = context.Options.IntValue(QStringLiteral("jobs"), kDefaultJobs, 1, kMaxJobs);
    const QString folder = context.Args[1];
    if (!QDir().mkpath(folder))
        throw EError(QStringLiteral("%1: cannot make the folder").arg(folder));

    const QStringList addresses = BackupAddresses(context);
    // One slot per address, filled by index: next hands out each index once, so no two threads
    // write the same slot and the report keeps the address order.
    std::vector<TBackupResult> results(static_cast<size_t>(addresses.size()));
    std::atomic<int> next{0};
    // One request manager per job, used only by the job's thread.
    const auto job = [&]() {
        std::unique_ptr<TOidManager> manager = Cli::OpenManager(context.Options);
        // With three addresses and two threads, one takes 0 and the other 1; whichever finishes
        // first takes 2, and each stops on the first index past the end.
        for (int i = next++; i < addresses.size(); i = next++)
            results[static_cast<size_t>(i)] = BackupDevice(*manager, addresses[i], folder);
    };
    std::vector<std::thread> threads;
    // No more threads than addresses: eight jobs for two devices start two threads, and an empty
    // address list starts none.
    for (int j = 0; j < std::min(jobs, static_cast<int>(addresses.size())); ++j)
        threads.emplace_back(job);
    for (std::thread& thread : threads)
        thread.join();

    int counts[4] = {0, 0, 0, 0};
    // Same order as TOutcome; Failed is printed as "error".
    static const char* const outcomes[] = {"ok", "silent", "skipped", "error"};
    for (int i = 0; i < addresses.size(); ++i) {
        const TBackupResult& r = results[static_cast<size_t>(i)];
        ++counts[r.Outcome];
        context.Out << addresses[i] << '\t' << outcomes[r.Outcome];
        // A silent device's text is the error message it ended with, so it is not printed after
        // the outcome.
        if (!r.Text.isEmpty() && r.Outcome != TBackupResult::Silent)
            context.Out << '\t' << r.Text;
        if (!r.LeftOut.isEmpty())
            context.Out << "\tleft out: " << r.LeftOut.join(QStringLiteral(", "));
        context.Out << '\n';
    }
    context.Out << counts[TBackupResult::Ok] << " exported, " << counts[TBackupResult::Silent]
                << " silent, " << counts[TBackupResult::Skipped] << " skipped, "
                << counts[TBackupResult::Failed] << " failed\n";
    // Every listed device must have its file: a silent one fails the run too.
    return counts[TBackupResult::Failed] + counts[TBackupResult::Silent] > 0 ? exitFailure : exitOk;
}

// Compares the newest backup of each device in folder A with that in folder B, matched by address.
// A device on one side only is reported as such; otherwise both files are loaded and the differing
// section/key names listed, without values. The result is failure when anything differs, so a
// script can test the folders for equality.
int ConfigFolderDiff(TCliContext& context, const QString& folderA, const QString& folderB) {
    const std::map<quint32, TBackupFile> a = NewestBackups(folderA, context.Err);
    const std::map<quint32, TBackupFile> b = NewestBackups(folderB, context.Err);
    // Used as an ordered set: the union of both folders' addresses, in numeric order.
    std::map<quint32, bool> addresses;
    for (const auto& [address, file] : a)
        addresses[address] = true;
    for (const auto& [address, file] : b)
        addresses[address] = true;
    bool differ = false;
    for (const auto& [address, unused] : addresses) {
        const auto inA = a.find(address);
        const auto inB = b.find(address);
        if (inB == b.end() || inA == a.end()) {
            differ = true;
            const bool onlyA = inB == b.end();
            context.Out << DeviceLabel(onlyA ? inA->second : inB->second) << ": only in "
                        << (onlyA ? "A" : "B") << '\n';
            continue;
        }
        TProfileFile fileA;
        fileA.Load(inA->second.Path);
        TProfileFile fileB;
        fileB.Load(inB->second.Path);
        QStringList keys;
        for (const TConfigDifference& difference : DiffConfigFiles(fileA, fileB))
            keys.append(difference.Section + u'/' + difference.Key);
        if (keys.isEmpty())
            continue;
        differ = true;
        // The label uses B's file, so it shows the device name recorded there.
        context.Out << DeviceLabel(inB->second) << ": " << keys.join(QStringLiteral(", ")) << '\n';
    }
    return differ ? exitFailure : exitOk;
}
