#pragma once
// The station's scheduled configuration backups: checks now and then whether a run is due
// (core/config/backup_settings.h), asks the owner for the devices (every row of the hosts
// view, or the marked ones) and runs them (core/config/backup_run.h). The owner keeps the
// settings: it saves them when a run ends (their LastRun moved).

#include "core/config/backup_run.h"
#include "core/config/backup_settings.h"

#include <QTimer>

class TBackupScheduler : public QObject {
public:
    static constexpr int kDefaultCheckMs = 30 * 1000;

    explicit TBackupScheduler(TOidManagerFactory managers, QObject* parent = nullptr);

    void SetSettings(const TBackupSettings& settings);
    const TBackupSettings& Settings() const { return m_settings; }
    // The addresses of a run; `markedOnly` from the settings.
    void SetHosts(std::function<QStringList(bool markedOnly)> hosts) { m_hosts = std::move(hosts); }
    void SetEventEngine(TEventEngine* engine) { m_run.SetEventEngine(engine); }
    void SetCheckInterval(int ms);
    // The clock (UTC); tests set their own.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTimeUtc(); };

    // Starts a run now unless one runs (or there is no device): false then.
    bool RunNow();
    // Invalid when backups are off.
    QDateTime NextRun() const { return NextBackupRun(m_settings, Clock()); }
    bool Busy() const { return m_run.Busy(); }
    TBackupRun& Run() { return m_run; }
    // The last run of this session; Started invalid before one.
    const TBackupRunSummary& LastSummary() const { return m_last; }
    // For the status bar: "Last backup 02:00: 40 devices, 2 failed", empty before the first.
    QString StatusText() const;

    // After each run (the settings' LastRun moved).
    std::function<void(const TBackupRunSummary& summary)> OnRunFinished;

private:
    void Check();

    TBackupSettings m_settings;
    TBackupRun m_run;
    QTimer m_timer;
    std::function<QStringList(bool)> m_hosts;
    TBackupRunSummary m_last;
    QDateTime m_runStarted; // by Clock
};
