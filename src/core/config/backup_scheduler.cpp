/*
 * Drives TBackupRun from a timer: at each check, Check compares NextRun with Clock and starts a
 * run through RunNow when one is due. The start time is read from Clock in RunNow and becomes the
 * settings' LastRun only when the run's OnFinished fires.
 */
#include "core/config/backup_scheduler.h"

TBackupScheduler::TBackupScheduler(TOidManagerFactory managers, QObject* parent)
    : QObject(parent), m_run(std::move(managers), this) {
    m_timer.setInterval(kDefaultCheckMs);
    connect(&m_timer, &QTimer::timeout, this, [this] { Check(); });
    m_run.OnFinished = [this](const TBackupRunSummary& summary) {
        m_last = summary;
        m_settings.LastRun = m_runStarted;
        if (OnRunFinished)
            OnRunFinished(summary);
    };
}

void TBackupScheduler::SetSettings(const TBackupSettings& settings) {
    m_settings = settings;
    // The timer runs only while backups are on, so Check is never called while the interval is
    // Off.
    if (m_settings.Interval == TBackupSettings::TInterval::Off)
        m_timer.stop();
    else if (!m_timer.isActive())
        m_timer.start();
}

void TBackupScheduler::SetCheckInterval(int ms) {
    m_timer.setInterval(ms);
}

bool TBackupScheduler::RunNow() {
    if (m_run.Busy() || !m_hosts)
        return false;
    const QStringList addresses = m_hosts(m_settings.MarkedOnly);
    if (addresses.isEmpty())
        return false;
    m_runStarted = Clock();
    // m_runStarted, not the run's end, becomes LastRun, so the next due time counts from when this
    // run started.
    return m_run.Start(addresses, m_settings.EffectiveFolder(), m_settings.Keep, m_settings.Jobs);
}

void TBackupScheduler::Check() {
    const QDateTime next = NextRun();
    if (!next.isValid() || next > Clock() || m_run.Busy())
        return;
    // When RunNow refuses because there are no hosts or the list is empty, LastRun still moves;
    // otherwise each check would find the run due again.
    if (!RunNow()) // nothing to back up: the run is still taken as done
        m_settings.LastRun = Clock();
}

QString TBackupScheduler::StatusText() const {
    if (!m_last.Started.isValid())
        return {};
    const int devices = m_last.Stored + m_last.Identical + m_last.Skipped + m_last.Failed;
    return QStringLiteral("Last backup %1: %2 device%3, %4 failed")
        .arg(m_last.Started.toLocalTime().toString(QStringLiteral("HH:mm")))
        .arg(devices)
        .arg(devices == 1 ? "" : "s")
        .arg(m_last.Failed);
}
