#include "gui/config/child_form.h"

#include <QKeyEvent>
#include <QVBoxLayout>

TChildForm::TChildForm(QWidget* owner) : QDialog(owner) {}

TChildForm::TChildForm(QWidget* dialog, QWidget* sheet)
    : QDialog(sheet ? sheet : dialog), m_embedded(true), m_hostSheet(sheet) {
    // A dialog's window flags make it a window of its own; embedded it is a child widget.
    setWindowFlags(Qt::Widget);
    if (sheet) {
        auto* layout = qobject_cast<QVBoxLayout*>(sheet->layout());
        if (!layout && !sheet->layout()) {
            layout = new QVBoxLayout(sheet);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        if (layout)
            layout->addWidget(this);
    }
}

void TChildForm::keyPressEvent(QKeyEvent* event) {
    if (m_embedded) {
        // Not QDialog's handling: Escape would hide the page, Enter press its buttons.
        QWidget::keyPressEvent(event);
        return;
    }
    QDialog::keyPressEvent(event);
}
