#pragma once
// The configuration history of one device: its backups by date (newest first) with the keys
// each changed against the one before, the differences of any two side by side (secrets
// masked), and "Restore": a chosen backup back onto the device, or onto another device of the
// same type (a replacement unit), through the preview and apply of TFormFleetApply.

#include "core/config/backup_history.h"
#include "core/config/fleet_apply.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableWidget;
class QTreeWidget;
class TDialogServices;
class TOperationEvents;

class TFormConfigHistory : public QDialog {
public:
    TFormConfigHistory(const QString& address, const QString& name, const QString& folder,
                       TDialogServices& services, TOidManagerFactory managers,
                       TOperationEvents* events, QWidget* parent = nullptr);

    // Reads the folder again.
    void Reload();
    const QList<TBackupEntry>& Backups() const { return m_backups; }
    // Shows the differences of two backups (indexes into Backups()).
    void ShowDiff(int older, int newer);
    // Restores backup `index` onto `address` (the device's own when empty): the apply window,
    // with every page of the file but IP ticked.
    void Restore(int index, const QString& address = {});

    QTreeWidget* tvBackups;
    QTableWidget* tblDiff;
    QLabel* lblDiff;
    QPushButton* btnRestore;
    QPushButton* btnRestoreOther;
    QPushButton* btnClose;

    // The apply window a restore opens, given to tests before it is shown.
    std::function<void(QDialog& window)> OnApplyWindow;

private:
    QList<int> SelectedBackups() const;
    void SelectionChanged();

    QString m_address;
    QString m_name;
    TBackupHistory m_history;
    TDialogServices& m_services;
    TOidManagerFactory m_managers;
    TOperationEvents* m_events;
    QList<TBackupEntry> m_backups; // oldest first
};
