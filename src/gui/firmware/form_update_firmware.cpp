/*
 * A dialog that upgrades firmware through TFirmwareUpgrade, run by TBackgroundUpgrade away from
 * the window thread. The constructor builds the controls, then FormCreate sets verification and
 * connects the task's signals. Log lines go to the memo, work counts drive the gauge, a Message is
 * held until the end, and Finished or Failed lead to RunFinished. RunUpgrade locks the input and
 * starts the run; RunFinished shows the held message and uses AfterRun to choose what stays
 * enabled. While busy, TBusyInputGuard blocks input everywhere except Cancel, and reject is
 * refused.
 */
#include "gui/firmware/form_update_firmware.h"

#include "core/common/error.h"
#include "core/firmware/background_upgrade.h"
#include "gui/app/busy_input_guard.h"
#include "gui/app/dialog_services.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {

// What the window leaves enabled after a run.
enum class TAfterRun {
    Usable,    // as before the run: choose another file or try again
    Reset,     // reset (log kept): a new file can be chosen
    CloseOnly, // only Close
};

// For example, FileUnreadable keeps the form as it was, so the path can be corrected. Transfer,
// SNMP and abort failures clear the path through ResetControls. Complete and every check or
// verification outcome fall through to CloseOnly, so the same dialog cannot run twice after them.
TAfterRun AfterRun(TUpgradeOutcome outcome) {
    switch (outcome) {
    case TUpgradeOutcome::FileUnreadable:
        return TAfterRun::Usable;
    case TUpgradeOutcome::SnmpFailed:
    case TUpgradeOutcome::TransferFailed:
    case TUpgradeOutcome::Aborted:
        return TAfterRun::Reset;
    case TUpgradeOutcome::VerifyFailed: // every host was tried; the log says which restarted
    case TUpgradeOutcome::Complete:
    case TUpgradeOutcome::FileRejected:
    case TUpgradeOutcome::ModelReadFailed:
    case TUpgradeOutcome::ModelMismatch:
        break;
    }
    return TAfterRun::CloseOnly;
}

} // namespace

// m_task is built on *m_upgrade, so m_upgrade must be declared before m_task for it to be
// initialised first.
TFormUpdateFirmware::TFormUpdateFirmware(const QString& hostText, const TDeviceInfo& hostInfo,
                                         TDialogServices& services, QWidget* owner)
    : QDialog(owner), m_services(services),
      m_upgrade(std::make_unique<TFirmwareUpgrade>(hostText, hostInfo)),
      m_task(std::make_unique<TBackgroundUpgrade>(*m_upgrade)),
      m_busyGuard(new TBusyInputGuard(*this)) {
    setObjectName(QStringLiteral("FormUpdateFirmware"));
    setWindowTitle(QStringLiteral("Upgrade Firmware"));
    CreateControls();
    // After construction, as a form's create handler: the host list exists by now.
    FormCreate();
}

TFormUpdateFirmware::~TFormUpdateFirmware() = default;

void TFormUpdateFirmware::CreateControls() {
    Label1 = new QLabel(QStringLiteral("Select File :"), this);
    edtFilePath = new QLineEdit(this);
    sbtnBrowse = new QToolButton(this);
    sbtnBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    sbtnBrowse->setToolTip(QString::fromLatin1(kOpenDialogTitle));
    sbtnBrowse->setAutoRaise(true); // a speed button: flat until pointed at
    Label2 = new QLabel(QStringLiteral("Destination:"), this);
    edtAddress = new QLineEdit(this);
    edtAddress->setReadOnly(true);
    edtAddress->setFocusPolicy(Qt::NoFocus);
    edtAddress->setStyleSheet(QStringLiteral("QLineEdit { background-color: silver; }"));
    lbProgress = new QLabel(QStringLiteral("Transfer Status:"), this);
    mmUpgrade = new QPlainTextEdit(this);
    mmUpgrade->setReadOnly(true);
    mmUpgrade->setFocusPolicy(Qt::NoFocus);
    prgUpgrade = new QProgressBar(this);
    prgUpgrade->setOrientation(Qt::Horizontal);
    prgUpgrade->setRange(0, 100);
    prgUpgrade->setValue(0);
    prgUpgrade->setFormat(QStringLiteral("%p%"));
    prgUpgrade->setAlignment(Qt::AlignCenter);
    // The percentage stays hidden until the first Work signal in TransferWork, so an idle gauge
    // shows no "0%".
    prgUpgrade->setTextVisible(false); // shown once a transfer runs
    prgUpgrade->setStyleSheet(QStringLiteral("QProgressBar { background-color: red; color: white; }"
                                             "QProgressBar::chunk { background-color: blue; }"));
    bbtnUpgrade = new QPushButton(QStringLiteral("&Upgrade"), this);
    bbtnUpgrade->setDefault(true);
    // Upgrade stays off until the path field is not empty; edtFilePathChange and EnableInput keep
    // to that rule.
    bbtnUpgrade->setEnabled(false);
    bbtnStop = new QPushButton(QStringLiteral("C&ancel"), this);
    bbtnStop->setAutoDefault(false);
    bbtnStop->setEnabled(false);
    bbtnStop->setToolTip(QStringLiteral("Stop after the device being upgraded"));
    bbtnCancel = new QPushButton(QStringLiteral("&Close"), this);
    bbtnCancel->setAutoDefault(false);

    const std::pair<QWidget*, const char*> names[] = {
        {Label1, "Label1"},       {edtFilePath, "edtFilePath"}, {sbtnBrowse, "sbtnBrowse"},
        {Label2, "Label2"},       {edtAddress, "edtAddress"},   {lbProgress, "lbProgress"},
        {mmUpgrade, "mmUpgrade"}, {prgUpgrade, "prgUpgrade"},   {bbtnUpgrade, "bbtnUpgrade"},
        {bbtnStop, "bbtnStop"},   {bbtnCancel, "bbtnCancel"},
    };
    for (const auto& [widget, name] : names)
        widget->setObjectName(QString::fromLatin1(name));
    Label1->setBuddy(edtFilePath);

    auto* grid = new QGridLayout(this);
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(edtFilePath, 0, 1);
    grid->addWidget(sbtnBrowse, 0, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(edtAddress, 1, 1, 1, 2);
    grid->addWidget(lbProgress, 2, 0, 1, 3);
    grid->addWidget(mmUpgrade, 3, 0, 1, 3);
    grid->addWidget(prgUpgrade, 4, 0, 1, 3);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbtnUpgrade);
    buttons->addWidget(bbtnStop);
    buttons->addWidget(bbtnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    resize(560, 360); // the log's lines fit

    connect(edtFilePath, &QLineEdit::textChanged, this, &TFormUpdateFirmware::edtFilePathChange);
    connect(sbtnBrowse, &QToolButton::clicked, this, &TFormUpdateFirmware::sbtnBrowseClick);
    connect(bbtnUpgrade, &QPushButton::clicked, this, &TFormUpdateFirmware::RunUpgrade);
    connect(bbtnStop, &QPushButton::clicked, this, &TFormUpdateFirmware::CancelUpgrade);
    connect(bbtnCancel, &QPushButton::clicked, this, &TFormUpdateFirmware::reject);
    // Cancel is the one control the busy guard lets through; without this, a running upgrade could
    // not be stopped.
    m_busyGuard->AllowInput(*bbtnStop);
    // The window works on while the devices do: a busy pointer, but not over Cancel.
    bbtnStop->setCursor(Qt::ArrowCursor);
}

// Message only stores the latest kind and text, replacing any earlier one; RunFinished shows it
// once, after the run. ModelRead clears the busy state that ReadDeviceModel set, then passes the
// error on.
void TFormUpdateFirmware::FormCreate() {
    ResetForm();
    // The transfer's settings are the run's own (port from the network settings, 15 s per
    // receive, blocks of 512 bytes asked for). Every device is verified after its transfer
    // with the CLI's --verify time-out, and one that is not seen restarting does not stop the
    // run: the log and the final box say so.
    m_upgrade->Verify = true;
    m_upgrade->StopOnUnverified = false;
    connect(m_task.get(), &TBackgroundUpgrade::Log, this,
            [this](const QString& line) { mmUpgrade->appendPlainText(line); });
    connect(m_task.get(), &TBackgroundUpgrade::WorkBegin, this,
            [this](const QString&, qint64 max) { TransferWorkBegin(max); });
    connect(m_task.get(), &TBackgroundUpgrade::Work, this,
            [this](const QString&, qint64 count) { TransferWork(count); });
    connect(m_task.get(), &TBackgroundUpgrade::Message, this,
            [this](TUpgradeMessageKind kind, const QString& text) {
                m_message = std::pair(kind, text);
            });
    connect(m_task.get(), &TBackgroundUpgrade::Finished, this,
            [this](const TUpgradeResult& result) { RunFinished(result.Outcome); });
    connect(m_task.get(), &TBackgroundUpgrade::Failed, this, [this](const QString& error) {
        // Not a host's failure (the request manager could not be opened, for one).
        mmUpgrade->appendPlainText(error);
        m_message = std::pair(TUpgradeMessageKind::Error, error);
        RunFinished(std::nullopt);
    });
    connect(m_task.get(), &TBackgroundUpgrade::ModelRead, this, [this](const QString& error) {
        m_busyGuard->SetBusy(false);
        emit DeviceModelRead(error);
    });
}

// The busy state is set only when the task accepted the request; the ModelRead signal clears it
// again.
bool TFormUpdateFirmware::ReadDeviceModel() {
    if (!m_task->ReadDeviceModel())
        return false;
    m_busyGuard->SetBusy(true);
    return true;
}

bool TFormUpdateFirmware::Busy() const {
    return m_task->Busy();
}

void TFormUpdateFirmware::ResetForm() {
    mmUpgrade->clear();
    ResetControls();
}

// Clearing the path fires textChanged, and with an empty path EnableInput leaves Upgrade off. The
// explicit calls then fix Upgrade off, Stop off and Close on.
void TFormUpdateFirmware::ResetControls() {
    setWindowTitle(m_upgrade->Caption());
    edtFilePath->clear();
    edtAddress->setText(m_upgrade->AddressText());
    prgUpgrade->setValue(prgUpgrade->minimum());
    EnableInput(true);
    bbtnUpgrade->setEnabled(false);
    bbtnStop->setEnabled(false);
    bbtnCancel->setEnabled(true);
}

// Upgrade follows the path: disabled input, or an empty path, leaves it off.
void TFormUpdateFirmware::EnableInput(bool enabled) {
    edtFilePath->setEnabled(enabled);
    sbtnBrowse->setEnabled(enabled);
    bbtnUpgrade->setEnabled(enabled && !edtFilePath->text().isEmpty());
}

void TFormUpdateFirmware::edtFilePathChange(const QString& text) {
    bbtnUpgrade->setEnabled(!text.isEmpty());
}

void TFormUpdateFirmware::sbtnBrowseClick() {
    const QString path = m_services.OpenFileName(this, QString::fromLatin1(kOpenDialogTitle),
                                                 QString::fromLatin1(kOpenDialogFilter),
                                                 QString::fromLatin1(kOpenDialogSuffix));
    if (!path.isEmpty())
        edtFilePath->setText(path);
}

// The divisor keeps the gauge's int range from overflowing. With a maximum of 5,000,000,000 and
// INT_MAX 2,147,483,647, the divisor is 5e9/INT_MAX + 1 = 3 and the gauge maximum is
// 1,666,666,666. A maximum of 0 gives a divisor of 1 and a gauge maximum of 1.
void TFormUpdateFirmware::TransferWorkBegin(qint64 workCountMax) {
    m_gaugeDivisor = workCountMax / INT_MAX + 1;
    prgUpgrade->setValue(0);
    // A maximum of 0 would turn the gauge into a busy indicator.
    prgUpgrade->setMaximum(static_cast<int>(std::max<qint64>(1, workCountMax / m_gaugeDivisor)));
}

// Counts are scaled by the same divisor and clamped to the maximum, because QProgressBar ignores a
// value out of its range.
void TFormUpdateFirmware::TransferWork(qint64 workCount) {
    prgUpgrade->setTextVisible(true);
    prgUpgrade->setValue(
        static_cast<int>(std::min<qint64>(workCount / m_gaugeDivisor, prgUpgrade->maximum())));
}

void TFormUpdateFirmware::ShowMessage(TUpgradeMessageKind kind, const QString& text) {
    switch (kind) {
    case TUpgradeMessageKind::Information:
        m_services.MessageBox(this, text, QStringLiteral("Information"), QMessageBox::Ok,
                              QMessageBox::Information);
        break;
    case TUpgradeMessageKind::Warning:
        m_services.MessageBox(this, text, QStringLiteral("Warning"), QMessageBox::Ok,
                              QMessageBox::Warning);
        break;
    case TUpgradeMessageKind::Error:
        m_services.ErrorBox(this, text, QStringLiteral("Error"));
        break;
    }
}

// The busy cursor covers the whole window, except Cancel, which keeps the arrow cursor set in
// CreateControls.
void TFormUpdateFirmware::SetRunning(bool running) {
    m_busyGuard->SetBusy(running);
    bbtnStop->setEnabled(running);
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// Input and Close are turned off before the task starts. Clearing m_message keeps a message from
// an earlier run from being shown after this one.
void TFormUpdateFirmware::RunUpgrade() {
    if (Busy())
        return;
    EnableInput(false);
    bbtnCancel->setEnabled(false);
    m_message.reset();
    if (!m_task->RunUpgrade(edtFilePath->text()))
        return;
    SetRunning(true);
}

// Stop is disabled at once so that a second press does not repeat the cancel. The run still ends
// through Finished, which calls RunFinished.
void TFormUpdateFirmware::CancelUpgrade() {
    if (!Busy())
        return;
    bbtnStop->setEnabled(false);
    m_task->Cancel();
}

// A missing outcome, which only the Failed signal passes, is handled as Reset. The held message is
// shown after SetRunning(false), so its box is not under the busy state, and UpgradeFinished is
// emitted once the controls are settled.
void TFormUpdateFirmware::RunFinished(std::optional<TUpgradeOutcome> outcome) {
    SetRunning(false);
    m_lastOutcome = outcome;
    bbtnCancel->setEnabled(true);
    if (m_message)
        ShowMessage(m_message->first, m_message->second);
    switch (outcome ? AfterRun(*outcome) : TAfterRun::Reset) {
    case TAfterRun::Usable:
        EnableInput(true);
        break;
    case TAfterRun::Reset:
        ResetControls();
        break;
    case TAfterRun::CloseOnly:
        break;
    }
    emit UpgradeFinished();
}

// While a run is busy, Escape and the Close button do nothing; only an idle dialog is rejected.
void TFormUpdateFirmware::reject() {
    if (Busy())
        return;
    QDialog::reject();
}
