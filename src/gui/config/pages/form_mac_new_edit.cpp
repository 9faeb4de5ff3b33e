/*
 * Dialog body for one MAC access list entry: a "Not Use" check, an address box and an
 * identification box, placed in a grid under the row editor's Body. SetEntry fills the controls
 * from an entry, and Entry reads them back in the same three-field order. CheckText returns the
 * model's CheckEntry text for the current values.
 */
#include "gui/config/pages/form_mac_new_edit.h"

#include "gui/config/mac_address_edit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>

TFormMacNewEdit::TFormMacNewEdit(TDialogServices& services, QWidget* parent)
    : TCfgRowEditor(services, QStringLiteral("New/Edit Address"), "TFormMacNewEdit", parent) {
    chkMacDisable = new QCheckBox(QStringLiteral("Not Use"), this);
    chkMacDisable->setObjectName(QStringLiteral("chkMacDisable"));
    Label1 = new QLabel(QStringLiteral("MAC Address :"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    medtMac = new QLineEdit(this);
    medtMac->setObjectName(QStringLiteral("medtMac"));
    // The address box's input rules come from InitMacAddressEdit, not from this form.
    InitMacAddressEdit(medtMac);
    Label1->setBuddy(medtMac);
    lbComment = new QLabel(QStringLiteral("Identification: "), this);
    lbComment->setObjectName(QStringLiteral("lbComment"));
    edtComment = new QLineEdit(this);
    edtComment->setObjectName(QStringLiteral("edtComment"));
    edtComment->setMaxLength(TCfgMacPage::kCommentLength);
    lbComment->setBuddy(edtComment);

    auto* grid = new QGridLayout;
    grid->addWidget(chkMacDisable, 0, 1);
    grid->addWidget(Label1, 1, 0);
    grid->addWidget(medtMac, 1, 1);
    grid->addWidget(lbComment, 2, 0);
    grid->addWidget(edtComment, 2, 1);
    Body()->addLayout(grid);
    medtMac->setFocus();
}

void TFormMacNewEdit::SetEntry(const TCfgMacPage::TEntry& entry) {
    chkMacDisable->setChecked(entry.NotUse);
    medtMac->setText(entry.Mac);
    // The limit is for typing: a longer identification from the device is shown whole.
    edtComment->setMaxLength(
        std::max<int>(TCfgMacPage::kCommentLength, static_cast<int>(entry.Comment.size())));
    edtComment->setText(entry.Comment);
}

TCfgMacPage::TEntry TFormMacNewEdit::Entry() const {
    // The values must follow TEntry's field order: NotUse, then Mac, then Comment.
    return {chkMacDisable->isChecked(), medtMac->text(), edtComment->text()};
}

// The entry is rebuilt from the controls on each call, so the check always sees what is currently
// shown.
QString TFormMacNewEdit::CheckText() const {
    return TCfgMacPage::CheckEntry(Entry());
}
