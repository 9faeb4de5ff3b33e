#include "gui/firmware/form_update_firmware.h"

#include "core/common/error.h"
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

TAfterRun AfterRun(TUpgradeOutcome outcome) {
    switch (outcome) {
    case TUpgradeOutcome::FileUnreadable:
        return TAfterRun::Usable;
    case TUpgradeOutcome::SnmpFailed:
    case TUpgradeOutcome::TransferFailed:
    case TUpgradeOutcome::VerifyFailed:
    case TUpgradeOutcome::Aborted:
        return TAfterRun::Reset;
    case TUpgradeOutcome::Complete:
    case TUpgradeOutcome::FileRejected:
    case TUpgradeOutcome::ModelReadFailed:
    case TUpgradeOutcome::ModelMismatch:
        break;
    }
    return TAfterRun::CloseOnly;
}

// The busy state for the lifetime of a run, also when it ends by an exception.
class TBusyScope {
public:
    explicit TBusyScope(TBusyInputGuard& guard) : m_guard(guard) { m_guard.SetBusy(true); }
    ~TBusyScope() { m_guard.SetBusy(false); }
    TBusyScope(const TBusyScope&) = delete;
    TBusyScope& operator=(const TBusyScope&) = delete;

private:
    TBusyInputGuard& m_guard;
};

} // namespace

TFormUpdateFirmware::TFormUpdateFirmware(const QString& hostText, const TDeviceInfo& hostInfo,
                                         TDialogServices& services, QWidget* owner)
    : QDialog(owner), m_services(services),
      m_upgrade(std::make_unique<TFirmwareUpgrade>(hostText, hostInfo)),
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
    prgUpgrade->setTextVisible(false); // shown once a transfer runs
    prgUpgrade->setStyleSheet(QStringLiteral("QProgressBar { background-color: red; color: white; }"
                                             "QProgressBar::chunk { background-color: blue; }"));
    bbtnUpgrade = new QPushButton(QStringLiteral("&Upgrade"), this);
    bbtnUpgrade->setDefault(true);
    bbtnUpgrade->setEnabled(false);
    bbtnCancel = new QPushButton(QStringLiteral("&Close"), this);
    bbtnCancel->setAutoDefault(false);

    const std::pair<QWidget*, const char*> names[] = {
        {Label1, "Label1"},         {edtFilePath, "edtFilePath"}, {sbtnBrowse, "sbtnBrowse"},
        {Label2, "Label2"},         {edtAddress, "edtAddress"},   {lbProgress, "lbProgress"},
        {mmUpgrade, "mmUpgrade"},   {prgUpgrade, "prgUpgrade"},   {bbtnUpgrade, "bbtnUpgrade"},
        {bbtnCancel, "bbtnCancel"},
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
    buttons->addWidget(bbtnCancel);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(3, 1);
    resize(460, 340);

    connect(edtFilePath, &QLineEdit::textChanged, this, &TFormUpdateFirmware::edtFilePathChange);
    connect(sbtnBrowse, &QToolButton::clicked, this, &TFormUpdateFirmware::sbtnBrowseClick);
    connect(bbtnUpgrade, &QPushButton::clicked, this, &TFormUpdateFirmware::RunUpgrade);
    connect(bbtnCancel, &QPushButton::clicked, this, &TFormUpdateFirmware::reject);
}

void TFormUpdateFirmware::FormCreate() {
    ResetForm();
    // The transfer's settings are the run's own (port from the network settings, 15 s per
    // receive, blocks of 512 bytes asked for); the window takes its reports.
    m_upgrade->OnLog = [this](const QString& line) { mmUpgrade->appendPlainText(line); };
    m_upgrade->OnWorkBegin = [this](const QString&, qint64 max) { TransferWorkBegin(max); };
    m_upgrade->OnWork = [this](const QString&, qint64 count) { TransferWork(count); };
    m_upgrade->OnMessage = [this](TUpgradeMessageKind kind, const QString& text) {
        m_message = std::pair(kind, text);
    };
}

void TFormUpdateFirmware::ReadDeviceModel() {
    m_upgrade->ReadDeviceModel();
}

bool TFormUpdateFirmware::Busy() const {
    return m_busyGuard->Busy();
}

void TFormUpdateFirmware::ResetForm() {
    mmUpgrade->clear();
    ResetControls();
}

void TFormUpdateFirmware::ResetControls() {
    setWindowTitle(m_upgrade->Caption());
    edtFilePath->clear();
    edtAddress->setText(m_upgrade->AddressText());
    prgUpgrade->setValue(prgUpgrade->minimum());
    EnableInput(true);
    bbtnUpgrade->setEnabled(false);
    bbtnCancel->setEnabled(true);
}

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

void TFormUpdateFirmware::TransferWorkBegin(qint64 workCountMax) {
    m_gaugeDivisor = workCountMax / INT_MAX + 1;
    prgUpgrade->setValue(0);
    // A maximum of 0 would turn the gauge into a busy indicator.
    prgUpgrade->setMaximum(static_cast<int>(std::max<qint64>(1, workCountMax / m_gaugeDivisor)));
}

void TFormUpdateFirmware::TransferWork(qint64 workCount) {
    prgUpgrade->setTextVisible(true);
    prgUpgrade->setValue(
        static_cast<int>(std::min<qint64>(workCount / m_gaugeDivisor, prgUpgrade->maximum())));
    // Repaints during the transfer; the busy guard drops the operator's input meanwhile.
    ProcessProgressEvents();
}

void TFormUpdateFirmware::ShowMessage(TUpgradeMessageKind kind, const QString& text) {
    if (kind == TUpgradeMessageKind::Information)
        m_services.MessageBox(this, text, QStringLiteral("Information"), QMessageBox::Ok,
                              QMessageBox::Information);
    else
        m_services.ErrorBox(this, text, QStringLiteral("Error"));
}

void TFormUpdateFirmware::RunUpgrade() {
    if (Busy())
        return;
    const QString path = edtFilePath->text();
    EnableInput(false);
    bbtnCancel->setEnabled(false);
    m_message.reset();
    TAfterRun after = TAfterRun::Reset;
    try {
        TBusyScope busy(*m_busyGuard);
        const TUpgradeResult result = m_upgrade->RunUpgrade(path);
        m_lastOutcome = result.Outcome;
        after = AfterRun(result.Outcome);
    } catch (const EError& error) {
        // Not a host's failure (the request manager could not be opened, for one).
        mmUpgrade->appendPlainText(error.Message());
        m_message = std::pair(TUpgradeMessageKind::Error, error.Message());
    } catch (const std::exception& error) {
        const QString text = QString::fromLocal8Bit(error.what());
        mmUpgrade->appendPlainText(text);
        m_message = std::pair(TUpgradeMessageKind::Error, text);
    }
    bbtnCancel->setEnabled(true);
    if (m_message)
        ShowMessage(m_message->first, m_message->second);
    switch (after) {
    case TAfterRun::Usable:
        EnableInput(true);
        break;
    case TAfterRun::Reset:
        ResetControls();
        break;
    case TAfterRun::CloseOnly:
        break;
    }
}

void TFormUpdateFirmware::reject() {
    if (Busy())
        return;
    QDialog::reject();
}
