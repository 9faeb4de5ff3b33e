/*
 * Applies the pages of one configuration file to many devices. CheckFleetApply refuses a bad file,
 * page choice or job count before any device is contacted. RunFleetApply then starts worker
 * threads that take addresses from a shared counter, each thread with its own request manager.
 * ApplyProfileToDevice identifies one device and maps the file's pages onto its dialog. It loads
 * those pages into a "before" copy, imports the file, and exports an "after" copy to find the
 * changes. Only with `write` set does it store and optionally restart. Each outcome becomes one
 * TFleetDeviceState.
 */
#include "core/config/fleet_apply.h"

#include "core/config/cfg_dialogs.h"
#include "core/config/cfg_page_model.h"
#include "core/config/config_file.h"
#include "core/config/config_host.h"
#include "core/snmp/mib.h"
#include "core/snmp/oid_manager.h"

#include <QSet>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// Upper bound on worker threads, enforced by CheckFleetApply.
constexpr int kMaxJobs = 64;

const QString kIpSection = QStringLiteral("IP");

// The page of `dialog` with `name` as caption or section (any letter case); -1 if none.
int FindPageOf(const TCfgDialogInfo& dialog, const QString& name) {
    for (int i = 0; i < dialog.Pages.size(); ++i)
        if (dialog.Pages[i].Caption.compare(name, Qt::CaseInsensitive) == 0 ||
            dialog.Pages[i].Section.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The chosen pages of the file's dialog: those named, or every page the file holds but IP.
QList<TCfgPageInfo> ChosenPages(const TCfgDialogInfo& dialog, const TProfileFile& profile,
                                const TFleetApplyOptions& options) {
    QList<TCfgPageInfo> pages;
    // With no pages named, every page whose section the file has is taken, except IP.
    if (options.Pages.isEmpty()) {
        for (const TCfgPageInfo& page : dialog.Pages)
            if (page.Section.compare(kIpSection, Qt::CaseInsensitive) != 0 &&
                profile.SectionExists(page.Section))
                pages.append(page);
        return pages;
    }
    for (const QString& name : options.Pages) {
        const int index = FindPageOf(dialog, name.trimmed());
        // An unknown name fails the whole run, listing every page caption of that dialog.
        if (index < 0)
            throw EError(QStringLiteral("no page \"%1\" on a %2; the pages are: %3")
                             .arg(name.trimmed(), dialog.FormClass, [&dialog] {
                                 QStringList captions;
                                 for (const TCfgPageInfo& page : dialog.Pages)
                                     captions.append(page.Caption);
                                 return captions.join(QStringLiteral(", "));
                             }()));
        if (!profile.SectionExists(dialog.Pages[index].Section))
            throw EError(QStringLiteral("the file has no %1 page (section [%2])")
                             .arg(dialog.Pages[index].Caption, dialog.Pages[index].Section));
        bool known = false;
        // A page named twice, even once by caption and once by section, is taken only once, at its
        // first place.
        for (const TCfgPageInfo& page : pages)
            known = known || page.Section == dialog.Pages[index].Section;
        if (!known)
            pages.append(dialog.Pages[index]);
    }
    return pages;
}

const TCfgDialogInfo& ProfileDialog(const TProfileFile& profile) {
    const uint8_t type = ProfileProductType(profile);
    const TCfgDialogInfo* dialog = type ? CfgDialogFor(type) : nullptr;
    // An empty or unrecognised header gives type 0 and fails here, quoting the header's Device
    // text.
    if (!dialog)
        throw EError(QStringLiteral("the file is no configuration file of an access point, "
                                    "Bridge or WEB (its [Header] Device is \"%1\")")
                         .arg(profile.ReadString(QStringLiteral("Header"), QStringLiteral("Device"),
                                                 QString())));
    return *dialog;
}

void Fill(TFleetDeviceResult& result, TFleetDeviceState state, const QString& text) {
    result.State = state;
    result.Text = text;
}

} // namespace

QString FleetDeviceStateName(TFleetDeviceState state) {
    switch (state) {
    case TFleetDeviceState::Silent:
        return QStringLiteral("silent");
    case TFleetDeviceState::WrongType:
        return QStringLiteral("wrong type");
    case TFleetDeviceState::MissingPage:
        return QStringLiteral("missing page");
    case TFleetDeviceState::Refused:
        return QStringLiteral("refused");
    case TFleetDeviceState::Matching:
        return QStringLiteral("matching");
    case TFleetDeviceState::Differs:
        return QStringLiteral("differs");
    case TFleetDeviceState::Written:
        return QStringLiteral("written");
    case TFleetDeviceState::Failed:
        // Failed, and any value not listed above, end as "failed".
        break;
    }
    return QStringLiteral("failed");
}

// Matching or Written with no restart error is OK. Differs is not, so a dry run reports every
// device it would change.
bool TFleetDeviceResult::Ok() const {
    if (State == TFleetDeviceState::Matching)
        return true;
    return State == TFleetDeviceState::Written && RestartError.isEmpty();
}

QStringList TFleetDeviceResult::ChangeLines() const {
    QStringList lines;
    for (const TConfigDifference& change : Changes)
        lines.append(DifferenceLine(change));
    return lines;
}

// Only Wireless/Name counts as belonging to one device, in any letter case.
bool IsDeviceSpecificKey(const QString& section, const QString& key) {
    return section.compare(QLatin1String("Wireless"), Qt::CaseInsensitive) == 0 &&
           key.compare(QLatin1String("Name"), Qt::CaseInsensitive) == 0;
}

uint8_t ProfileProductType(const TProfileFile& profile) {
    const QString device =
        profile.ReadString(QStringLiteral("Header"), QStringLiteral("Device"), QString());
    if (device.isEmpty())
        return 0;
    // Tries each type from 1 to 255 and returns the first whose name matches in any letter case,
    // or 0 when none does.
    for (int type = 1; type < 256; ++type)
        if (ProductTypeName(static_cast<uint8_t>(type)).compare(device, Qt::CaseInsensitive) == 0)
            return static_cast<uint8_t>(type);
    return 0;
}

void CheckFleetApply(const TProfileFile& profile, const TFleetApplyOptions& options,
                     int deviceCount) {
    const TCfgDialogInfo& dialog = ProfileDialog(profile);
    const QList<TCfgPageInfo> pages = ChosenPages(dialog, profile, options);
    if (pages.isEmpty())
        throw EError(QString::fromLatin1(kNoChosenPageText));
    // One address on many devices would make them one address: never.
    for (const TCfgPageInfo& page : pages)
        if (page.Section.compare(kIpSection, Qt::CaseInsensitive) == 0 && deviceCount > 1)
            throw EError(QStringLiteral("the IP page is applied to one device at a time"));
    if (options.Jobs < 1 || options.Jobs > kMaxJobs)
        throw EError(QStringLiteral("devices at a time must be 1..%1").arg(kMaxJobs));
}

// The file dialog lookup below cannot fail when RunFleetApply called CheckFleetApply first,
// because that check already resolved the same file.
TFleetDeviceResult ApplyProfileToDevice(TOidManager& manager, const QString& address,
                                        const TProfileFile& profile,
                                        const TFleetApplyOptions& options, bool write) {
    TFleetDeviceResult result;
    result.Address = address;
    bool answered = false;
    try {
        result.Host = IdentifyHost(manager, address, &answered);
    } catch (const EError& error) {
        // Only a time-out before any answer counts as silent. Every other error, including a
        // time-out after the first answer, reports as wrong type with the error text.
        const bool silent =
            !answered && error.Message() == QLatin1String(TOidManager::kTimeoutText);
        Fill(result, silent ? TFleetDeviceState::Silent : TFleetDeviceState::WrongType,
             silent ? QStringLiteral("no answer") : error.Message());
        return result;
    }
    const TDeviceInfo& host = result.Host;
    const TCfgDialogInfo& fileDialog = ProfileDialog(profile);
    const TCfgDialogInfo* dialog = CfgDialogFor(host.ProductType);
    if (!dialog) {
        Fill(result, TFleetDeviceState::WrongType,
             QStringLiteral("a %1 has no configuration pages")
                 .arg(ProductTypeName(host.ProductType)));
        return result;
    }
    // Types share a page when their dialogs show it with the same page form (an LX310 and an
    // LX4810 access point); a Bridge and an access point share none.
    TCfgDialogModel pages(*dialog, host, &manager);
    // `chosen` flags pages by index for ImportPages. `chosenIndexes` keeps the file's page order
    // for loading and exporting.
    QList<bool> chosen(pages.PageCount(), false);
    QList<int> chosenIndexes;
    for (const TCfgPageInfo& page : ChosenPages(fileDialog, profile, options)) {
        const int index = pages.FindPage(page.Section);
        // A file page maps onto this device only when the device's dialog has the same section
        // with the same page form. Otherwise the device is the wrong type.
        if (index < 0 || pages.PageInfo(index).FormClass != page.FormClass) {
            Fill(result, TFleetDeviceState::WrongType,
                 QStringLiteral("a %1 has no %2 page of a %3")
                     .arg(ProductTypeName(host.ProductType), page.Caption,
                          ProductTypeName(ProfileProductType(profile))));
            return result;
        }
        if (!pages.PageActive(index)) {
            Fill(result, TFleetDeviceState::MissingPage,
                 QStringLiteral("the device has no %1 page").arg(page.Caption));
            return result;
        }
        chosen[index] = true;
        chosenIndexes.append(index);
    }

    TProfileFile before;
    try {
        for (int index : chosenIndexes) {
            try {
                pages.LoadPage(index);
            } catch (const EError& error) {
                // An OID-not-found error means the device lacks the page. Any other load error
                // goes to the outer catch and reports as failed.
                if (!TCfgDialogModel::IsOidNotFound(error.Message()))
                    throw;
                Fill(result, TFleetDeviceState::MissingPage,
                     QStringLiteral("the device has no %1 page (%2)")
                         .arg(pages.PageInfo(index).Caption, error.Message()));
                return result;
            }
            // `before` holds the device's current values in file form, the same form the import
            // uses.
            pages.Page(index)->ExportToFile(before);
        }
    } catch (const EError& error) {
        Fill(result, TFleetDeviceState::Failed, error.Message());
        return result;
    }

    // The file as this device reads it: its own header (the types share these pages), and
    // its own values of the keys that belong to one device.
    TProfileFile wanted = profile;
    WriteConfigHeader(wanted, host);
    // Unless DeviceKeys is set, each device keeps its own Wireless Name: the file's Name is
    // replaced by the one just loaded from that device.
    if (!options.DeviceKeys) {
        for (int index : chosenIndexes) {
            const QString section = pages.PageInfo(index).Section;
            for (const QString& key : before.Keys(section))
                if (IsDeviceSpecificKey(section, key))
                    wanted.WriteString(section, key, before.ReadString(section, key, QString()));
        }
    }
    try {
        // Import errors report as refused, before anything is sent.
        pages.ImportPages(wanted, chosen, pages.PlainLoader());
    } catch (const EError& error) {
        Fill(result, TFleetDeviceState::Refused, error.Message());
        return result;
    }

    TProfileFile after;
    for (int index : chosenIndexes)
        pages.Page(index)->ExportToFile(after);
    // Both sides come from the pages' own export, so only values a page actually holds can differ.
    // Keys in the file that no page reads never count.
    result.Changes = DiffConfigFiles(before, after);
    QSet<QString> changedSections;
    for (const TConfigDifference& change : result.Changes)
        changedSections.insert(change.Section.toUpper());
    for (int index : chosenIndexes) {
        // A page the file leaves as it is sends nothing.
        if (changedSections.contains(pages.PageInfo(index).Section.toUpper()))
            result.ChangedPages.append(pages.PageInfo(index).Caption);
        else
            pages.Page(index)->SetModified(false);
    }

    // Only the first refusal is reported. A refusal with no page index shows an empty caption.
    const QList<EInvalidParameter> refused = pages.RefusedPages();
    if (!refused.isEmpty()) {
        Fill(result, TFleetDeviceState::Refused,
             QStringLiteral("%1: %2: %3")
                 .arg(QLatin1String(kInvalidParameterTitle),
                      refused.first().Page >= 0 ? pages.PageInfo(refused.first().Page).Caption
                                                : QString(),
                      refused.first().Message()));
        return result;
    }
    // Matching is decided before `write`, so a write run sends nothing to a device that already
    // agrees.
    if (result.Changes.isEmpty()) {
        result.State = TFleetDeviceState::Matching;
        return result;
    }
    if (!write) {
        result.State = TFleetDeviceState::Differs;
        return result;
    }

    TCfgStoreResult stored;
    try {
        stored = pages.StorePages();
    } catch (const EError& error) { // the checks again: nothing was sent
        Fill(result, TFleetDeviceState::Refused, error.Message());
        return result;
    }
    // Written pages are recorded before the success check, so a partly failed store still lists
    // what reached the device.
    for (int index : stored.Written)
        result.WrittenPages.append(pages.PageInfo(index).Caption);
    if (!stored.Ok()) {
        Fill(result, TFleetDeviceState::Failed, StoreResultText(stored, pages.Captions()));
        return result;
    }
    result.State = TFleetDeviceState::Written;
    // The restart is sent only when some page was written. A restart error keeps the Written state
    // but makes Ok() false.
    if (options.Reset && !stored.Written.isEmpty()) {
        try {
            ResetDevice(manager, host);
            result.Restarted = true;
        } catch (const EError& error) {
            result.RestartError = error.Message();
        }
    }
    return result;
}

QList<TFleetDeviceResult>
RunFleetApply(const QStringList& addresses, const TProfileFile& profile,
              const TFleetApplyOptions& options, bool write, const TOidManagerFactory& managers,
              const std::function<void(int index, const TFleetDeviceResult& result)>& done,
              const std::atomic<bool>* stop) {
    // Throws before any thread starts. `results` is sized to the address list, so result i always
    // belongs to address i.
    CheckFleetApply(profile, options, static_cast<int>(addresses.size()));
    QList<TFleetDeviceResult> results(addresses.size());
    std::atomic<int> next{0};
    std::mutex doneMutex;
    // One request manager per thread, used by that thread only.
    const auto job = [&]() {
        std::unique_ptr<TOidManager> manager;
        // Each post-increment of the shared atomic hands out one index, so every address goes to
        // exactly one thread. A thread exits once the counter passes the list.
        for (int i = next++; i < addresses.size(); i = next++) {
            TFleetDeviceResult result;
            try {
                // Once `stop` is set, the addresses not yet taken are marked "not started" without
                // contacting the device.
                if (stop && *stop) {
                    result.Address = addresses[i];
                    result.State = TFleetDeviceState::Failed;
                    result.Text = QStringLiteral("not started");
                } else {
                    // Made here: a manager that cannot open fails its devices, not the run.
                    if (!manager)
                        manager = managers();
                    result = ApplyProfileToDevice(*manager, addresses[i], profile, options, write);
                }
            } catch (const std::exception& error) {
                result.Address = addresses[i];
                result.State = TFleetDeviceState::Failed;
                result.Text = QString::fromLocal8Bit(error.what());
            }
            // The lock serialises both the write to `results` and the `done` callback. The
            // callback runs on a worker thread, one call at a time.
            std::lock_guard lock(doneMutex);
            results[i] = result;
            if (done)
                done(i, result);
        }
    };
    std::vector<std::thread> threads;
    // The thread count is min(Jobs, number of addresses), so an empty address list starts no
    // threads and returns an empty list.
    const int count = std::min(options.Jobs, static_cast<int>(addresses.size()));
    for (int j = 0; j < count; ++j)
        threads.emplace_back(job);
    for (std::thread& thread : threads)
        thread.join();
    return results;
}
