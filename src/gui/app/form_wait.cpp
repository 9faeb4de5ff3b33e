/*
 * A busy window with a bold message and a host label. Showing it starts an indeterminate progress
 * animation, hiding it stops the animation, and Animating reports which of the two states the bar
 * is in.
 */
#include "gui/app/form_wait.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TFormWait::TFormWait(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle(QStringLiteral("Wait ..."));
    auto* layout = new QVBoxLayout(this);
    m_animation = new QProgressBar(this);
    m_animation->setTextVisible(false);
    m_animation->setRange(0, 1); // idle until shown
    layout->addWidget(m_animation);
    m_lbMessage = new QLabel(
        QStringLiteral("Waiting for the Connect Method to complete before we can exit  ... "),
        this);
    QFont bold = m_lbMessage->font();
    bold.setBold(true);
    m_lbMessage->setFont(bold);
    m_lbMessage->setWordWrap(true);
    layout->addWidget(m_lbMessage);
    lbCurHost = new QLabel(QStringLiteral("0.0.0.0"), this);
    lbCurHost->setObjectName(QStringLiteral("lbCurHost"));
    layout->addWidget(lbCurHost);
    setMinimumWidth(320);
}

void TFormWait::SetWaitHost(const QString& host) {
    lbCurHost->setText(host);
}
QString TFormWait::WaitHost() const {
    return lbCurHost->text();
}
bool TFormWait::Animating() const {
    // A range of 0..0 is how QProgressBar shows its busy animation. Only showEvent sets it, and
    // hideEvent puts back 0..1.
    return m_animation->maximum() == 0;
}

void TFormWait::showEvent(QShowEvent* event) {
    // The title is replaced at every show, so the constructor's title is seen only before the
    // first show.
    setWindowTitle(QStringLiteral("Waitting Close Connection ... "));
    m_animation->setRange(0, 0); // indeterminate: the busy animation
    QDialog::showEvent(event);
}

void TFormWait::hideEvent(QHideEvent* event) {
    m_animation->setRange(0, 1);
    QDialog::hideEvent(event);
}
