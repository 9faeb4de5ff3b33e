#pragma once
// One run of configuration backups into a history folder (core/config/backup_history.h): a
// few devices at a time on threads of their own, each with its own request manager, so the
// station's polls and windows go on. Each device's result and the run's end come back through
// the owner's event loop; with an event engine the run is recorded as one event.

#include "core/config/backup_history.h"
#include "core/config/fleet_apply.h"

#include <QObject>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class TEventEngine;

struct TDeviceBackupResult {
    enum class TOutcome { Stored, Identical, Silent, Skipped, Failed };
    QString Address;
    QString Name;
    TOutcome Outcome = TOutcome::Failed;
    QString Text;        // the file, or why not
    QStringList LeftOut; // pages the device lacks
    bool Saved() const {
        return Outcome == TOutcome::Stored || Outcome == TOutcome::Identical ||
               Outcome == TOutcome::Skipped;
    }
};

// Reads the device's pages and stores them in `history` (unless identical to its newest).
// Never throws.
TDeviceBackupResult BackupDeviceToHistory(TOidManager& manager, const QString& address,
                                          TBackupHistory& history, const QDateTime& when);

struct TBackupRunSummary {
    QDateTime Started; // UTC
    QDateTime Ended;
    int Stored = 0;
    int Identical = 0;
    int Skipped = 0;
    int Failed = 0; // silent ones included
    // "12 devices: 3 stored, 9 unchanged, 0 failed".
    QString Text() const;
};

class TBackupRun : public QObject {
public:
    explicit TBackupRun(TOidManagerFactory managers, QObject* parent = nullptr);
    ~TBackupRun() override;

    void SetEventEngine(TEventEngine* engine) { m_engine = engine; }

    // False (nothing started) while Busy.
    bool Start(const QStringList& addresses, const QString& folder, int keep, int jobs);
    bool Busy() const { return m_busy; }

    const QList<TDeviceBackupResult>& Results() const { return m_results; }
    const TBackupRunSummary& Summary() const { return m_summary; }

    std::function<void(int index, const TDeviceBackupResult& result)> OnDeviceDone;
    std::function<void(const TBackupRunSummary& summary)> OnFinished;

private:
    void Deliver();

    TOidManagerFactory m_managers;
    TEventEngine* m_engine = nullptr;
    std::thread m_thread;
    bool m_busy = false;
    QList<TDeviceBackupResult> m_results;
    TBackupRunSummary m_summary;
    std::atomic<bool> m_stop{false};

    std::mutex m_mutex;
    std::deque<std::pair<int, TDeviceBackupResult>> m_done;
    bool m_ended = false;
};
