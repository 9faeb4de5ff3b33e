/*
 * Builds the TFTP page: a "Private Transfer" check box above a time-out box with a "Seconds"
 * label, laid out in a grid. Both controls are bound to model fields through the page binder, and
 * the time-out label is passed with its box.
 */
#include "gui/config/pages/form_cfg_tftp.h"

#include "core/config/cfg_tftp_page.h"
#include "gui/config/cfg_page_binder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TFormCfgTftp::TFormCfgTftp(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                           QWidget* sheet, TCfgTftpPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model) {
    setObjectName(QStringLiteral("TFormCfgTftp"));
    setWindowTitle(QStringLiteral("TFTP"));
    InitPage();
}

void TFormCfgTftp::InitPage() {
    chkPrivate = new QCheckBox(QStringLiteral("Private Transfer"), this);
    chkPrivate->setObjectName(QStringLiteral("chkPrivate"));
    lblTFTPTimeOut = new QLabel(QStringLiteral("Timeout : "), this);
    lblTFTPTimeOut->setObjectName(QStringLiteral("lblTFTPTimeOut"));
    medtTftpTimeout = new QLineEdit(this);
    medtTftpTimeout->setObjectName(QStringLiteral("medtTftpTimeout"));
    // Up to three digits; the store keeps the value within 3..255.
    medtTftpTimeout->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,3}")), this));
    // Wide enough for four digits plus 16 pixels for frame and margins.
    medtTftpTimeout->setMaximumWidth(medtTftpTimeout->fontMetrics().horizontalAdvance("0000") + 16);
    lblTFTPTimeOut->setBuddy(medtTftpTimeout);
    lblSeconds = new QLabel(QStringLiteral("Seconds"), this);
    lblSeconds->setObjectName(QStringLiteral("lblSeconds"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(chkPrivate, 0, 0, 1, 3);
    grid->addWidget(lblTFTPTimeOut, 1, 0);
    grid->addWidget(medtTftpTimeout, 1, 1);
    grid->addWidget(lblSeconds, 1, 2);
    // Empty column 3 and row 2 take the spare space, which keeps the controls in the top-left
    // corner.
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(2, 1);

    Binder().Bind(QStringLiteral("Private Transfer"), chkPrivate);
    Binder().Bind(QStringLiteral("Time Out"), medtTftpTimeout, lblTFTPTimeOut);
}
