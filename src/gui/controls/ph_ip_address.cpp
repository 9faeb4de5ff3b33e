#include "gui/controls/ph_ip_address.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

TphIPAddress::TphIPAddress(QWidget* parent) : QFrame(parent) {
    m_creatingWindow = true;
    setFocusPolicy(Qt::StrongFocus); // TabStop
    // One sunken box around the four fields, like a single edit.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            layout->addWidget(new QLabel(QStringLiteral("."), this));
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QStringLiteral("Field%1").arg(i + 1));
        // 0..255 without leading zeros; a digit that would leave the range is refused.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("(25[0-5]|2[0-4][0-9]|1[0-9][0-9]|[1-9]?[0-9])?")),
            edit));
        edit->setMaxLength(3);
        edit->setAlignment(Qt::AlignCenter);
        edit->setFrame(false);
        // An own font: the control keeps the system's font whatever font its form has.
        edit->setFont(QApplication::font());
        edit->installEventFilter(this);
        connect(edit, &QLineEdit::textChanged, this, [this] {
            if (!m_creatingWindow && !m_settingAddress)
                emit OnChange();
        });
        connect(edit, &QLineEdit::textEdited, this, [this, i] { FieldEdited(i); });
        layout->addWidget(edit, 1);
        m_edits[i] = edit;
    }
    setFocusProxy(m_edits[0]);
    resize(151, 25);
    connect(qApp, &QApplication::focusChanged, this, &TphIPAddress::FocusChanged);
    ShowAddress(); // the cached bytes, without an OnChange
    m_creatingWindow = false;
}

void TphIPAddress::SetField(int index, uint8_t value) {
    if (m_fields.at(index) == value)
        return;
    m_fields[index] = value;
    ShowAddress();
}

void TphIPAddress::ShowAddress() {
    bool changed = false;
    m_settingAddress = true;
    for (int i = 0; i < 4; ++i) {
        const QString text = QString::number(m_fields[i]);
        if (m_edits[i]->text() != text) {
            m_edits[i]->setText(text);
            changed = true;
        }
        m_edited[i] = false;
    }
    m_settingAddress = false;
    // One change for the whole address, as the control reports it.
    if (changed && !m_creatingWindow)
        emit OnChange();
}

uint32_t TphIPAddress::Value() const {
    uint32_t value = 0;
    for (QLineEdit* edit : m_edits)
        value = (value << 8) | (static_cast<uint32_t>(edit->text().toUInt()) & 0xFF);
    return value;
}

bool TphIPAddress::Blank() const {
    for (QLineEdit* edit : m_edits)
        if (!edit->text().isEmpty())
            return false;
    return true;
}

void TphIPAddress::FieldEdited(int index) {
    m_edited[index] = true;
    // Three digits move on to the next field.
    if (m_edits[index]->text().size() == 3 && index < 3 && m_edits[index]->hasFocus())
        m_edits[index + 1]->setFocus(Qt::TabFocusReason);
}

void TphIPAddress::FieldLeft(int index) {
    if (!m_edited[index])
        return;
    m_edited[index] = false;
    const int value = m_edits[index]->text().toInt();
    m_fields[index] = static_cast<uint8_t>(value & 0xFF);
    emit OnFieldChange(index, value);
}

bool TphIPAddress::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < 4; ++i) {
        if (watched != m_edits[i])
            continue;
        if (event->type() == QEvent::FocusOut) {
            FieldLeft(i);
        } else if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if ((key->key() == Qt::Key_Period || key->key() == Qt::Key_Space) && i < 3) {
                if (!m_edits[i]->text().isEmpty())
                    m_edits[i + 1]->setFocus(Qt::TabFocusReason);
                return true;
            }
            if (key->key() == Qt::Key_Backspace && i > 0 && m_edits[i]->cursorPosition() == 0) {
                m_edits[i - 1]->setFocus(Qt::BacktabFocusReason);
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TphIPAddress::FocusChanged(QWidget* old, QWidget* now) {
    const bool wasInside = old && isAncestorOf(old);
    const bool isInside = now && isAncestorOf(now);
    if (!wasInside && isInside)
        emit OnEnter();
    else if (wasInside && !isInside)
        emit OnExit();
}
