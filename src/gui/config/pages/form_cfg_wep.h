#pragma once
// The Encryption page ("Encryption"): WEP method, default key and the key bytes, typed box by
// box or generated from a passphrase. Model: TCfgWepPage.
//
// Each key byte box takes two hexadecimal digits or "**" (the device's byte is unknown: keys
// are never read back). Typed letters become upper case, anything else is refused; entering
// a box selects its text, so typing replaces "**". Whether the boxes of a key are all typed
// or all unknown is the model's check on OK.

#include "gui/config/form_cfg_child.h"

#include <QValidator>
#include <array>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TCfgWepPage;

// Two hexadecimal digits (upper case) or "**"; one digit or one "*" on the way there.
class TWepKeyByteValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

class TFormCfgWep : public TFormCfgChild {
    Q_OBJECT
public:
    static constexpr int kKeyBoxes = 20;

    TFormCfgWep(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo, QWidget* sheet,
                TCfgWepPage& model);

    void InitPage() override;

    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* edtPassGen = nullptr;
    QPushButton* bbtnWEPKeyGen = nullptr;
    QLabel* lbMethod = nullptr;
    QComboBox* cbxWepMethod = nullptr;
    QLabel* lbWepDefault = nullptr;
    QComboBox* cbxWepDefault = nullptr;
    QFrame* pnlWepKey = nullptr;
    std::array<QLabel*, 4> lbKey{};
    std::array<QLineEdit*, kKeyBoxes> KeyBoxes{};

    void bbtnWEPKeyGenClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The panel, the row captions and Generate follow the method and the passphrase.
    void UpdateKeyState();

    TCfgWepPage& m_page;
};
