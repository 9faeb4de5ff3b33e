#pragma once
// The Preferences page "Backups": the folder, the interval (off, hourly, daily at HH:MM),
// which devices (every row of the hosts view or the marked ones), how many backups to keep per
// device and how many devices at a time.

#include "core/config/backup_settings.h"

#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTimeEdit;

class TPrefBackupsPage : public QWidget {
public:
    explicit TPrefBackupsPage(const TBackupSettings& settings, QWidget* parent = nullptr);

    // The settings as the page shows them (call Check first); LastRun and Marked as given.
    TBackupSettings Settings() const;
    // Empty when the page can be taken; else what is wrong.
    QString Check() const;

    QLineEdit* edtFolder;
    QComboBox* cbxInterval;
    QTimeEdit* tedDailyAt;
    QRadioButton* rbAllRows;
    QRadioButton* rbMarkedRows;
    QLineEdit* medtKeep;
    QLineEdit* medtJobs;

private:
    TBackupSettings m_settings;
};
