#pragma once
// "Upgrade Firmware": the modal window that loads one firmware image (.dwn) into one or more
// devices of one model. A thin window over TFirmwareUpgrade (core/firmware), which reads the
// file once, checks the image against the first host's model code, reads every other host's
// model code before anything is written, and then upgrades host by host. The window shows
// the run's log, drives the gauge with the transfer's progress, shows the final box and
// enables what the outcome leaves to do.
//
// After each transfer the window waits (VerifyTimeout, 60 s as `vantorel-cli firmware
// upgrade --verify`) until the device answers again after its restart and logs its S/W
// Version; "Upgrade complete." only when every device was seen restarting, otherwise the box
// counts those that were not.
//
// The caller: construct it with the hosts (TAB, LF, CR or space between them) and the first
// host's record; ReadDeviceModel() under the hourglass, then, on DeviceModelRead without an
// error, show it modally (an error is the caller's to show, and the form is not shown then);
// free it.
//
// The model read and the run go to a worker (TBackgroundUpgrade): the window thread never
// waits on a device, and the log and the gauge follow the run's reports. While a run is out,
// user input to the window is dropped except for bbtnStop ("Cancel": the device being
// written gets a TFTP ERROR, no further device is started), and the window refuses to close
// (TBusyInputGuard).

#include "core/firmware/firmware_upgrade.h"
#include "core/hosts/device_info.h"

#include <QDialog>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QToolButton;
class TBackgroundUpgrade;
class TBusyInputGuard;
class TDialogServices;

class TFormUpdateFirmware : public QDialog {
    Q_OBJECT
public:
    // OpenDialog1, the file dialog of sbtnBrowse: title, filter (as Qt writes it), default
    // suffix.
    static constexpr const char* kOpenDialogTitle = "Select Download File";
    static constexpr const char* kOpenDialogFilter = "Download File (*.dwn)";
    static constexpr const char* kOpenDialogSuffix = "dwn";

    // `hostText`: the target addresses; `hostInfo`: the record of the first of them (its
    // product type selects the variables and the caption). Boxes and the file dialog go
    // through `services`.
    TFormUpdateFirmware(const QString& hostText, const TDeviceInfo& hostInfo,
                        TDialogServices& services, QWidget* owner = nullptr);
    ~TFormUpdateFirmware() override;

    // Starts reading the first host's model code; DeviceModelRead follows. False while Busy.
    bool ReadDeviceModel();
    // Caption, empty path, the destinations, empty log, gauge at 0; everything but Upgrade
    // (and Cancel) enabled.
    void ResetForm();
    // Starts upgrading the hosts with the file named in edtFilePath (bbtnUpgrade); the run's
    // end shows its box and leaves the controls as its outcome asks.
    void RunUpgrade();
    // Stops the run after the device under way (bbtnStop).
    void CancelUpgrade();

    const TDeviceInfo& HostInfo() const { return m_upgrade->HostInfo(); }
    const QStringList& HostList() const { return m_upgrade->HostList(); }
    // The run's settings (header constants, time-outs, TFTP port), set before RunUpgrade.
    TFirmwareUpgrade& Upgrade() { return *m_upgrade; }
    // True while the model read or a run is out.
    bool Busy() const;
    // The outcome of the last run, if any.
    std::optional<TUpgradeOutcome> LastOutcome() const { return m_lastOutcome; }

    QLabel* Label1;
    QLineEdit* edtFilePath;
    QToolButton* sbtnBrowse;
    QLabel* Label2;
    QLineEdit* edtAddress;
    QLabel* lbProgress;
    QPlainTextEdit* mmUpgrade;
    QProgressBar* prgUpgrade;
    QPushButton* bbtnUpgrade;
    QPushButton* bbtnStop; // "Cancel": enabled while a run is out
    QPushButton* bbtnCancel;

signals:
    // The model read has ended: empty `error` when the model code is known, else the request
    // manager's message (or a conversion error).
    void DeviceModelRead(const QString& error);
    // A run has ended (its box shown, the controls set).
    void UpgradeFinished();

public slots:
    void reject() override;

private:
    void CreateControls();
    void FormCreate();
    // ResetForm without clearing the log.
    void ResetControls();
    void EnableInput(bool enabled);
    void SetRunning(bool running);
    void TransferWorkBegin(qint64 workCountMax);
    void TransferWork(qint64 workCount);
    void edtFilePathChange(const QString& text);
    void sbtnBrowseClick();
    void ShowMessage(TUpgradeMessageKind kind, const QString& text);
    void RunFinished(std::optional<TUpgradeOutcome> outcome);

    TDialogServices& m_services;
    std::unique_ptr<TFirmwareUpgrade> m_upgrade;
    // After m_upgrade: it ends (and waits for) the worker before the run goes.
    std::unique_ptr<TBackgroundUpgrade> m_task;
    TBusyInputGuard* m_busyGuard; // child of the form
    // Bytes per gauge step, so that any size fits the gauge's int range.
    qint64 m_gaugeDivisor = 1;
    // The run's box, shown once the run is over.
    std::optional<std::pair<TUpgradeMessageKind, QString>> m_message;
    std::optional<TUpgradeOutcome> m_lastOutcome;
};
