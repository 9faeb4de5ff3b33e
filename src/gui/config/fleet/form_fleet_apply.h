#pragma once
// "Apply Configuration": one configuration file onto the devices selected in the hosts view
// (or a backup back onto a device, from its history). The operator chooses the file and its
// pages, reads the preview of every device (the keys that would change, devices that already
// match, devices that cannot take the file and why), and only then applies it: the changed
// pages of the devices that differ, a few devices at a time, with a result per device. The
// reads and writes run on TFleetApplyRun's threads; the window only shows them.

#include "core/config/fleet_apply_run.h"
#include "core/config/profile_file.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TDialogServices;
class TOperationEvents;

struct TFleetTarget {
    QString Address;
    QString Name;
};

class TFormFleetApply : public QDialog {
public:
    TFormFleetApply(const QList<TFleetTarget>& targets, TDialogServices& services,
                    TOidManagerFactory managers, TOperationEvents* events,
                    QWidget* parent = nullptr);
    ~TFormFleetApply() override;

    // Loads the file and offers its pages (IP only for one device, and unticked); false with
    // the reason in the status line when it cannot be used.
    bool SetFile(const QString& path);
    // Ticks the pages with these captions only.
    void ChoosePages(const QStringList& captions);

    void Preview();
    // Asks, then writes the devices whose preview differs.
    void Apply();
    bool Busy() const { return m_run.Busy(); }
    TFleetApplyRun& Run() { return m_run; }

    QLineEdit* edtFile;
    QPushButton* btnBrowse;
    QListWidget* lstPages;
    QCheckBox* chkDeviceKeys;
    QCheckBox* chkReset;
    QPushButton* btnPreview;
    QPushButton* btnApply;
    QPushButton* btnClose;
    QTreeWidget* tvDevices;
    QLabel* lblStatus;

    void reject() override; // refused while devices are read or written

private:
    TFleetApplyOptions Options() const;
    void Start(const QStringList& addresses, bool write);
    void ShowResult(int row, const TFleetDeviceResult& result);
    void Finished();
    void UpdateButtons();

    QList<TFleetTarget> m_targets;
    TDialogServices& m_services;
    TFleetApplyRun m_run;
    TProfileFile m_profile;
    bool m_fileOk = false;
    bool m_writing = false;
    QStringList m_runAddresses;
    QList<TFleetDeviceResult> m_preview; // by target, after the last preview
};
