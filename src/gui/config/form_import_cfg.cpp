/*
 * Builds the import dialog: one tab with the file box, a browse button and a checklist of page
 * captions, plus Import and Cancel buttons. The caller fills the checklist with SetPages after
 * construction. Every change to the path or to the checks works out again whether Import is
 * enabled, which needs a non-empty path and at least one checked page. Import stores the path and
 * accepts, so FileName and Chosen are read once exec has returned. Browsing goes through the
 * dialog services and starts in the configuration folder.
 */
#include "gui/config/form_import_cfg.h"

#include "core/config/config_file.h"
#include "gui/app/dialog_services.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFormImportCfg::TFormImportCfg(const TDeviceInfo& hostInfo, TDialogServices& services,
                               QWidget* parent)
    : QDialog(parent), m_services(services) {
    setObjectName(QStringLiteral("TFormImportCfg"));
    setWindowTitle(QStringLiteral("Configuration Import"));

    auto* tabs = new QTabWidget(this);
    auto* sheet = new QWidget;
    tabs->addTab(sheet, QStringLiteral("Import From File"));

    lbINIOption = new QLabel(QStringLiteral("File :"), sheet);
    lbINIOption->setObjectName(QStringLiteral("lbINIOption"));
    edtFilePath = new QLineEdit(sheet);
    edtFilePath->setObjectName(QStringLiteral("edtFilePath"));
    edtFilePath->setMinimumWidth(320);
    lbINIOption->setBuddy(edtFilePath);
    sbtnBrowse = new QToolButton(sheet);
    sbtnBrowse->setObjectName(QStringLiteral("sbtnBrowse"));
    sbtnBrowse->setText(QStringLiteral("..."));
    sbtnBrowse->setToolTip(QStringLiteral("Browse File"));
    lbSelectPage = new QLabel(QStringLiteral("Select :"), sheet);
    lbSelectPage->setObjectName(QStringLiteral("lbSelectPage"));
    chklPages = new QListWidget(sheet);
    chklPages->setObjectName(QStringLiteral("chklPages"));
    lbSelectPage->setBuddy(chklPages);
    spdALL = new QToolButton(sheet);
    spdALL->setObjectName(QStringLiteral("spdALL"));
    spdALL->setText(QStringLiteral("All"));
    spdClear = new QToolButton(sheet);
    spdClear->setObjectName(QStringLiteral("spdClear"));
    spdClear->setText(QStringLiteral("Clear"));

    auto* grid = new QGridLayout(sheet);
    grid->addWidget(lbINIOption, 0, 0);
    grid->addWidget(edtFilePath, 0, 1);
    grid->addWidget(sbtnBrowse, 0, 2);
    grid->addWidget(lbSelectPage, 1, 0, Qt::AlignTop);
    grid->addWidget(chklPages, 1, 1);
    auto* side = new QVBoxLayout;
    side->addWidget(spdALL);
    side->addWidget(spdClear);
    side->addStretch(1);
    grid->addLayout(side, 1, 2);

    bbtnImport = new QPushButton(QStringLiteral("&Import"), this);
    bbtnImport->setObjectName(QStringLiteral("bbtnImport"));
    bbtnImport->setDefault(true);
    // Import starts disabled because there are no pages before SetPages, and so nothing is
    // checked.
    bbtnImport->setEnabled(false);
    BitBtn4 = new QPushButton(QStringLiteral("Cancel"), this);
    BitBtn4->setObjectName(QStringLiteral("BitBtn4"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnImport);
    buttons->addWidget(BitBtn4);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // SetFixedSize pins the dialog to its layout's size hint, so the operator cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edtFilePath, &QLineEdit::textChanged, this, &TFormImportCfg::edtFilePathChange);
    connect(sbtnBrowse, &QToolButton::clicked, this, &TFormImportCfg::sbtnBrowseClick);
    // itemChanged fires for check toggles and for any other change to an item; in either case the
    // Import state is worked out again.
    connect(chklPages, &QListWidget::itemChanged, this, &TFormImportCfg::chklPagesClickCheck);
    connect(spdALL, &QToolButton::clicked, this, &TFormImportCfg::spdALLClick);
    connect(spdClear, &QToolButton::clicked, this, &TFormImportCfg::spdClearClick);
    connect(bbtnImport, &QPushButton::clicked, this, &TFormImportCfg::btnConfigClick);
    connect(BitBtn4, &QPushButton::clicked, this, &QDialog::reject);

    // The default name goes into the box only when that file exists; otherwise the box stays
    // empty. The setText call runs edtFilePathChange, but Import stays disabled here because no
    // pages exist yet.
    const QString offered = DefaultImportFileName(hostInfo);
    if (QFile::exists(offered))
        edtFilePath->setText(offered);
}

void TFormImportCfg::SetPages(const QStringList& captions) {
    {
        // Signals are blocked so that clearing the list and adding checked items does not call
        // chklPagesClickCheck once per item; the single edtFilePathChange call after the block
        // does the update instead.
        const QSignalBlocker blocker(chklPages);
        chklPages->clear();
        for (const QString& caption : captions) {
            auto* item = new QListWidgetItem(caption, chklPages);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
        }
    }
    // An offered file and every page checked: ready to import.
    edtFilePathChange();
}

// Gives one flag per list row in row order, true where the row is checked, and an empty list when
// no pages were set.
QList<bool> TFormImportCfg::Chosen() const {
    QList<bool> chosen;
    for (int i = 0; i < chklPages->count(); ++i)
        chosen << (chklPages->item(i)->checkState() == Qt::Checked);
    return chosen;
}

bool TFormImportCfg::AnyChecked() const {
    // An empty list contains no true, so this is false before SetPages.
    return Chosen().contains(true);
}

void TFormImportCfg::CheckAll(bool checked) {
    // Because signals are blocked, callers must update bbtnImport themselves, as spdALLClick and
    // spdClearClick do.
    const QSignalBlocker blocker(chklPages);
    for (int i = 0; i < chklPages->count(); ++i)
        chklPages->item(i)->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TFormImportCfg::edtFilePathChange() {
    // This runs on every text change, including setText from the constructor and from browsing.
    // The tooltip repeats the whole path so a long path can be read in full.
    bbtnImport->setEnabled(!edtFilePath->text().isEmpty() && AnyChecked());
    edtFilePath->setToolTip(edtFilePath->text());
}

void TFormImportCfg::sbtnBrowseClick() {
    // The services get the dialog as parent, the caption, the filter, the default extension and
    // the start folder. An empty result leaves the box as it was.
    const QString name = m_services.OpenFileName(this, QStringLiteral("Select File to Open"),
                                                 QStringLiteral("Config File (*.cfg)"),
                                                 QStringLiteral("cfg"), ConfigFolder());
    if (!name.isEmpty())
        edtFilePath->setText(name);
}

void TFormImportCfg::chklPagesClickCheck() {
    bbtnImport->setEnabled(AnyChecked() && !edtFilePath->text().isEmpty());
}

void TFormImportCfg::spdALLClick() {
    CheckAll(true);
    bbtnImport->setEnabled(!edtFilePath->text().isEmpty() && AnyChecked());
}

void TFormImportCfg::spdClearClick() {
    CheckAll(false);
    // With every page unchecked AnyChecked would be false, so Import is disabled directly.
    bbtnImport->setEnabled(false);
}

void TFormImportCfg::btnConfigClick() {
    // The text is stored as typed, and nothing checks here that the file exists. accept() then
    // ends exec with QDialog::Accepted.
    m_fileName = edtFilePath->text();
    accept();
}
