#pragma once
// The wait window shown (not modally) while the hosts view stops its poll threads. The
// station's dialog services own it (TQtDialogServices).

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
