/*
 * Builds the Encryption page. It has a passphrase row with Generate, combos for the method and the
 * default key, and a panel of twenty one-byte key boxes laid out as four keys of five bytes. Each
 * control is bound to a named field of the page's model through the binder, so loading and storing
 * go through the model, not this form. The model's FieldsChanged signal drives UpdateKeyState,
 * which shows or hides the key panel and row captions and enables Generate. InitPage also calls it
 * once at its end, so the first state matches the model. Every key box is checked by
 * TWepKeyByteValidator and watched by eventFilter for focus.
 */
#include "gui/config/pages/form_cfg_wep.h"

#include "core/config/cfg_wep_page.h"
#include "gui/config/cfg_page_binder.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Only upper-case A..F count here. Lower-case typing still passes because validate upper-cases the
// input before it asks.
bool IsHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
}

} // namespace

// Worked cases: "a" becomes "A" and is Intermediate; "A3" is Acceptable; "A3F" is Invalid for its
// length; "*A" fails the digit loop and is Invalid. So a box never mixes a star with a digit.
QValidator::State TWepKeyByteValidator::validate(QString& input, int& /*position*/) const {
    // The hex filter: letters become upper case.
    input = input.toUpper();
    // An empty box or a single star is Intermediate. This lets the operator clear a box or start
    // typing "**" without the keystroke being refused.
    if (input.isEmpty() || input == QLatin1String("*"))
        return Intermediate;
    if (input == QLatin1String("**"))
        return Acceptable;
    if (input.size() > 2)
        return Invalid;
    for (QChar c : input)
        if (!IsHexDigit(c))
            return Invalid;
    // A single digit is Intermediate. QLineEdit keeps it while editing but does not report it as
    // acceptable input.
    return input.size() == 2 ? Acceptable : Intermediate;
}

TFormCfgWep::TFormCfgWep(QWidget* dialog, bool sharesManager, const TDeviceInfo& hostInfo,
                         QWidget* sheet, TCfgWepPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model), m_page(model) {
    setObjectName(QStringLiteral("TFormCfgWep"));
    // The widgets exist only after this call, so nothing may use them earlier in the constructor.
    InitPage();
}

void TFormCfgWep::InitPage() {
    Label3 = new QLabel(QStringLiteral("To create a new security key, either enter a passphrase "
                                       "and press the generate button, \r\nor enter the key "
                                       "elements into the table below."),
                        this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new QLabel(QStringLiteral("&Passphrase:"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    edtPassGen = new QLineEdit(this);
    edtPassGen->setObjectName(QStringLiteral("edtPassGen"));
    Label1->setBuddy(edtPassGen);
    bbtnWEPKeyGen = new QPushButton(QStringLiteral("Generate"), this);
    bbtnWEPKeyGen->setObjectName(QStringLiteral("bbtnWEPKeyGen"));
    bbtnWEPKeyGen->setAutoDefault(false);
    bbtnWEPKeyGen->setEnabled(false);
    lbMethod = new QLabel(QStringLiteral("Method :"), this);
    lbMethod->setObjectName(QStringLiteral("lbMethod"));
    cbxWepMethod = new QComboBox(this);
    cbxWepMethod->setObjectName(QStringLiteral("cbxWepMethod"));
    lbWepDefault = new QLabel(QStringLiteral("Default Key :"), this);
    lbWepDefault->setObjectName(QStringLiteral("lbWepDefault"));
    cbxWepDefault = new QComboBox(this);
    cbxWepDefault->setObjectName(QStringLiteral("cbxWepDefault"));
    pnlWepKey = new QFrame(this);
    pnlWepKey->setObjectName(QStringLiteral("pnlWepKey"));

    // The key grid: four rows of five bytes; box i is byte i mod 5 of row i div 5.
    auto* keys = new QGridLayout(pnlWepKey);
    for (int row = 0; row < 4; ++row) {
        lbKey[row] = new QLabel(QStringLiteral("Key %1 :").arg(row + 1), pnlWepKey);
        lbKey[row]->setObjectName(QStringLiteral("lbKey%1").arg(row + 1));
        keys->addWidget(lbKey[row], row, 0);
    }
    // Worked example: box 13 goes to grid row 2 (13 div 5) and grid column 4 (13 mod 5, plus 1
    // because column 0 holds the captions). Its object name is "medtKey13" and its Tag property is
    // 13.
    for (int i = 0; i < kKeyBoxes; ++i) {
        auto* box = new QLineEdit(pnlWepKey);
        box->setObjectName(QStringLiteral("medtKey%1").arg(i));
        box->setProperty("Tag", i);
        box->setValidator(new TWepKeyByteValidator(box));
        box->setFixedWidth(box->fontMetrics().horizontalAdvance(QStringLiteral("WW")) + 14);
        box->setAlignment(Qt::AlignCenter);
        // This form is the filter, so its eventFilter sees each key box's FocusIn.
        box->installEventFilter(this);
        keys->addWidget(box, i / 5, i % 5 + 1);
        KeyBoxes[static_cast<size_t>(i)] = box;
    }
    // Column 6, past the caption and the five byte columns, takes the spare width, so the boxes
    // stay packed to the left.
    keys->setColumnStretch(6, 1);

    auto* passRow = new QHBoxLayout;
    passRow->addWidget(Label1);
    passRow->addWidget(edtPassGen, 1);
    passRow->addWidget(bbtnWEPKeyGen);
    auto* choices = new QGridLayout;
    choices->addWidget(lbMethod, 0, 0);
    choices->addWidget(cbxWepMethod, 0, 1);
    choices->addWidget(lbWepDefault, 1, 0);
    choices->addWidget(cbxWepDefault, 1, 1);
    choices->setColumnStretch(2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label3);
    layout->addLayout(passRow);
    layout->addLayout(choices);
    layout->addWidget(pnlWepKey);
    layout->addStretch(1);

    // The field names must match the model's. The key boxes are bound by index as "Key 0" to "Key
    // 19", with no caption label.
    TCfgPageBinder& binder = Binder();
    binder.Bind(QStringLiteral("Passphrase"), edtPassGen, Label1);
    binder.Bind(QStringLiteral("Method"), cbxWepMethod, lbMethod);
    binder.Bind(QStringLiteral("Default"), cbxWepDefault, lbWepDefault);
    for (int i = 0; i < kKeyBoxes; ++i)
        binder.Bind(QStringLiteral("Key %1").arg(i), KeyBoxes[static_cast<size_t>(i)]);

    connect(bbtnWEPKeyGen, &QPushButton::clicked, this, &TFormCfgWep::bbtnWEPKeyGenClick);
    // Every change of a model field re-runs the visibility and Generate checks, for example after
    // a new method or passphrase.
    connect(&Model(), &TCfgPageModel::FieldsChanged, this, &TFormCfgWep::UpdateKeyState);
    UpdateKeyState();
}

void TFormCfgWep::UpdateKeyState() {
    // Worked example: wmDisabled hides the whole panel; wm40Bit shows all four captions; any other
    // method shows only "Key 1". Only the captions of rows 2 to 4 are toggled here; this method
    // does not touch the boxes.
    const int method = m_page.Position(TCfgWepPage::fMethod);
    pnlWepKey->setVisible(method != TCfgWepPage::wmDisabled);
    for (int row = 1; row < 4; ++row)
        lbKey[static_cast<size_t>(row)]->setVisible(method == TCfgWepPage::wm40Bit);
    bbtnWEPKeyGen->setEnabled(m_page.CanGenerate());
}

void TFormCfgWep::bbtnWEPKeyGenClick() {
    // The model does the generating; this form only forwards the click.
    m_page.GenerateKeys();
}

bool TFormCfgWep::eventFilter(QObject* watched, QEvent* event) {
    // The parent test limits this to the key boxes, which are the only line edits created with
    // pnlWepKey as their parent.
    if (event->type() == QEvent::FocusIn)
        if (auto* box = qobject_cast<QLineEdit*>(watched); box && box->parent() == pnlWepKey)
            // After the click has placed the cursor: typing then replaces the whole byte.
            QTimer::singleShot(0, box, &QLineEdit::selectAll);
    // FocusIn is never consumed: every event continues to the base filter.
    return TFormCfgChild::eventFilter(watched, event);
}
