#pragma once
// The About box: product, version, notice, platform and toolkit versions.

#include <QDialog>

class QLabel;

class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* lbKmvProduct;
    QLabel* lbVersion;
    QLabel* lbKmvCopyright;
    QLabel* lbWindows;
    QLabel* lbIE;
};
