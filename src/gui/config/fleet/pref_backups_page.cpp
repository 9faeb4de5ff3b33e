/*
 * Builds the Backups page from a copy of TBackupSettings, shows each setting in a control, and
 * turns the controls back into settings on request. Check validates the two number fields with the
 * same ranges Settings uses, so a caller that checks first gets exactly what was typed. For a
 * number that does not parse or is out of range, Settings falls back to the copied value instead.
 */
#include "gui/config/fleet/pref_backups_page.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

// A whole number within lo..hi, or nothing.
std::optional<int> Number(const QLineEdit* edit, int lo, int hi) {
    // Example: " 12 " trims to 12 and passes 1..1000; "0", "1001", "12a" or an empty field give
    // nothing.
    bool ok = false;
    const int value = edit->text().trimmed().toInt(&ok);
    if (!ok || value < lo || value > hi)
        return std::nullopt;
    return value;
}

} // namespace

TPrefBackupsPage::TPrefBackupsPage(const TBackupSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {
    setObjectName(QStringLiteral("TPrefBackupsPage"));
    edtFolder = new QLineEdit(settings.Folder, this);
    edtFolder->setPlaceholderText(DefaultBackupFolder());
    cbxInterval = new QComboBox(this);
    cbxInterval->addItems(
        {QStringLiteral("Off"), QStringLiteral("Hourly"), QStringLiteral("Daily at")});
    // The index is cast to and from TInterval here, in Settings and in the update lambda, so the
    // three items must stay in the enum's order.
    cbxInterval->setCurrentIndex(static_cast<int>(settings.Interval));
    tedDailyAt = new QTimeEdit(settings.DailyAt, this);
    tedDailyAt->setDisplayFormat(QStringLiteral("HH:mm"));
    rbAllRows = new QRadioButton(QStringLiteral("Every row of the hosts view"), this);
    rbMarkedRows = new QRadioButton(QStringLiteral("The rows marked for backups (hosts view's "
                                                   "pop-up menu)"),
                                    this);
    (settings.MarkedOnly ? rbMarkedRows : rbAllRows)->setChecked(true);
    medtKeep = new QLineEdit(QString::number(settings.Keep), this);
    medtJobs = new QLineEdit(QString::number(settings.Jobs), this);
    // Both number fields are limited to about eight digits' width.
    for (QLineEdit* edit : {medtKeep, medtJobs})
        edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);

    auto* interval = new QHBoxLayout;
    interval->addWidget(cbxInterval);
    interval->addWidget(tedDailyAt);
    interval->addStretch(1);
    auto* rows = new QVBoxLayout;
    rows->addWidget(rbAllRows);
    rows->addWidget(rbMarkedRows);
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("Folder : "), edtFolder);
    form->addRow(QStringLiteral("Back up : "), interval);
    form->addRow(QStringLiteral("Devices : "), rows);
    form->addRow(QStringLiteral("Keep per device : "), medtKeep);
    form->addRow(QStringLiteral("Devices at a time : "), medtJobs);
    form->addRow(new QLabel(QStringLiteral("Files are named ADDRESS_NAME_YYYYMMDD-HHMMSS.cfg "
                                           "(UTC); a backup identical to the device's last is "
                                           "only noted in backups.log."),
                            this));
    // The time only matters for the daily interval, so it is greyed out otherwise; it is called
    // once now for the loaded interval.
    const auto update = [this] {
        tedDailyAt->setEnabled(cbxInterval->currentIndex() ==
                               static_cast<int>(TBackupSettings::TInterval::Daily));
    };
    connect(cbxInterval, &QComboBox::currentIndexChanged, this, update);
    update();
}

QString TPrefBackupsPage::Check() const {
    // These ranges must stay equal to the ones in Settings, or a checked page could still fall
    // back to old values.
    if (!Number(medtKeep, 1, 1000))
        return QStringLiteral("Keep per device: a whole number from 1 to 1000.");
    if (!Number(medtJobs, 1, 16))
        return QStringLiteral("Devices at a time: a whole number from 1 to 16.");
    return {};
}

TBackupSettings TPrefBackupsPage::Settings() const {
    // Starting from the copy keeps the fields the page shows no control for, such as LastRun and
    // Marked.
    TBackupSettings settings = m_settings;
    // An empty folder stays empty; the placeholder only displays the default.
    settings.Folder = edtFolder->text().trimmed();
    settings.Interval = static_cast<TBackupSettings::TInterval>(cbxInterval->currentIndex());
    settings.DailyAt = tedDailyAt->time();
    settings.MarkedOnly = rbMarkedRows->isChecked();
    settings.Keep = Number(medtKeep, 1, 1000).value_or(m_settings.Keep);
    settings.Jobs = Number(medtJobs, 1, 16).value_or(m_settings.Jobs);
    return settings;
}
