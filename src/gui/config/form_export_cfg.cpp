/*
 * Modal dialog that collects a file name for a configuration export. The path can be typed, chosen
 * with a save dialog, cleared, or set to the host's default name, and Export stays disabled while
 * the field is empty. Export keeps the text in m_fileName and accepts; Cancel rejects, leaving
 * m_fileName as it was. The caller reads FileName() only after an accepted run.
 */
#include "gui/config/form_export_cfg.h"

#include "core/config/config_file.h"
#include "gui/app/dialog_services.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

TFormExportCfg::TFormExportCfg(const TDeviceInfo& hostInfo, TDialogServices& services,
                               QWidget* parent)
    : QDialog(parent), m_host(hostInfo), m_services(services) {
    setObjectName(QStringLiteral("TFormExportCfg"));
    setWindowTitle(QStringLiteral("Configuration Export"));

    auto* tabs = new QTabWidget(this);
    auto* sheet = new QWidget;
    tabs->addTab(sheet, QStringLiteral("Export to File"));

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
    spdClear = new QToolButton(sheet);
    spdClear->setObjectName(QStringLiteral("spdClear"));
    spdClear->setText(QStringLiteral("Clear"));
    spdClear->setToolTip(QStringLiteral("Clear File Name"));
    spdDefault = new QToolButton(sheet);
    spdDefault->setObjectName(QStringLiteral("spdDefault"));
    spdDefault->setText(QStringLiteral("Default Filename"));
    spdDefault->setToolTip(QStringLiteral("Use Default Name"));

    auto* grid = new QGridLayout(sheet);
    grid->addWidget(lbINIOption, 0, 0);
    grid->addWidget(edtFilePath, 0, 1);
    grid->addWidget(sbtnBrowse, 0, 2);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(spdClear);
    row->addWidget(spdDefault);
    grid->addLayout(row, 1, 1, 1, 2);
    grid->setRowStretch(2, 1);

    bbtnExport = new QPushButton(QStringLiteral("&Export"), this);
    bbtnExport->setObjectName(QStringLiteral("bbtnExport"));
    bbtnExport->setDefault(true);
    // Disabled at first because the field starts empty; edtFilePathChange enables it once there is
    // text.
    bbtnExport->setEnabled(false);
    bbtnClose = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnClose->setObjectName(QStringLiteral("bbtnClose"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnExport);
    buttons->addWidget(bbtnClose);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    // The window takes the size of its layout and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textChanged also fires for setText and clear, so browsing, Clear and Default Filename all
    // update the Export button and the tool tip.
    connect(edtFilePath, &QLineEdit::textChanged, this, &TFormExportCfg::edtFilePathChange);
    connect(sbtnBrowse, &QToolButton::clicked, this, &TFormExportCfg::sbtnBrowseClick);
    connect(spdClear, &QToolButton::clicked, this, &TFormExportCfg::spdClearClick);
    connect(spdDefault, &QToolButton::clicked, this, &TFormExportCfg::spdDefaultClick);
    connect(bbtnExport, &QPushButton::clicked, this, &TFormExportCfg::btnExportClick);
    connect(bbtnClose, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormExportCfg::edtFilePathChange() {
    bbtnExport->setEnabled(!edtFilePath->text().isEmpty());
    // The whole path as a tool tip.
    edtFilePath->setToolTip(edtFilePath->text());
}

void TFormExportCfg::sbtnBrowseClick() {
    const QString name = m_services.SaveFileName(this, QStringLiteral("Select File to Save"),
                                                 QStringLiteral("Config File (*.cfg)"),
                                                 QStringLiteral("cfg"), ConfigFolder());
    // An empty result means the save dialog was cancelled, and the field keeps its current text.
    if (!name.isEmpty())
        edtFilePath->setText(name);
}

void TFormExportCfg::spdClearClick() {
    edtFilePath->clear();
}

void TFormExportCfg::spdDefaultClick() {
    // The default name is derived from the host record given to the constructor.
    edtFilePath->setText(DefaultExportFileName(m_host));
}

void TFormExportCfg::btnExportClick() {
    // The text is taken as it stands, with no check here; the caller does the write and shows any
    // error.
    m_fileName = edtFilePath->text();
    accept();
}
