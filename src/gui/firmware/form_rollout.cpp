/*
 * Builds and drives the rollout window: a settings grid of spin boxes, a device table, the counts
 * and status labels, and the buttons. Before Start, the table shows a preview model built from the
 * targets. StartRollout checks the image and creates TBackgroundRollout with Settings(). It then
 * moves the table to the task's model, drops the preview, and connects the task's signals so that
 * status, counts and the finish reach the labels. UpdateControls works out every button's state
 * from whether a task exists, is running or paused, and whether a close is pending. closeEvent
 * turns a close during a run into a cancel followed by a close that RolloutFinished carries out.
 */
#include "gui/firmware/form_rollout.h"

#include "core/events/event_station.h"
#include "core/events/rollout_events.h"
#include "core/firmware/background_rollout.h"
#include "core/firmware/firmware_upgrade.h"
#include "core/firmware/rollout_report.h"
#include "core/firmware/rollout_table_model.h"
#include "core/snmp/snmp_options.h"
#include "gui/app/dialog_services.h"

#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The range is set before the value, so a start value above the spin box's default upper bound is
// not clamped. For example, a pause of 600 s would otherwise end up at 99.
QSpinBox* Spin(QWidget* parent, const char* name, int lo, int hi, int value,
               const QString& suffix = {}) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setRange(lo, hi);
    spin->setValue(value);
    spin->setSuffix(suffix);
    return spin;
}

// Each button is made non-auto-default, so none of them becomes the default button just by taking
// focus.
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QLatin1String(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

TFormRollout::TFormRollout(const std::vector<TRolloutTarget>& targets, TDialogServices& services,
                           QWidget* parent)
    : QWidget(parent), m_targets(targets), m_services(services) {
    setObjectName(QStringLiteral("FormRollout"));
    // With 12 targets, for example, the title reads "Roll Out Firmware (12 devices)".
    setWindowTitle(
        QStringLiteral("%1 (%2 devices)").arg(QLatin1String(kCaption)).arg(targets.size()));

    edtFilePath = new QLineEdit(this);
    edtFilePath->setObjectName(QStringLiteral("edtFilePath"));
    sbtnBrowse = new QToolButton(this);
    sbtnBrowse->setObjectName(QStringLiteral("sbtnBrowse"));
    sbtnBrowse->setText(QStringLiteral("..."));
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("Image file:"), this));
    fileRow->addWidget(edtFilePath, 1);
    fileRow->addWidget(sbtnBrowse);

    // A default-built TRolloutSettings supplies the start values. Millisecond fields are shown in
    // whole seconds, so 1500 ms shows as 1 s; Settings() multiplies by 1000 again.
    const TRolloutSettings defaults;
    spnCanaries = Spin(this, "spnCanaries", 0, 1000, defaults.Canaries);
    spnWave = Spin(this, "spnWave", 1, 256, defaults.WaveSize);
    spnPause = Spin(this, "spnPause", 0, 86400, defaults.WavePauseMs / 1000, QStringLiteral(" s"));
    spnVerify =
        Spin(this, "spnVerify", 10, 3600, defaults.VerifyTimeoutMs / 1000, QStringLiteral(" s"));
    spnRetries = Spin(this, "spnRetries", 0, 100, defaults.Retries);
    spnRetryInterval = Spin(this, "spnRetryInterval", 1, 86400, defaults.RetryIntervalMs / 1000,
                            QStringLiteral(" s"));
    // The minimum, -1, is the special value shown as "10 %". Settings() leaves MaxFailures at its
    // default while the box holds it.
    spnMaxFailures = Spin(this, "spnMaxFailures", -1, 100000, -1);
    spnMaxFailures->setSpecialValueText(QStringLiteral("10 %"));
    spnMaxFailures->setToolTip(QStringLiteral("The rollout stops when more devices than this fail "
                                              "after the canaries; a failed canary always stops "
                                              "it"));
    auto* settings = new QGridLayout;
    const QList<QPair<QString, QSpinBox*>> fields = {
        {QStringLiteral("Canaries:"), spnCanaries},
        {QStringLiteral("Wave size:"), spnWave},
        {QStringLiteral("Pause between waves:"), spnPause},
        {QStringLiteral("Verification time-out:"), spnVerify},
        {QStringLiteral("Retries when offline:"), spnRetries},
        {QStringLiteral("Retry interval:"), spnRetryInterval},
        {QStringLiteral("Stop after failures:"), spnMaxFailures},
    };
    // Four fields go on each grid row, each label at column 2*(i%4) with its box beside it. The
    // seven fields fill row 0 with i = 0..3 and row 1 with i = 4..6.
    for (int i = 0; i < fields.size(); ++i) {
        settings->addWidget(new QLabel(fields[i].first, this), i / 4, (i % 4) * 2);
        settings->addWidget(fields[i].second, i / 4, (i % 4) * 2 + 1);
    }

    // The preview carries only host, name and product type, so the table and counts show the
    // devices before anything runs. StartRollout replaces it with the task's model.
    m_preview = std::make_unique<TRolloutTableModel>();
    {
        std::vector<TRolloutDevice> devices;
        for (const TRolloutTarget& target : targets) {
            TRolloutDevice d;
            d.Host = target.Host;
            d.Name = target.Name;
            d.ProductType = target.ProductType;
            devices.push_back(d);
        }
        m_preview->SetDevices(devices);
    }
    tvDevices = new QTableView(this);
    tvDevices->setObjectName(QStringLiteral("tvDevices"));
    tvDevices->setModel(m_preview.get());
    tvDevices->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvDevices->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvDevices->verticalHeader()->setVisible(false);
    tvDevices->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tvDevices->horizontalHeader()->setStretchLastSection(false);
    // There is one width per column, and the loop reads widths[column] for every column below
    // colCount.
    const int widths[] = {110, 120, 80, 260, 80, 60};
    for (int column = 0; column < TRolloutTableModel::colCount; ++column)
        tvDevices->setColumnWidth(column, widths[column]);
    // The state carries the why ("failed: ..."): it takes the width the window has.
    tvDevices->horizontalHeader()->setSectionResizeMode(TRolloutTableModel::colState,
                                                        QHeaderView::Stretch);

    lblCounts = new QLabel(this);
    lblCounts->setObjectName(QStringLiteral("lblCounts"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setText(QStringLiteral("Choose the image file and press Start."));

    btnStart = Button(this, "btnStart", QStringLiteral("&Start"));
    btnPause = Button(this, "btnPause", QStringLiteral("&Pause"));
    btnResume = Button(this, "btnResume", QStringLiteral("&Resume"));
    btnCancel = Button(this, "btnCancel", QStringLiteral("C&ancel"));
    btnRetry = Button(this, "btnRetry", QStringLiteral("Retry &failed"));
    btnClose = Button(this, "btnClose", QStringLiteral("&Close"));
    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {btnStart, btnPause, btnResume, btnCancel, btnRetry})
        buttons->addWidget(button);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addLayout(settings);
    layout->addWidget(tvDevices, 1);
    layout->addWidget(lblCounts);
    layout->addWidget(lblStatus);
    layout->addLayout(buttons);

    // Changing the path re-runs UpdateControls, which is what enables Start once the path is not
    // blank.
    connect(sbtnBrowse, &QToolButton::clicked, this, &TFormRollout::Browse);
    connect(edtFilePath, &QLineEdit::textChanged, this, &TFormRollout::UpdateControls);
    connect(btnStart, &QPushButton::clicked, this, &TFormRollout::StartRollout);
    connect(btnPause, &QPushButton::clicked, this, [this] {
        if (m_task)
            m_task->Pause();
        UpdateControls();
    });
    connect(btnResume, &QPushButton::clicked, this, [this] {
        if (m_task)
            m_task->Resume();
        UpdateControls();
    });
    // Only Cancel is disabled here. The other buttons follow when the task reports a status
    // change, through ShowStatus.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (m_task)
            m_task->Cancel();
        btnCancel->setEnabled(false);
    });
    connect(btnRetry, &QPushButton::clicked, this, &TFormRollout::RetryFailed);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);

    // The counts start from the preview, before any task exists.
    lblCounts->setText(m_preview->Counts().Text());
    resize(820, 480);
    UpdateControls();
}

TFormRollout::~TFormRollout() {
    // The rollout ends before the events object it calls goes (it is a child of this).
    m_task.reset();
}

// Only the first call creates the events object, and this window owns it as its Qt parent.
// StartRollout attaches it to the rollout, so it has to exist before Start to see that run's
// devices.
void TFormRollout::AttachEvents(TEventStation& events) {
    if (!m_events)
        m_events = new TRolloutEvents(events.Operations(), this);
}

// For example, spnPause at 30 gives WavePauseMs 30000. A spnMaxFailures of -1 leaves MaxFailures
// as the default TRolloutSettings holds. HeaderKey is whatever SetHeaderKey last stored.
TRolloutSettings TFormRollout::Settings() const {
    TRolloutSettings s;
    s.Canaries = spnCanaries->value();
    s.WaveSize = spnWave->value();
    s.WavePauseMs = spnPause->value() * 1000;
    s.VerifyTimeoutMs = spnVerify->value() * 1000;
    s.Retries = spnRetries->value();
    s.RetryIntervalMs = spnRetryInterval->value() * 1000;
    if (spnMaxFailures->value() >= 0)
        s.MaxFailures = spnMaxFailures->value();
    s.HeaderKey = m_headerKey;
    s.TftpPort = SnmpOptions().TftpPort; // the devices' port, as the Upgrade Firmware window's
    return s;
}

// An empty path, as from a cancelled dialog, leaves the field as it was. A new path fires
// textChanged, which enables Start.
void TFormRollout::Browse() {
    const QString path =
        m_services.OpenFileName(this, QStringLiteral("Select Download File"),
                                QStringLiteral("Download File (*.dwn)"), QStringLiteral("dwn"));
    if (!path.isEmpty())
        edtFilePath->setText(path);
}

// A window starts at most one task; later runs go through RetryFailed on the same task. An
// unreadable file is mapped to ReadError, so one error box covers both reading and checking.
bool TFormRollout::StartRollout() {
    if (m_task)
        return false;
    const QString path = edtFilePath->text().trimmed();
    const std::optional<QByteArray> image = TFirmwareUpgrade::ReadFirmwareFile(path);
    const TFirmwareCheck check =
        image ? CheckFirmwareImage(*image, std::nullopt, m_headerKey) : TFirmwareCheck::ReadError;
    if (check != TFirmwareCheck::Ok) {
        m_services.ErrorBox(this, FirmwareCheckText(check), QLatin1String(kCaption));
        return false;
    }
    // The image bytes and path are kept so that RetryFailed can resend the same image without
    // reading the file again.
    m_image = *image;
    m_imagePath = path;
    m_task = std::make_unique<TBackgroundRollout>(m_targets, Settings());
    // The events are attached before Start, so the results of the first devices are already seen.
    if (m_events)
        m_events->Attach(m_task->Rollout());
    // The view is moved to the task's model before the preview is destroyed, so the view never
    // holds a model that is gone.
    tvDevices->setModel(&m_task->Model());
    m_preview.reset();
    connect(&m_task->Model(), &QAbstractItemModel::dataChanged, this,
            [this] { lblCounts->setText(m_task->Model().Counts().Text()); });
    connect(m_task.get(), &TBackgroundRollout::StatusChanged, this, &TFormRollout::ShowStatus);
    connect(m_task.get(), &TBackgroundRollout::Finished, this, &TFormRollout::RolloutFinished);
    // The report name comes from the image path and the current time.
    const QString report = RolloutReportPath(path, QDateTime::currentDateTime());
    m_task->Start(m_image, UpgradeFileName(path), report);
    UpdateControls();
    return true;
}

// Nothing happens unless a task exists, it has stopped, and RetryFailed() on it gives a nonzero
// count. Each retry reuses the kept image and takes a report path stamped with the current time.
void TFormRollout::RetryFailed() {
    if (!m_task || m_task->Running() || m_task->RetryFailed() == 0)
        return;
    m_task->Start(m_image, UpgradeFileName(m_imagePath),
                  RolloutReportPath(m_imagePath, QDateTime::currentDateTime()));
    UpdateControls();
}

bool TFormRollout::Running() const {
    return m_task && m_task->Running();
}

// This is connected only once m_task exists, so m_task is never null here.
void TFormRollout::ShowStatus() {
    lblStatus->setText(m_task->Status().Text());
    UpdateControls();
}

// The task's Result() is dereferenced on Finished without a check. The status becomes the message,
// then the report's file name, then any report error.
void TFormRollout::RolloutFinished() {
    const TRolloutResult& result = *m_task->Result();
    lblCounts->setText(m_task->Model().Counts().Text());
    QString text = result.Message;
    if (!result.ReportPath.isEmpty())
        text += QStringLiteral(" Report: %1").arg(QFileInfo(result.ReportPath).fileName());
    if (!result.ReportError.isEmpty())
        text += u' ' + result.ReportError;
    lblStatus->setText(text);
    UpdateControls();
    // When a close was asked for, the window closes without the error box. close() goes back
    // through closeEvent, which accepts once Running() is false.
    if (m_closeWhenDone) {
        close();
        return;
    }
    if (!result.ReportError.isEmpty())
        m_services.ErrorBox(this, result.ReportError, QLatin1String(kCaption));
}

// The file and settings stay locked once a task exists, even after it ends. Pause, Resume and
// Cancel stay off while a close is pending. Retry is on after a run in which any device failed,
// was offline, was cancelled or never started; for example, Failed 2 with the rest 0 enables it.
void TFormRollout::UpdateControls() {
    const bool started = m_task != nullptr;
    const bool running = Running();
    const bool paused = running && m_task->Paused();
    edtFilePath->setEnabled(!started);
    sbtnBrowse->setEnabled(!started);
    for (QSpinBox* spin :
         {spnCanaries, spnWave, spnPause, spnVerify, spnRetries, spnRetryInterval, spnMaxFailures})
        spin->setEnabled(!started);
    btnStart->setEnabled(!started && !edtFilePath->text().trimmed().isEmpty());
    btnPause->setEnabled(running && !paused && !m_closeWhenDone);
    btnResume->setEnabled(running && paused && !m_closeWhenDone);
    btnCancel->setEnabled(running && !m_closeWhenDone);
    const TRolloutCounts& counts = m_task ? m_task->Model().Counts() : TRolloutCounts{};
    btnRetry->setEnabled(started && !running &&
                         counts.Failed + counts.Offline + counts.Cancelled + counts.NotStarted > 0);
}

// When idle, the close is accepted. During a run it is ignored, and a second attempt while a close
// is already pending returns without asking again. A yes sets m_closeWhenDone and cancels, and
// RolloutFinished then closes the window.
void TFormRollout::closeEvent(QCloseEvent* event) {
    if (!Running()) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_closeWhenDone)
        return; // asked already: it closes when the devices under way have ended
    if (m_services.MessageBox(this, QLatin1String(kCloseQuestion), QLatin1String(kCaption),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) != QMessageBox::Yes)
        return;
    m_closeWhenDone = true;
    m_task->Cancel();
    lblStatus->setText(QStringLiteral("Cancelling: the window closes when the devices under way "
                                      "have ended"));
    UpdateControls();
}
