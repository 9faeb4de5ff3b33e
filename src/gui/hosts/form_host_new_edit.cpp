/*
 * A modal dialog that keeps the address as four octets (m_octets), apart from the entry control's
 * fields. Callers set the address, the MAC text and ProductText before showing it. showEvent
 * copies these into the controls. done checks the entered address on OK, then StoreFields copies
 * the controls back, so GetAddressText and MacText return what the dialog last held. A file-scope
 * pointer tracks the latest dialog, so callers can refuse to open a second one.
 */
#include "gui/hosts/form_host_new_edit.h"

#include "core/common/ipv4.h"
#include "gui/app/dialog_services.h"
#include "gui/controls/ph_ip_address.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace {

// Set by each constructor and cleared only by the dialog it points to.
TFormHostNewEdit* g_current = nullptr;

} // namespace

TFormHostNewEdit::TFormHostNewEdit(TDialogServices& services,
                                   std::function<bool(const QString&)> hostExists, QWidget* parent)
    : QDialog(parent), m_services(services), m_hostExists(std::move(hostExists)) {
    g_current = this;
    setWindowTitle(QStringLiteral("New/Edit Address"));
    setObjectName(QStringLiteral("TFormHostNewEdit"));

    auto* label1 = new QLabel(QStringLiteral("IP Address :"), this);
    edtIP = new TphIPAddress(this);
    edtIP->setObjectName(QStringLiteral("edtIP"));
    auto* label3 = new QLabel(QStringLiteral("MAC Address :"), this);
    medtMac = new QLineEdit(this);
    medtMac->setObjectName(QStringLiteral("medtMac"));
    // Six alphanumeric pairs with colons; 17 = 12 characters + 5 separators, with "_" for unfilled
    // places.
    medtMac->setInputMask(QStringLiteral("nn:nn:nn:nn:nn:nn;_"));
    medtMac->setMaxLength(17);
    auto* label2 = new QLabel(QStringLiteral("Device Type :"), this);
    edtType = new QLineEdit(this);
    edtType->setObjectName(QStringLiteral("edtType"));
    // The MAC and type are for display only. They take no focus, so tab moves from the address
    // straight to the buttons, and the grey base marks them as read only.
    for (QLineEdit* readOnly : {medtMac, edtType}) {
        readOnly->setReadOnly(true);
        readOnly->setFocusPolicy(Qt::NoFocus);
        QPalette palette = readOnly->palette();
        palette.setColor(QPalette::Base, QColor(192, 192, 192));
        readOnly->setPalette(palette);
    }
    bbtnOk = new QPushButton(QStringLiteral("OK"), this);
    bbtnOk->setObjectName(QStringLiteral("bbtnOk"));
    // Enter presses OK, which goes through done and the address check.
    bbtnOk->setDefault(true);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnCancel->setObjectName(QStringLiteral("bbtnCancel"));
    connect(bbtnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* grid = new QGridLayout;
    grid->addWidget(label1, 0, 0);
    grid->addWidget(edtIP, 0, 1);
    grid->addWidget(label3, 1, 0);
    grid->addWidget(medtMac, 1, 1);
    grid->addWidget(label2, 2, 0);
    grid->addWidget(edtType, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(bbtnOk);
    buttons->addWidget(bbtnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    setTabOrder(edtIP, bbtnOk);
    setTabOrder(bbtnOk, bbtnCancel);
}

TFormHostNewEdit::~TFormHostNewEdit() {
    // A later dialog may have replaced the pointer; only the dialog it names clears it.
    if (g_current == this)
        g_current = nullptr;
}

TFormHostNewEdit* TFormHostNewEdit::Current() {
    return g_current;
}

void TFormHostNewEdit::SetAddressText(const QString& text) {
    // A row address that is not a dotted address (an imported file may hold one) shows as
    // 0.0.0.0 rather than as some other device's address.
    m_octets = Ipv4Fields(ParseIpv4(text).value_or(0));
}

QString TFormHostNewEdit::GetAddressText() const {
    return FormatIpv4(m_octets);
}

void TFormHostNewEdit::SetMacText(const QString& text) {
    m_macText = text;
}

std::array<uint8_t, 4> TFormHostNewEdit::Fields() const {
    // The control's 32-bit value is split into octets in the same order FormatIpv4 prints them.
    const uint32_t value = edtIP->Value();
    return Ipv4Fields(value);
}

QString TFormHostNewEdit::FieldsText() const {
    return FormatIpv4(Fields());
}

void TFormHostNewEdit::SetFieldsText(const QString& text) {
    // pieces.value(i) is empty past the end. "10.1" fills the first two fields and clears the last
    // two; pieces beyond the fourth are ignored.
    const QStringList pieces = text.split(QLatin1Char('.'));
    for (int i = 0; i < 4; ++i)
        edtIP->FieldEdit(i)->setText(pieces.value(i));
}

void TFormHostNewEdit::showEvent(QShowEvent* event) {
    // Runs on every show, so values set between shows appear each time.
    for (int i = 0; i < 4; ++i)
        edtIP->SetField(i, m_octets[static_cast<size_t>(i)]);
    medtMac->setText(m_macText);
    edtType->setText(ProductText);
    QDialog::showEvent(event);
    // Focus is set after the base show, so the address field has focus once the window appears.
    edtIP->setFocus();
}

bool TFormHostNewEdit::CheckAddress() {
    const QString entered = FieldsText();
    // An unchanged address is not looked up. Editing a row and keeping its own address is thus not
    // refused as a duplicate; without m_hostExists, no duplicate check runs.
    if (entered != GetAddressText() && m_hostExists && m_hostExists(entered)) {
        m_services.MessageBox(this, QStringLiteral("IP Address have used."),
                              QStringLiteral("Invalid Paramater"));
        return false;
    }
    // The text test matches what FormatIpv4 produces for four zero octets.
    if (entered == QLatin1String("0.0.0.0")) {
        m_services.MessageBox(this, QStringLiteral("Invalid IP Address."),
                              QStringLiteral("Invalid Paramater"));
        return false;
    }
    return true;
}

// Also runs on Cancel, so the stored values follow the controls whatever the result; the hosts
// view reads them only after Accepted.
void TFormHostNewEdit::StoreFields() {
    m_octets = Fields();
    m_macText = medtMac->text();
    ProductText = edtType->text();
}

void TFormHostNewEdit::done(int result) {
    // Returning without QDialog::done keeps the dialog open after the refusal box, with the entry
    // unchanged.
    if (result == QDialog::Accepted && !CheckAddress())
        return;
    StoreFields();
    QDialog::done(result);
}
