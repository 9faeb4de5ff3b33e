#pragma once
// The check of a page's box when the operator leaves it (the SSID box of the Bridge and WEB
// wireless pages, the MAC boxes of the Bridge mode page): when the focus moves from a watched
// box to another control of the same page and the check refuses the box's content, its text
// is shown in an error box and the focus goes back to the box.
//
// The focus moving to Cancel, OK, the tabs or another window is never held up (OK and the tab
// change make their own checks, and Cancel must always work); the check runs once the focus
// change has finished (a box inside a focus change could loop), never while the page is
// filled, and never again while its own error box is up.

#include <QObject>
#include <QString>
#include <functional>

class QWidget;
class TFormCfgChild;

class TCfgExitCheck : public QObject {
    Q_OBJECT
public:
    // The refusal's text for the box's content; empty when it is accepted.
    using TCheck = std::function<QString(QWidget* box)>;

    TCfgExitCheck(TFormCfgChild& page, TCheck check);

    // Checks `box` whenever the operator leaves it.
    void Watch(QWidget* box);
    // The check after `box` was left: runs only when the focus is now on another control of
    // the page.
    void BoxExit(QWidget* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TFormCfgChild& m_page;
    TCheck m_check;
    bool m_checking = false;
};
