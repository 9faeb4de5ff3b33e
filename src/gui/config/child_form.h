#pragma once
// A form that lives either as an ordinary window or inside a tab sheet of a dialog. Embedded,
// it is a plain child widget that fills its sheet: no frame, no window of its own, and Enter
// and Escape reach the dialog around it instead of closing the page.

#include <QDialog>

class TChildForm : public QDialog {
    Q_OBJECT
public:
    // Stand-alone: an ordinary window.
    explicit TChildForm(QWidget* owner = nullptr);
    // Embedded in `sheet`, a tab sheet of `dialog` (which owns the form through the sheet).
    TChildForm(QWidget* dialog, QWidget* sheet);

    bool Embedded() const { return m_embedded; }
    QWidget* HostSheet() const { return m_hostSheet; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_embedded = false;
    QWidget* m_hostSheet = nullptr;
};
