#pragma once
// "Roll Out Firmware": the MDI child that rolls one firmware image out to many devices of one
// product type (core/firmware/fleet_rollout.h): the image file and the settings (canaries,
// wave size, pause between waves, verification time-out, retries of offline devices and their
// interval, the stop rule), the live table (one row per device, updated in batches), the
// counts and what the rollout is doing, and Start, Pause, Resume, Cancel, Retry failed.
//
// The rollout runs beside the window (TBackgroundRollout): the window thread never waits on a
// device. Closing the window while a rollout runs asks first; a yes cancels it, and the window
// closes when the devices under way have ended. The report (CSV) goes beside the image; each
// device's result is an event, and each device is muted for its restart (AttachEvents).

#include "core/firmware/firmware_image.h"
#include "core/firmware/fleet_rollout.h"
#include "gui/app/frame_child.h"

#include <QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;
class QToolButton;
class TBackgroundRollout;
class TDialogServices;
class TRolloutEvents;
class TRolloutTableModel;

class TFormRollout : public QWidget, public TFrameChild {
    Q_OBJECT
public:
    static constexpr const char* kCaption = "Roll Out Firmware";
    static constexpr const char* kCloseQuestion =
        "A rollout is under way. Cancel it (the devices being sent the image get a TFTP "
        "ERROR) and close the window when they have ended?";

    TFormRollout(const std::vector<TRolloutTarget>& targets, TDialogServices& services,
                 QWidget* parent = nullptr);
    ~TFormRollout() override;

    void AttachEvents(TEventStation& events) override;
    // The header constants of the station's settings.
    void SetHeaderKey(const TFirmwareHeaderKey& key) { m_headerKey = key; }

    // The settings as the controls hold them.
    TRolloutSettings Settings() const;
    // Checks the file and starts the rollout (btnStart); false when it did not start (a box
    // said why).
    bool StartRollout();
    bool Running() const;
    TBackgroundRollout* Task() { return m_task.get(); }

    QLineEdit* edtFilePath;
    QToolButton* sbtnBrowse;
    QSpinBox* spnCanaries;
    QSpinBox* spnWave;
    QSpinBox* spnPause;
    QSpinBox* spnVerify;
    QSpinBox* spnRetries;
    QSpinBox* spnRetryInterval;
    QSpinBox* spnMaxFailures; // -1: 10 % of the devices after the canaries
    QTableView* tvDevices;
    QLabel* lblCounts;
    QLabel* lblStatus;
    QPushButton* btnStart;
    QPushButton* btnPause;
    QPushButton* btnResume;
    QPushButton* btnCancel;
    QPushButton* btnRetry;
    QPushButton* btnClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Browse();
    void RetryFailed();
    void UpdateControls();
    void ShowStatus();
    void RolloutFinished();

    std::vector<TRolloutTarget> m_targets;
    TDialogServices& m_services;
    TFirmwareHeaderKey m_headerKey = TFirmwareHeaderKey::Default();
    std::unique_ptr<TRolloutTableModel> m_preview; // the devices before the first start
    std::unique_ptr<TBackgroundRollout> m_task;
    QByteArray m_image;
    QString m_imagePath;
    TRolloutEvents* m_events = nullptr;
    bool m_closeWhenDone = false;
};
