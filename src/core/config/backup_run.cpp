/*
 * Backs up devices' configuration pages into a history: one device through BackupDeviceToHistory,
 * many through TBackupRun. A run's outer thread starts up to `jobs` worker threads that take
 * addresses by a shared atomic index, each with its own manager from the factory. Each result goes
 * into a mutex-guarded queue, and a call to Deliver is posted to the object's thread. Deliver
 * moves the queue into Results and the summary and calls OnDeviceDone. Once the outer thread has
 * marked the end, Deliver joins it, raises one event and calls OnFinished.
 */
#include "core/config/backup_run.h"

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_dialogs.h"
#include "core/config/config_file.h"
#include "core/config/config_host.h"
#include "core/events/event_engine.h"
#include "core/snmp/mib.h"
#include "core/snmp/oid_manager.h"

#include <algorithm>

TDeviceBackupResult BackupDeviceToHistory(TOidManager& manager, const QString& address,
                                          TBackupHistory& history, const QDateTime& when) {
    using O = TDeviceBackupResult::TOutcome;
    TDeviceBackupResult result;
    result.Address = address;
    // Handed to IdentifyHost; only while it stays false does a timeout count as Silent rather than
    // Failed.
    bool answered = false;
    try {
        const TDeviceInfo host = IdentifyHost(manager, address, &answered);
        result.Name = host.DeviceName;
        const TCfgDialogInfo* dialog = CfgDialogFor(host.ProductType);
        // A product without configuration pages is Skipped, which Saved() counts as saved, so it
        // is not listed as a failure.
        if (!dialog) {
            result.Outcome = O::Skipped;
            result.Text = QStringLiteral("%1 has no configuration pages")
                              .arg(ProductTypeName(host.ProductType));
            return result;
        }
        TCfgDialogModel pages(*dialog, host, &manager);
        // Counts the active pages so the check after the export can tell whether every one of them
        // was left out.
        int present = 0;
        for (int i = 0; i < pages.PageCount(); ++i)
            present += pages.PageActive(i) ? 1 : 0;
        TProfileFile file;
        // A page whose OIDs the device lacks is dropped and named in LeftOut, and returning false
        // leaves it out. Any other error is rethrown and fails the whole device.
        pages.ExportPages(file, [&](int index) {
            try {
                pages.LoadPage(index);
                return true;
            } catch (const EError& error) {
                if (!TCfgDialogModel::IsOidNotFound(error.Message()))
                    throw;
                pages.DropPage(index);
                result.LeftOut.append(pages.PageInfo(index).Caption);
                return false;
            }
        });
        // A file of a header alone is no backup.
        if (result.LeftOut.size() == present)
            throw EError(QStringLiteral("no configuration page could be read"));
        const TBackupHistory::TStoreResult stored = history.Store(host, file, when);
        result.Outcome =
            stored.Outcome == TBackupHistory::TOutcome::Stored ? O::Stored : O::Identical;
        result.Text = stored.Path;
    } catch (const EError& error) {
        // Only the exact timeout text from a device that never answered counts as Silent; every
        // other error counts as Failed.
        const bool silent =
            !answered && error.Message() == QLatin1String(TOidManager::kTimeoutText);
        result.Outcome = silent ? O::Silent : O::Failed;
        result.Text = error.Message();
    } catch (const std::exception& error) {
        result.Outcome = O::Failed;
        result.Text = QString::fromLocal8Bit(error.what());
    }
    return result;
}

QString TBackupRunSummary::Text() const {
    // Skipped devices count in the total but get no figure of their own: 2 stored, 2 identical and
    // 1 skipped give "5 devices: 2 stored, 2 unchanged, 0 failed".
    const int devices = Stored + Identical + Skipped + Failed;
    return QStringLiteral("%1 device%2: %3 stored, %4 unchanged, %5 failed")
        .arg(devices)
        .arg(devices == 1 ? "" : "s")
        .arg(Stored)
        .arg(Identical)
        .arg(Failed);
}

TBackupRun::TBackupRun(TOidManagerFactory managers, QObject* parent)
    : QObject(parent), m_managers(std::move(managers)) {}

TBackupRun::~TBackupRun() {
    // Workers check this flag before taking each next address, so the join waits at most for the
    // devices already under way.
    m_stop = true;
    if (m_thread.joinable())
        m_thread.join();
}

bool TBackupRun::Start(const QStringList& addresses, const QString& folder, int keep, int jobs) {
    if (m_busy)
        return false;
    // Assigning to a std::thread that is still joinable terminates the program, so any earlier
    // thread is joined before m_thread is replaced.
    if (m_thread.joinable())
        m_thread.join();
    m_busy = true;
    m_stop = false;
    m_ended = false;
    m_done.clear();
    // Sized to the address list, so Deliver can write each result at its index in whatever order
    // devices finish.
    m_results = QList<TDeviceBackupResult>(addresses.size());
    m_summary = {};
    m_summary.Started = QDateTime::currentDateTimeUtc();
    // Every device of one run is stamped with this same start time.
    const QDateTime when = m_summary.Started;
    m_thread = std::thread([this, addresses, folder, keep, jobs, when] {
        const auto post = [this] { QMetaObject::invokeMethod(this, [this] { Deliver(); }); };
        // Threads share the history: a store touches only its device's files, and its log
        // line is one appending write.
        TBackupHistory history(folder, false, keep);
        std::atomic<int> next{0};
        const auto job = [&] {
            std::unique_ptr<TOidManager> manager;
            // Each `next++` hands out a distinct index: with 3 workers and 10 addresses, they take
            // 0, 1 and 2, then the next free index as each one finishes.
            for (int i = next++; i < addresses.size() && !m_stop; i = next++) {
                TDeviceBackupResult result;
                try {
                    // Made here: a manager that cannot open fails its devices, not the run.
                    if (!manager)
                        manager = m_managers();
                    result = BackupDeviceToHistory(*manager, addresses[i], history, when);
                } catch (const std::exception& error) {
                    // Outcome keeps its default, Failed.
                    result.Address = addresses[i];
                    result.Text = QString::fromLocal8Bit(error.what());
                }
                std::lock_guard lock(m_mutex);
                m_done.emplace_back(i, result);
                post();
            }
        };
        std::vector<std::thread> threads;
        // Never more threads than addresses, and at least one: jobs 4 with 2 addresses starts 2,
        // and an empty list starts 1, which finds nothing to take.
        const int count = std::clamp(jobs, 1, std::max(1, static_cast<int>(addresses.size())));
        for (int j = 0; j < count; ++j)
            threads.emplace_back(job);
        for (std::thread& thread : threads)
            thread.join();
        {
            std::lock_guard lock(m_mutex);
            // Set only after every worker has been joined, and under the same lock as the queue,
            // so a Deliver that sees it also drains every remaining result.
            m_ended = true;
        }
        post();
    });
    return true;
}

void TBackupRun::Deliver() {
    using O = TDeviceBackupResult::TOutcome;
    std::deque<std::pair<int, TDeviceBackupResult>> done;
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        done.swap(m_done);
        ended = m_ended;
    }
    // An earlier posted Deliver may already have drained the queue and ended the run; later ones
    // then return here instead of joining a thread that is no longer joinable.
    if (!m_busy)
        return;
    for (auto& [index, result] : done) {
        m_results[index] = result;
        switch (result.Outcome) {
        case O::Stored:
            ++m_summary.Stored;
            break;
        case O::Identical:
            ++m_summary.Identical;
            break;
        case O::Skipped:
            ++m_summary.Skipped;
            break;
        // Silent and Failed both count as failed.
        default:
            ++m_summary.Failed;
        }
        if (OnDeviceDone)
            OnDeviceDone(index, result);
    }
    if (!ended)
        return;
    // The outer thread has already marked the end and posted; only its return is left, so this
    // join is short.
    m_thread.join();
    m_busy = false;
    m_summary.Ended = QDateTime::currentDateTimeUtc();
    if (m_engine) {
        TEventInput input;
        input.Kind = m_summary.Failed ? TEventKind::BackupFailed : TEventKind::BackupDone;
        QStringList failed;
        for (const TDeviceBackupResult& result : m_results)
            if (!result.Saved())
                failed.append(result.Address);
        input.Text = QStringLiteral("Configuration backup: %1").arg(m_summary.Text());
        if (!failed.isEmpty())
            input.Text += QStringLiteral(" (%1)").arg(failed.join(QStringLiteral(", ")));
        input.Detail = m_summary.Started.toString(Qt::ISODate);
        m_engine->Raise(input);
    }
    if (OnFinished)
        OnFinished(m_summary);
}
