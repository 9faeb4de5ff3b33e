#include "gui/controls/ph_ip_address.h"

#include "core/common/error.h"
#include "core/common/ipv4.h"
#include "core/snmp/mib.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <optional>
#include <utility>

namespace {

// A field that cannot take another digit: three digits, a value whose next digit would pass
// 255, or a 0 (no leading zeros).
bool FieldFull(const QString& text) {
    if (text.size() >= 3)
        return true;
    if (text.isEmpty())
        return false;
    const int value = text.toInt();
    return value == 0 || value * 10 > 255;
}

// The window, or the MDI child, inside which Tab moves the focus.
QWidget* FocusScope(QWidget* widget) {
    while (widget->parentWidget() && !widget->isWindow() && widget->windowType() != Qt::SubWindow)
        widget = widget->parentWidget();
    return widget;
}

bool TakesTabFocus(QWidget* widget, QWidget* scope) {
    QWidget* target = widget;
    while (target->focusProxy())
        target = target->focusProxy();
    return (target->focusPolicy() & Qt::TabFocus) && widget->isEnabled() && target->isEnabled() &&
           widget->isVisibleTo(scope) && scope->isAncestorOf(widget);
}

} // namespace

TphIPAddress::TphIPAddress(QWidget* parent) : QFrame(parent) {
    m_creatingWindow = true;
    // One Tab stop for the whole address; the fields take the focus by click or from here.
    setFocusPolicy(Qt::StrongFocus);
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
        edit->setFocusPolicy(Qt::ClickFocus);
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

void TphIPAddress::EnterField(int index, TCaret caret) {
    QLineEdit* edit = m_edits[index];
    edit->setFocus(caret == TCaret::SelectAll ? Qt::TabFocusReason : Qt::OtherFocusReason);
    switch (caret) {
    case TCaret::SelectAll:
        edit->selectAll();
        break;
    case TCaret::Start:
        edit->setCursorPosition(0);
        break;
    case TCaret::End:
        edit->setCursorPosition(static_cast<int>(edit->text().size()));
        break;
    }
}

void TphIPAddress::FieldEdited(int index) {
    m_edited[index] = true;
    QLineEdit* edit = m_edits[index];
    // A full field moves on to the next one; a "." typed right after that is not a second
    // move (the operator types "127." and means one field).
    if (index < 3 && edit->hasFocus() && FieldFull(edit->text()) &&
        edit->cursorPosition() == edit->text().size()) {
        EnterField(index + 1, TCaret::SelectAll);
        m_movedOnFull = index + 1;
    }
}

void TphIPAddress::FieldLeft(int index) {
    if (!m_edited[index])
        return;
    m_edited[index] = false;
    const int value = m_edits[index]->text().toInt();
    m_fields[index] = static_cast<uint8_t>(value & 0xFF);
    emit OnFieldChange(index, value);
}

bool TphIPAddress::FieldKey(int index, const QKeyEvent& key) {
    QLineEdit* edit = m_edits[index];
    const bool atStart = edit->cursorPosition() == 0 && !edit->hasSelectedText();
    const bool atEnd = edit->cursorPosition() == edit->text().size() && !edit->hasSelectedText();
    const bool afterFullField = std::exchange(m_movedOnFull, -1) == index;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    switch (key.key()) {
    case Qt::Key_Period:
    case Qt::Key_Space:
        // Next field, unless this one is empty or the last; never typed into the field.
        if (!afterFullField && index < 3 && !edit->text().isEmpty())
            EnterField(index + 1, TCaret::SelectAll);
        return true;
    case Qt::Key_Left:
        if (index > 0 && atStart) {
            EnterField(index - 1, TCaret::End);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (index < 3 && atEnd) {
            EnterField(index + 1, TCaret::Start);
            return true;
        }
        return false;
    case Qt::Key_Backspace:
        if (index > 0 && atStart) {
            EnterField(index - 1, TCaret::End);
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool TphIPAddress::eventFilter(QObject* watched, QEvent* event) {
    for (int i = 0; i < 4; ++i) {
        if (watched != m_edits[i])
            continue;
        switch (event->type()) {
        case QEvent::FocusOut:
            FieldLeft(i);
            break;
        case QEvent::MouseButtonPress:
            m_movedOnFull = -1;
            break;
        case QEvent::KeyPress:
            if (FieldKey(i, *static_cast<QKeyEvent*>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return QFrame::eventFilter(watched, event);
}

void TphIPAddress::focusInEvent(QFocusEvent* event) {
    QFrame::focusInEvent(event);
    // The control itself never keeps the focus: it goes to the first field, whose text is
    // selected so that typing replaces it (also after Shift+Tab from a later control).
    m_movedOnFull = -1;
    EnterField(0, TCaret::SelectAll);
}

bool TphIPAddress::focusNextPrevChild(bool next) {
    // Tab and Shift+Tab in any field leave the control as a whole: the search for the next
    // stop starts at the control, and its own fields are no stops.
    QWidget* scope = FocusScope(this);
    for (QWidget* w = next ? nextInFocusChain() : previousInFocusChain(); w && w != this;
         w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (isAncestorOf(w) || !TakesTabFocus(w, scope))
            continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }
    return true; // the only stop: the focus stays
}

void TphIPAddress::FocusChanged(QWidget* old, QWidget* now) {
    const bool wasInside = old && isAncestorOf(old);
    const bool isInside = now && isAncestorOf(now);
    if (!wasInside && isInside)
        emit OnEnter();
    else if (wasInside && !isInside)
        emit OnExit();
}

void TextToIPAddress(const QString& text, TphIPAddress* ip) {
    const std::optional<uint32_t> address = ParseIpv4(text);
    if (!address) {
        QStringList parts;
        SplitText(parts, text, QStringLiteral("."));
        if (parts.size() < 4)
            throw EListError(QStringLiteral("List index out of bounds (%1)").arg(parts.size()));
        throw EConvertError(QStringLiteral("'%1' is not a valid IP address").arg(text));
    }
    const std::array<uint8_t, 4> fields = Ipv4Fields(*address);
    for (int i = 0; i < 4; ++i)
        ip->SetField(i, fields[static_cast<size_t>(i)]);
}
