#pragma once
// Configuration for a fleet in the frame window: the scheduled backups (their settings in the
// group "Backups", the Preferences page "Backups", the status-bar text of the last run) and
// the hosts view's commands "Apply Configuration...", "Configuration History..." and "Mark for
// Backups", installed when the frame adds the hosts view. The frame owns one.

#include "core/config/backup_scheduler.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <memory>

class QLabel;
class QMainWindow;
class TDialogServices;
class TEventStation;
class TFormList;
class TFormPreferences;
class TPrefBackupsPage;

class TFrameBackups : public QObject {
public:
    TFrameBackups(QMainWindow& frame, std::shared_ptr<QSettings> settings,
                  TDialogServices& services, TEventStation& events);
    ~TFrameBackups() override;

    TBackupScheduler& Scheduler() { return *m_scheduler; }
    QLabel* StatusLabel() const { return m_status; }
    TFormList* HostsView() const { return m_viewAlive ? m_view : nullptr; }

    // The hosts view gets its commands; its rows are what the backups take.
    void AttachChild(QWidget* child);

    TPrefBackupsPage* AddPreferencesPage(TFormPreferences& dialog);
    void ApplyPreferencesPage(const TPrefBackupsPage& page);

    // The addresses of a backup run: every row, or the marked ones.
    QStringList BackupHosts(bool markedOnly) const;
    // Marks or unmarks hosts for scheduled backups (saved at once).
    void SetMarked(const QStringList& hosts, bool marked);
    bool Marked(const QString& host) const;

    // The request managers of the windows this opens (the hosts view's time-out).
    TOidManagerFactory Managers() const;

private:
    void InstallHostActions(TFormList& view);
    void Save();
    void ShowStatus();

    QMainWindow& m_frame;
    std::shared_ptr<QSettings> m_settings;
    TDialogServices& m_services;
    TEventStation& m_events;
    std::unique_ptr<TBackupScheduler> m_scheduler;
    QLabel* m_status = nullptr;
    TFormList* m_view = nullptr;
    QPointer<QWidget> m_viewAlive; // m_view while it lives
};
