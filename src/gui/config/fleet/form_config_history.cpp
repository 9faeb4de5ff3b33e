/*
 * Shows one device's backups, read from a TBackupHistory folder. m_backups keeps them oldest first
 * while the tree shows them newest first, and each tree item stores its index into m_backups under
 * Qt::UserRole. The selection drives the comparison pane: two selected backups are compared with
 * each other, and a single one with the backup just before it. Restore builds a TFormFleetApply
 * for one target, loads the chosen backup into it and runs it modally through the dialog services.
 * OnApplyWindow receives that window just before it runs.
 */
#include "gui/config/fleet/form_config_history.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"
#include "core/config/config_diff.h"
#include "core/config/profile_file.h"
#include "gui/app/dialog_services.h"
#include "gui/config/fleet/form_fleet_apply.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Column indexes of the backup tree; colBackupCount is the number of columns.
enum TBackupColumn { colTime, colFile, colChanges, colBackupCount };

// Nothing is caught here: the callers put the loads and the diff together in one try block for
// EError.
TProfileFile LoadBackup(const QString& path) {
    TProfileFile file;
    file.Load(path);
    return file;
}

// A missing value shows as "(none)". For a secret key both sides are masked, so its values never
// reach the table.
QString Shown(const TConfigDifference& difference, const std::optional<QString>& value) {
    if (!value)
        return QStringLiteral("(none)");
    return difference.Secret ? QStringLiteral("(secret)") : *value;
}

} // namespace

TFormConfigHistory::TFormConfigHistory(const QString& address, const QString& name,
                                       const QString& folder, TDialogServices& services,
                                       TOidManagerFactory managers, TOperationEvents* events,
                                       QWidget* parent)
    : QDialog(parent), m_address(address), m_name(name), m_history(folder), m_services(services),
      m_managers(std::move(managers)), m_events(events) {
    setObjectName(QStringLiteral("FormConfigHistory"));
    // The name is added in parentheses only when it isn't empty, so an unnamed device shows the
    // address alone.
    setWindowTitle(
        QStringLiteral("Configuration History - %1%2")
            .arg(address, name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name)));
    tvBackups = new QTreeWidget(this);
    tvBackups->setObjectName(QStringLiteral("tvBackups"));
    tvBackups->setColumnCount(colBackupCount);
    tvBackups->setHeaderLabels({QStringLiteral("Taken"),
                                QStringLiteral("Changed since the one "
                                               "before"),
                                QStringLiteral("File")});
    tvBackups->setRootIsDecorated(false);
    tvBackups->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tvBackups->header()->setSectionResizeMode(colTime, QHeaderView::ResizeToContents);
    tvBackups->header()->setSectionResizeMode(colFile, QHeaderView::ResizeToContents);
    tblDiff = new QTableWidget(0, 3, this);
    tblDiff->setObjectName(QStringLiteral("tblDiff"));
    tblDiff->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblDiff->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tblDiff->verticalHeader()->hide();
    tblDiff->setHorizontalHeaderLabels(
        {QStringLiteral("Section/key"), QStringLiteral("Older"), QStringLiteral("Newer")});
    lblDiff = new QLabel(QStringLiteral("Select two backups to compare them."), this);
    btnRestore = new QPushButton(QStringLiteral("&Restore..."), this);
    btnRestoreOther = new QPushButton(QStringLiteral("Restore &onto another device..."), this);
    btnClose = new QPushButton(QStringLiteral("&Close"), this);

    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->addWidget(tvBackups);
    auto* lower = new QWidget(splitter);
    auto* lowerLayout = new QVBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->addWidget(lblDiff);
    lowerLayout->addWidget(tblDiff);
    splitter->addWidget(lower);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnRestore);
    buttons->addWidget(btnRestoreOther);
    buttons->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(splitter, 1);
    layout->addLayout(buttons);
    resize(780, 560);

    connect(tvBackups, &QTreeWidget::itemSelectionChanged, this,
            &TFormConfigHistory::SelectionChanged);
    connect(btnRestore, &QPushButton::clicked, this, [this] {
        const QList<int> selected = SelectedBackups();
        if (selected.size() == 1)
            Restore(selected.front());
    });
    // Restore onto another device needs exactly one selected backup and an address typed by the
    // user. A cancelled input box stops the restore.
    connect(btnRestoreOther, &QPushButton::clicked, this, [this] {
        const QList<int> selected = SelectedBackups();
        if (selected.size() != 1)
            return;
        bool ok = false;
        const QString typed = m_services.InputBox(
            this, QStringLiteral("Restore"),
            QStringLiteral("The address of the device to take this backup (a device of the "
                           "same type)"),
            QString(), &ok);
        if (!ok)
            return;
        // The trimmed text is normalized. An empty result means it isn't an address, so a warning
        // is shown and nothing is restored. Otherwise the normalized form is passed on.
        const QString address = NormalizedIpv4(typed.trimmed());
        if (address.isEmpty()) {
            m_services.MessageBox(this, QStringLiteral("\"%1\" is not an address.").arg(typed),
                                  QStringLiteral("Invalid Paramater"));
            return;
        }
        Restore(selected.front(), address);
    });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);
    // Reload fills the tree and sets the buttons and the comparison pane through SelectionChanged.
    Reload();
}

void TFormConfigHistory::Reload() {
    // The folder is read again each time and every item is rebuilt, so the stored indexes always
    // match the new list.
    m_backups = m_history.Backups(m_address);
    tvBackups->clear();
    // Newest first; the changes of each against the one before it.
    for (int i = static_cast<int>(m_backups.size()) - 1; i >= 0; --i) {
        auto* item = new QTreeWidgetItem(tvBackups);
        // The item stores the index into m_backups, not the row. With 5 backups the top row holds
        // 4 and the bottom row holds 0.
        item->setData(colTime, Qt::UserRole, i);
        item->setText(colTime, m_backups[i].Name.Time.toLocalTime().toString(
                                   QStringLiteral("yyyy-MM-dd HH:mm:ss")));
        item->setText(colFile, QFileInfo(m_backups[i].Path).fileName());
        QString changes = QStringLiteral("(first)");
        // Each backup except the oldest is compared with index i-1. A failure affects only that
        // row's text, not the whole list.
        if (i > 0) {
            try {
                QStringList keys;
                for (const TConfigDifference& difference : DiffConfigFiles(
                         LoadBackup(m_backups[i - 1].Path), LoadBackup(m_backups[i].Path)))
                    keys.append(difference.Section + u'/' + difference.Key);
                changes =
                    keys.isEmpty() ? QStringLiteral("(none)") : keys.join(QStringLiteral(", "));
            } catch (const EError& error) {
                // The error message takes the place of the key list in this row.
                changes = error.Message();
            }
        }
        item->setText(colChanges, changes);
        // The tool tip carries the full key list, which the column may cut short.
        item->setToolTip(colChanges, changes);
    }
    SelectionChanged();
}

QList<int> TFormConfigHistory::SelectedBackups() const {
    QList<int> selected;
    for (QTreeWidgetItem* item : tvBackups->selectedItems())
        selected.append(item->data(colTime, Qt::UserRole).toInt());
    // Sorting makes selected[0] the older backup whatever the click order, and ShowDiff relies on
    // that order.
    std::sort(selected.begin(), selected.end());
    return selected;
}

void TFormConfigHistory::SelectionChanged() {
    const QList<int> selected = SelectedBackups();
    btnRestore->setEnabled(selected.size() == 1);
    btnRestoreOther->setEnabled(selected.size() == 1);
    // Two selected: compare them. One with index above 0: compare with its predecessor, so index 3
    // shows 2 against 3. The oldest alone, none, or three or more: clear the table.
    if (selected.size() == 2)
        ShowDiff(selected[0], selected[1]);
    else if (selected.size() == 1 && selected[0] > 0)
        ShowDiff(selected[0] - 1, selected[0]);
    else {
        tblDiff->setRowCount(0);
        lblDiff->setText(QStringLiteral("Select two backups to compare them."));
    }
}

void TFormConfigHistory::ShowDiff(int older, int newer) {
    tblDiff->setRowCount(0);
    const auto stamp = [this](int index) {
        return m_backups[index].Name.Time.toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    // The value columns are titled with each backup's local time to the minute.
    tblDiff->setHorizontalHeaderLabels({QStringLiteral("Section/key"), stamp(older), stamp(newer)});
    QList<TConfigDifference> differences;
    // If either load or the diff fails, the table stays empty (it was cleared above) and the
    // message goes to the label.
    try {
        differences =
            DiffConfigFiles(LoadBackup(m_backups[older].Path), LoadBackup(m_backups[newer].Path));
    } catch (const EError& error) {
        lblDiff->setText(error.Message());
        return;
    }
    // For example, 0 differences shows "The two backups are the same.", 1 shows the singular text,
    // and 4 shows "4 keys differ (secrets are not shown)."
    lblDiff->setText(
        differences.isEmpty() ? QStringLiteral("The two backups are the same.")
        : differences.size() == 1
            ? QStringLiteral("1 key differs (secrets are not shown).")
            : QStringLiteral("%1 keys differ (secrets are not shown).").arg(differences.size()));
    tblDiff->setRowCount(static_cast<int>(differences.size()));
    for (int row = 0; row < differences.size(); ++row) {
        const TConfigDifference& difference = differences[row];
        tblDiff->setItem(row, 0, new QTableWidgetItem(difference.Section + u'/' + difference.Key));
        tblDiff->setItem(row, 1, new QTableWidgetItem(Shown(difference, difference.A)));
        tblDiff->setItem(row, 2, new QTableWidgetItem(Shown(difference, difference.B)));
    }
}

void TFormConfigHistory::Restore(int index, const QString& address) {
    // An index outside the list does nothing.
    if (index < 0 || index >= m_backups.size())
        return;
    // A restore counts as the device's own when no address is given or the address equals
    // m_address. Then the device's name goes with the target; another device gets an empty name.
    const bool own = address.isEmpty() || address == m_address;
    TFormFleetApply window({{own ? m_address : address, own ? m_name : QString()}}, m_services,
                           m_managers, m_events, this);
    // If the apply window can't take the backup file, the restore stops before the window is
    // shown.
    if (!window.SetFile(m_backups[index].Path))
        return;
    // The hook runs after the file is loaded and before the modal run.
    if (OnApplyWindow)
        OnApplyWindow(window);
    m_services.ExecDialog(window);
}
