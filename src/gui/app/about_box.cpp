/*
 * Builds the About dialog in its constructor: a style icon beside a column of five labels, a
 * sunken line beneath them and one OK button that accepts the dialog. The label members are public
 * pointers set here, so callers can read or change their texts after construction.
 */
#include "gui/app/about_box.h"

#include "gui/app/version_info.h"

#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("About Vantorel Manger System"));
    auto* outer = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* picture = new QLabel(this);
    // The current style's standard computer icon, drawn at 48 by 48 pixels.
    picture->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(48, 48));
    picture->setAlignment(Qt::AlignTop);
    top->addWidget(picture);
    auto* texts = new QVBoxLayout;
    // Every label is parented to the dialog, which deletes them with itself.
    lbKmvProduct = new QLabel(QStringLiteral("Vantorel Manger System"), this);
    lbVersion = new QLabel(QStringLiteral("Version: %1").arg(ProgramVersionText()), this);
    lbKmvCopyright =
        new QLabel(QStringLiteral("Copyright (C) Vantorel. All rights reserved."), this);
    lbWindows = new QLabel(OSVersionText(), this);
    lbIE = new QLabel(ToolkitVersionText(), this);
    // The order here sets the labels' order from top to bottom.
    for (QLabel* label : {lbKmvProduct, lbVersion, lbKmvCopyright, lbWindows, lbIE})
        texts->addWidget(label);
    top->addLayout(texts);
    outer->addLayout(top);
    auto* bevel = new QFrame(this);
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    outer->addWidget(bevel);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    // As default button, OK is pressed by Enter.
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    outer->addWidget(buttons);
}
