#pragma once
// The wait window shown (not modally) while the hosts view stops its poll threads.

#include <QDialog>

class QLabel;
class QProgressBar;

class TFormWait : public QDialog {
    Q_OBJECT
public:
    explicit TFormWait(QWidget* parent = nullptr);

    void SetWaitHost(const QString& host);
    QString WaitHost() const;
    // True while the busy animation runs (between show and hide).
    bool Animating() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_lbMessage;
    QLabel* lbCurHost;
    QProgressBar* m_animation;
};

// The one wait window, created at start-up (nullptr before that and after the end).
TFormWait* FormWait();
void SetFormWait(TFormWait* form);
