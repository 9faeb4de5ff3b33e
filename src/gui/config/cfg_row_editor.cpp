/*
 * Gives each row editor a fixed-size frame: the caption, the form class as object name, an empty
 * body layout that subclasses fill through Body(), and OK and Cancel wired to accept and reject.
 * accept() asks the subclass's CheckText first and closes only when that text is empty, so a
 * refused value keeps the dialog open behind a warning shown through the shared services.
 */
#include "gui/config/cfg_row_editor.h"

#include "core/config/cfg_page_model.h"
#include "gui/app/dialog_services.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TCfgRowEditor::TCfgRowEditor(TDialogServices& services, const QString& caption,
                             const char* formClass, QWidget* parent)
    : QDialog(parent), m_services(services) {
    setObjectName(QString::fromLatin1(formClass));
    setWindowTitle(caption);
    bbtnOk = new QPushButton(QStringLiteral("OK"), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    // OK is the default button, so Enter in any control tries to accept. Cancel is kept from
    // becoming the auto-default when it takes focus.
    bbtnOk->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    bbtnCancel->setAutoDefault(false);
    connect(bbtnOk, &QPushButton::clicked, this, &TCfgRowEditor::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &TCfgRowEditor::reject);

    m_body = new QVBoxLayout;
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(bbtnOk);
    buttons->addWidget(bbtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_body);
    layout->addLayout(buttons);
    // A fixed dialog border.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TCfgRowEditor::accept() {
    const QString refusal = CheckText();
    // A refusal shows the box and returns without QDialog::accept, so the editor stays open with
    // the values as typed.
    if (!refusal.isEmpty()) {
        m_services.MessageBox(this, refusal, QString::fromLatin1(kInvalidParameterTitle),
                              QMessageBox::Ok, QMessageBox::Warning);
        return;
    }
    QDialog::accept();
}
