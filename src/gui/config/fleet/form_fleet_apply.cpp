/*
 * Applies one configuration file to a list of target devices in two passes run by m_run. First a
 * read-only preview sorts each device by state; then a write goes only to the devices the preview
 * found different. SetFile loads the profile and offers its pages as tick boxes. Changing the
 * ticked pages or the device-name box, or loading a file, throws away the stored preview, so Apply
 * never writes other pages or name settings than those the last preview used. m_run reports each
 * device through OnDeviceDone, which updates that device's row. It reports the end through
 * OnFinished, which keeps the results as the preview or, after a write, clears them.
 */
#include "gui/config/fleet/form_fleet_apply.h"

#include "core/common/error.h"
#include "core/config/cfg_dialogs.h"
#include "core/config/config_file.h"
#include "core/snmp/mib.h"
#include "gui/app/dialog_services.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("Apply Configuration");

// Columns of the device tree.
enum TColumn { colDevice, colState, colPages, colCount };

// Short result text: 3 changes gives "3 changes" and 1 gives "1 change". For Written, a restart
// error wins over Restarted. Other states use FleetDeviceStateName.
QString StateText(const TFleetDeviceResult& result) {
    switch (result.State) {
    case TFleetDeviceState::Differs:
        return QStringLiteral("%1 change%2")
            .arg(result.Changes.size())
            .arg(result.Changes.size() == 1 ? "" : "s");
    case TFleetDeviceState::Matching:
        return QStringLiteral("already matching");
    case TFleetDeviceState::Written:
        return result.RestartError.isEmpty()
                   ? (result.Restarted ? QStringLiteral("written, restarted")
                                       : QStringLiteral("written"))
                   : QStringLiteral("written, restart failed");
    default:
        return FleetDeviceStateName(result.State);
    }
}

} // namespace

TFormFleetApply::TFormFleetApply(const QList<TFleetTarget>& targets, TDialogServices& services,
                                 TOidManagerFactory managers, TOperationEvents* events,
                                 QWidget* parent)
    : QDialog(parent), m_targets(targets), m_services(services), m_run(std::move(managers)) {
    setObjectName(QStringLiteral("FormFleetApply"));
    setWindowTitle(targets.size() == 1
                       ? QStringLiteral("%1 - %2").arg(kCaption, targets.front().Address)
                       : QStringLiteral("%1 - %2 devices").arg(kCaption).arg(targets.size()));
    m_run.SetOperationEvents(events);

    edtFile = new QLineEdit(this);
    edtFile->setObjectName(QStringLiteral("edtFile"));
    edtFile->setReadOnly(true);
    btnBrowse = new QPushButton(QStringLiteral("&File..."), this);
    lstPages = new QListWidget(this);
    lstPages->setObjectName(QStringLiteral("lstPages"));
    lstPages->setMaximumHeight(120);
    chkDeviceKeys = new QCheckBox(QStringLiteral("Also the device &name (each device keeps its "
                                                 "own unless ticked)"),
                                  this);
    chkReset = new QCheckBox(QStringLiteral("&Restart the devices that were written"), this);
    tvDevices = new QTreeWidget(this);
    tvDevices->setObjectName(QStringLiteral("tvDevices"));
    tvDevices->setColumnCount(colCount);
    tvDevices->setHeaderLabels(
        {QStringLiteral("Device"), QStringLiteral("Result"), QStringLiteral("Pages / why")});
    tvDevices->header()->setSectionResizeMode(colDevice, QHeaderView::ResizeToContents);
    tvDevices->header()->setSectionResizeMode(colState, QHeaderView::ResizeToContents);
    tvDevices->setUniformRowHeights(true);
    // One top-level row per target, in target order. Start reaches a device's row by its position
    // in m_targets, so rows and targets must stay in the same order.
    for (const TFleetTarget& target : targets) {
        auto* item = new QTreeWidgetItem(tvDevices);
        item->setText(colDevice, target.Name.isEmpty()
                                     ? target.Address
                                     : QStringLiteral("%1 (%2)").arg(target.Address, target.Name));
    }
    lblStatus = new QLabel(QStringLiteral("Choose a configuration file."), this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setWordWrap(true);
    btnPreview = new QPushButton(QStringLiteral("&Preview"), this);
    btnApply = new QPushButton(QStringLiteral("&Apply..."), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(new QLabel(QStringLiteral("File:"), this));
    fileRow->addWidget(edtFile, 1);
    fileRow->addWidget(btnBrowse);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblStatus, 1);
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnApply);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fileRow);
    layout->addWidget(new QLabel(QStringLiteral("Pages:"), this));
    layout->addWidget(lstPages);
    layout->addWidget(chkDeviceKeys);
    layout->addWidget(chkReset);
    layout->addWidget(tvDevices, 1);
    layout->addLayout(buttons);
    resize(760, 520);

    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString path = m_services.OpenFileName(this, QStringLiteral("Configuration File"),
                                                     QStringLiteral("Configuration File (*.cfg)"),
                                                     QStringLiteral("cfg"), ConfigFolder());
        if (!path.isEmpty())
            SetFile(path);
    });
    connect(btnPreview, &QPushButton::clicked, this, &TFormFleetApply::Preview);
    connect(btnApply, &QPushButton::clicked, this, &TFormFleetApply::Apply);
    connect(btnClose, &QPushButton::clicked, this, &TFormFleetApply::reject);
    // Any change of a tick throws away the preview; Apply then stays disabled until a new preview
    // finishes.
    connect(lstPages, &QListWidget::itemChanged, this, [this] {
        m_preview.clear(); // a preview of other pages
        UpdateButtons();
    });
    connect(chkDeviceKeys, &QCheckBox::toggled, this, [this] {
        m_preview.clear();
        UpdateButtons();
    });
    // The run's index is passed on only when it falls inside the target list, otherwise as -1.
    // ShowResult finds the row by address in either case.
    m_run.OnDeviceDone = [this](int index, const TFleetDeviceResult& result) {
        ShowResult(static_cast<int>(m_targets.size()) > index ? index : -1, result);
    };
    m_run.OnFinished = [this] { Finished(); };
    UpdateButtons();
}

TFormFleetApply::~TFormFleetApply() = default;

bool TFormFleetApply::SetFile(const QString& path) {
    // The state is reset first, so a failed load leaves no file accepted, no preview and no pages
    // offered.
    m_fileOk = false;
    m_preview.clear();
    lstPages->clear();
    edtFile->setText(path);
    try {
        // A fresh profile, so no section of an earlier file carries over into this one.
        m_profile = TProfileFile();
        m_profile.Load(path);
        // The product type read from the file picks the dialog table. A type of 0, or one with no
        // dialog, rejects the file as invalid.
        const uint8_t type = ProfileProductType(m_profile);
        const TCfgDialogInfo* dialog = type ? CfgDialogFor(type) : nullptr;
        if (!dialog)
            throw EError(QString::fromLatin1(kInvalidConfigFileText));
        // Only pages whose section the file contains are offered, in the dialog's page order. IP
        // is offered only to a single target, and unticked.
        for (const TCfgPageInfo& page : dialog->Pages) {
            if (!m_profile.SectionExists(page.Section))
                continue;
            const bool ip = page.Section == u"IP";
            // One address for many devices would make them one: not offered.
            if (ip && m_targets.size() > 1)
                continue;
            auto* item = new QListWidgetItem(page.Caption, lstPages);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            item->setCheckState(ip ? Qt::Unchecked : Qt::Checked);
        }
        // A file with none of the dialog's sections, or only IP when there are several targets, is
        // refused.
        if (lstPages->count() == 0)
            throw EError(QString::fromLatin1(kNoChosenPageText));
        m_fileOk = true;
        lblStatus->setText(QStringLiteral("A %1 file. Preview to see what each device gets.")
                               .arg(ProductTypeName(type)));
    } catch (const EError& error) {
        lblStatus->setText(
            QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(), error.Message()));
    }
    UpdateButtons();
    // Callers such as a history restore use the result to stop when the file can't be used.
    return m_fileOk;
}

// Ticks exactly the listed captions and unticks the rest; listed captions with no page are
// ignored. Each tick that changes fires itemChanged, which clears the preview.
void TFormFleetApply::ChoosePages(const QStringList& captions) {
    for (int i = 0; i < lstPages->count(); ++i)
        lstPages->item(i)->setCheckState(
            captions.contains(lstPages->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
}

// Built from the current controls each time; pages are named by their captions in list order.
TFleetApplyOptions TFormFleetApply::Options() const {
    TFleetApplyOptions options;
    for (int i = 0; i < lstPages->count(); ++i)
        if (lstPages->item(i)->checkState() == Qt::Checked)
            options.Pages.append(lstPages->item(i)->text());
    options.DeviceKeys = chkDeviceKeys->isChecked();
    options.Reset = chkReset->isChecked();
    options.Jobs = 4;
    return options;
}

void TFormFleetApply::Preview() {
    // A preview needs a loaded file and no run in progress, and reads every target.
    if (!m_fileOk || Busy())
        return;
    QStringList addresses;
    for (const TFleetTarget& target : m_targets)
        addresses.append(target.Address);
    Start(addresses, false);
}

void TFormFleetApply::Apply() {
    // Apply works only from a preview: only devices whose preview state was Differs are written,
    // and nothing happens when none differ.
    if (Busy() || m_preview.isEmpty())
        return;
    QStringList addresses;
    for (const TFleetDeviceResult& result : m_preview)
        if (result.State == TFleetDeviceState::Differs)
            addresses.append(result.Address);
    if (addresses.isEmpty())
        return;
    // For example, two devices with the restart box ticked ask "Write the changed pages to 2
    // devices and restart them?"
    const QString question =
        QStringLiteral("Write the changed pages to %1 device%2%3?")
            .arg(addresses.size())
            .arg(addresses.size() == 1 ? "" : "s")
            .arg(chkReset->isChecked() ? QStringLiteral(" and restart them") : QString());
    if (m_services.MessageBox(this, question, kCaption, QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::Question) != QMessageBox::Yes)
        return;
    Start(addresses, true);
}

void TFormFleetApply::Start(const QStringList& addresses, bool write) {
    // The addresses and the mode are recorded before m_run.Start. If Start returns false, the rows
    // and the preview are left as they were. An EError from Start is shown in a box instead.
    try {
        m_runAddresses = addresses;
        m_writing = write;
        if (!m_run.Start(addresses, m_profile, Options(), write))
            return;
    } catch (const EError& error) {
        m_services.MessageBox(this, error.Message(), kCaption);
        return;
    }
    // A preview run drops the old preview when it starts. A write keeps it until Finished clears
    // it, and meanwhile the run being busy keeps Apply disabled.
    if (!write)
        m_preview.clear();
    for (int i = 0; i < tvDevices->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvDevices->topLevelItem(i);
        // Only rows of devices in this run are reset, so during a write the devices that matched
        // or failed keep their preview text.
        if (!addresses.contains(m_targets[i].Address))
            continue;
        qDeleteAll(item->takeChildren());
        item->setText(colState,
                      write ? QStringLiteral("writing...") : QStringLiteral("reading..."));
        item->setText(colPages, QString());
    }
    // For example, "Writing 2 devices..." or "Reading 5 devices...".
    lblStatus->setText(write ? QStringLiteral("Writing %1 devices...").arg(addresses.size())
                             : QStringLiteral("Reading %1 devices...").arg(addresses.size()));
    UpdateButtons();
}

// The row is found by address, and the last target with that address wins. A result for an address
// not among the targets is dropped.
void TFormFleetApply::ShowResult(int, const TFleetDeviceResult& result) {
    int row = -1;
    for (int i = 0; i < m_targets.size(); ++i)
        if (m_targets[i].Address == result.Address)
            row = i;
    if (row < 0)
        return;
    QTreeWidgetItem* item = tvDevices->topLevelItem(row);
    qDeleteAll(item->takeChildren());
    item->setText(colState, StateText(result));
    // Differs is coloured as normal text because it is a preview outcome; any other state that
    // isn't Ok() is shown in red.
    const bool ok = result.Ok() || result.State == TFleetDeviceState::Differs;
    item->setForeground(colState, ok ? palette().text() : QBrush(Qt::red));
    switch (result.State) {
    case TFleetDeviceState::Written:
        item->setText(colPages, result.WrittenPages.join(QStringLiteral(", ")));
        break;
    case TFleetDeviceState::Differs:
        item->setText(colPages, result.ChangedPages.join(QStringLiteral(", ")));
        break;
    default:
        item->setText(colPages, result.Text);
    }
    // Each change line becomes a child row spanning all columns. Rows are expanded only for
    // Differs, so pending changes show without a click.
    for (const QString& line : result.ChangeLines()) {
        auto* child = new QTreeWidgetItem(item);
        child->setText(colDevice, line);
        child->setFirstColumnSpanned(true);
    }
    item->setExpanded(result.State == TFleetDeviceState::Differs);
}

void TFormFleetApply::Finished() {
    const QList<TFleetDeviceResult>& results = m_run.Results();
    int differs = 0, matching = 0, written = 0, failed = 0;
    for (const TFleetDeviceResult& result : results) {
        differs += result.State == TFleetDeviceState::Differs ? 1 : 0;
        matching += result.State == TFleetDeviceState::Matching ? 1 : 0;
        written += result.State == TFleetDeviceState::Written ? 1 : 0;
        // A result counts as failed when it is neither Ok() nor Differs. For example, a preview
        // with two Differs and one such result reads "2 would change, 0 already matching, 1 cannot
        // take it."
        failed += result.Ok() || result.State == TFleetDeviceState::Differs ? 0 : 1;
    }
    if (m_writing) {
        lblStatus->setText(QStringLiteral("%1 written, %2 matching, %3 failed.")
                               .arg(written)
                               .arg(matching)
                               .arg(failed));
        m_preview.clear(); // preview again before another apply
    } else {
        // Apply later takes the Differs addresses from these kept results.
        m_preview = results;
        lblStatus->setText(QStringLiteral("%1 would change, %2 already matching, %3 cannot take "
                                          "it. Nothing was written.")
                               .arg(differs)
                               .arg(matching)
                               .arg(failed));
    }
    UpdateButtons();
}

void TFormFleetApply::UpdateButtons() {
    const bool busy = Busy();
    bool differs = false;
    for (const TFleetDeviceResult& result : m_preview)
        differs = differs || result.State == TFleetDeviceState::Differs;
    btnBrowse->setEnabled(!busy);
    lstPages->setEnabled(!busy);
    chkDeviceKeys->setEnabled(!busy);
    chkReset->setEnabled(!busy);
    btnPreview->setEnabled(!busy && m_fileOk);
    // Preview needs a loaded file. Apply needs at least one Differs device in the stored preview.
    // Both need no run in progress.
    btnApply->setEnabled(!busy && differs);
    btnClose->setEnabled(!busy);
}

void TFormFleetApply::reject() {
    // Closing, including by Escape, which QDialog routes to reject, is ignored while a run is in
    // progress, so the window stays open until the run finishes.
    if (Busy())
        return;
    QDialog::reject();
}
