/*
 * Keeps a list of bindings, each tying one model field index to a control, an optional label and
 * options. Bind records a binding, fills its control from the model at once and connects the
 * control's change signal to ControlChanged by the binding's index, so the list is only appended
 * to. ControlChanged pushes a control's value into the model and refills that control; Refresh,
 * run on FieldsChanged, refills them all. Fill runs inside the page's loading scope, so changes
 * its own setters raise are dropped by ControlChanged.
 */
#include "gui/config/cfg_page_binder.h"

#include "core/common/ipv4.h"
#include "core/config/cfg_page_model.h"
#include "gui/config/form_cfg_child.h"
#include "gui/controls/ph_ip_address.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <stdexcept>

namespace {

// QLineEdit's own maximum length: no limit.
constexpr int kNoLimit = 32767;

// Text that is not an integer, such as "" or "12a", gives 0; surrounding spaces are ignored.
int NumberOf(const QString& text) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

} // namespace

TCfgPageBinder::TCfgPageBinder(TCfgPageModel& model, TFormCfgChild& page)
    : QObject(&page), m_model(model), m_page(page) {
    connect(&m_model, &TCfgPageModel::FieldsChanged, this, &TCfgPageBinder::Refresh);
}

TCfgPageBinder::~TCfgPageBinder() = default;

int TCfgPageBinder::FieldOf(const QString& key) const {
    const int field = m_model.FieldIndex(key);
    // A wrong key is a programming error, so it stops the binding instead of being ignored.
    if (field < 0)
        throw std::logic_error("the page has no field " + key.toStdString());
    return field;
}

int TCfgPageBinder::Add(const QString& key, TKind kind, QObject* control, QLabel* label,
                        int options) {
    TBinding binding;
    binding.Field = FieldOf(key);
    binding.Kind = kind;
    binding.Control = control;
    binding.Label = label;
    binding.Options = options;
    m_bindings.append(binding);
    // This index is the binding's identity in the lambdas connected by Bind.
    const int index = static_cast<int>(m_bindings.size()) - 1;
    // Filled before any signal is connected, so the first fill cannot reach ControlChanged.
    Fill(m_bindings[index]);
    return index;
}

void TCfgPageBinder::Bind(const QString& key, QLineEdit* edit, QLabel* label, int options) {
    const int b = Add(key, TKind::Edit, edit, label, options);
    // A field the model marks not editable gets a read-only edit: its text can be read and
    // selected but not typed into.
    if (!m_model.Field(m_bindings[b].Field).Editable)
        edit->setReadOnly(true);
    connect(edit, &QLineEdit::textChanged, this, [this, b] { ControlChanged(b); });
}

void TCfgPageBinder::Bind(const QString& key, TphIPAddress* ip, QLabel* label, int options) {
    const int b = Add(key, TKind::Address, ip, label, options);
    connect(ip, &TphIPAddress::OnChange, this, [this, b] { ControlChanged(b); });
}

void TCfgPageBinder::Bind(const QString& key, QComboBox* combo, QLabel* label, int options) {
    const int b = Add(key, TKind::Combo, combo, label, options);
    connect(combo, &QComboBox::currentIndexChanged, this, [this, b] { ControlChanged(b); });
}

void TCfgPageBinder::Bind(const QString& key, QCheckBox* check, int options) {
    const int b = Add(key, TKind::Check, check, nullptr, options);
    connect(check, &QCheckBox::toggled, this, [this, b] { ControlChanged(b); });
}

void TCfgPageBinder::Bind(const QString& key, QButtonGroup* group, int options) {
    const int b = Add(key, TKind::Group, group, nullptr, options);
    // idToggled fires for the button turned off as well as the one turned on; only the checked one
    // is passed on, so one click makes one model change.
    connect(group, &QButtonGroup::idToggled, this, [this, b](int, bool checked) {
        if (checked)
            ControlChanged(b);
    });
}

void TCfgPageBinder::Bind(const QString& key, QSpinBox* spin, QLabel* label, int options) {
    const int b = Add(key, TKind::Spin, spin, label, options);
    connect(spin, &QSpinBox::valueChanged, this, [this, b] { ControlChanged(b); });
}

void TCfgPageBinder::Bind(const QString& key, QAbstractSlider* slider, QLabel* label, int options) {
    const int b = Add(key, TKind::Slider, slider, label, options);
    connect(slider, &QAbstractSlider::valueChanged, this, [this, b] { ControlChanged(b); });
}

QString TCfgPageBinder::AddressText(const TphIPAddress* ip) {
    QStringList parts;
    bool blank = true;
    // Each of the four fields is trimmed and kept, so fields "10", "", "", "1" give "10...1".
    for (int i = 0; i < 4; ++i) {
        parts << ip->FieldEdit(i)->text().trimmed();
        blank = blank && parts.back().isEmpty();
    }
    // An emptied control is the address 0.0.0.0, as the control reads it.
    return blank ? QStringLiteral("0.0.0.0") : parts.join(u'.');
}

void TCfgPageBinder::ControlChanged(int b) {
    if (m_page.Loading())
        return;
    // The binding is copied, so the Fill at the end uses this copy rather than an element of
    // m_bindings.
    const TBinding binding = m_bindings.at(b);
    QObject* control = binding.Control;
    // A control that was destroyed leaves a null QPointer and is skipped.
    if (!control)
        return;
    const int f = binding.Field;
    switch (binding.Kind) {
    case TKind::Edit:
        m_model.SetText(f, static_cast<QLineEdit*>(control)->text());
        break;
    case TKind::Address:
        m_model.SetText(f, AddressText(static_cast<TphIPAddress*>(control)));
        break;
    case TKind::Combo:
        m_model.SetPosition(f, static_cast<QComboBox*>(control)->currentIndex());
        break;
    case TKind::Check:
        m_model.SetChecked(f, static_cast<QCheckBox*>(control)->isChecked());
        break;
    case TKind::Group: {
        const int id = static_cast<QButtonGroup*>(control)->checkedId();
        // For a check field, id 1 means checked and any other id, including -1 when no button is
        // checked, means unchecked.
        if (m_model.Field(f).Kind == TCfgFieldKind::Check)
            m_model.SetChecked(f, id == 1);
        else
            m_model.SetPosition(f, id);
        break;
    }
    case TKind::Spin:
        m_model.SetText(f, QString::number(static_cast<QSpinBox*>(control)->value()));
        break;
    case TKind::Slider:
        m_model.SetText(f, QString::number(static_cast<QAbstractSlider*>(control)->value()));
        break;
    }
    // A change the model refused (a shown-only field, a position out of range) is undone.
    Fill(binding);
}

void TCfgPageBinder::Refresh() {
    for (const TBinding& binding : m_bindings)
        Fill(binding);
}

void TCfgPageBinder::ApplyVisibility(const TBinding& binding, QWidget* widget) {
    const TCfgFieldState& state = m_model.State(binding.Field);
    bool visible = state.Visible;
    bool enabled = state.Enabled;
    // A field the model hides stays shown but disabled while it is present: Visible false, Enabled
    // true, Present true gives a shown, disabled control.
    if (binding.Options & boDisableWhenHidden) {
        enabled = enabled && visible;
        visible = m_model.Field(binding.Field).Present;
    }
    // isHidden() equal to visible means the shown state differs from the wanted one; only then is
    // setVisible called.
    if (widget->isHidden() == visible)
        widget->setVisible(visible);
    if (widget->isEnabled() != enabled)
        widget->setEnabled(enabled);
    // The label follows only the control's visibility, never its enabling.
    if (binding.Label && binding.Label->isHidden() == visible)
        binding.Label->setVisible(visible);
}

void TCfgPageBinder::Fill(const TBinding& binding) {
    QObject* control = binding.Control;
    if (!control)
        return;
    // Every setter below runs with Loading set, so the change signals it raises are ignored by
    // ControlChanged.
    TLoadingScope loading(m_page);
    const int f = binding.Field;
    const TCfgFieldState& state = m_model.State(f);
    switch (binding.Kind) {
    case TKind::Edit: {
        auto* edit = static_cast<QLineEdit*>(control);
        if (edit->text() != state.Text) {
            // Qt cuts a text at the maximum length: lift it while the text is set.
            edit->setMaxLength(kNoLimit);
            edit->setText(state.Text);
        }
        const int limit = m_model.TypingLimit(f);
        // The limit applies only when positive and not shorter than the shown text: with limit 8,
        // a 10-character device value keeps no limit; once the operator shortens it to 8 or fewer,
        // the next fill applies 8.
        edit->setMaxLength(limit > 0 && limit >= edit->text().size() ? limit : kNoLimit);
        ApplyVisibility(binding, edit);
        break;
    }
    case TKind::Address: {
        auto* ip = static_cast<TphIPAddress*>(control);
        // A half-typed address is the control's own text: only a whole address is shown.
        if (AddressText(ip) != state.Text && ParseIpv4(state.Text))
            TextToIPAddress(state.Text, ip);
        ApplyVisibility(binding, ip);
        break;
    }
    case TKind::Combo: {
        auto* combo = static_cast<QComboBox*>(control);
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        // The items are rebuilt only when they differ; clear() leaves the index at -1 until the
        // position below is set again.
        if (items != state.Items) {
            combo->clear();
            combo->addItems(state.Items);
        }
        // An empty list always gives -1, no selection, whatever position the model holds.
        const int position = state.Items.isEmpty() ? -1 : state.Position;
        if (combo->currentIndex() != position)
            combo->setCurrentIndex(position);
        ApplyVisibility(binding, combo);
        break;
    }
    case TKind::Check: {
        auto* check = static_cast<QCheckBox*>(control);
        if (check->isChecked() != state.Checked)
            check->setChecked(state.Checked);
        ApplyVisibility(binding, check);
        break;
    }
    case TKind::Group: {
        auto* group = static_cast<QButtonGroup*>(control);
        // A check field selects button 1 or 0, a choice field the button whose id is the position;
        // an id with no button leaves the group unchanged.
        const int id = m_model.Field(f).Kind == TCfgFieldKind::Check ? (state.Checked ? 1 : 0)
                                                                     : state.Position;
        if (QAbstractButton* button = group->button(id); button && !button->isChecked())
            button->setChecked(true);
        // The group itself is not a widget, so visibility is applied to each of its buttons.
        for (QAbstractButton* button : group->buttons())
            ApplyVisibility(binding, button);
        break;
    }
    case TKind::Spin: {
        auto* spin = static_cast<QSpinBox*>(control);
        const int value = NumberOf(state.Text);
        // A device value outside the box's range is shown as it is.
        if (value < spin->minimum() || value > spin->maximum())
            spin->setRange(std::min(value, spin->minimum()), std::max(value, spin->maximum()));
        // The range has already been widened to include the value, e.g. range 1–100 with value 150
        // became 1–150, so setValue keeps the device value instead of clamping it.
        if (spin->value() != value)
            spin->setValue(value);
        ApplyVisibility(binding, spin);
        break;
    }
    case TKind::Slider: {
        auto* slider = static_cast<QAbstractSlider*>(control);
        const int value = NumberOf(state.Text);
        if (value < slider->minimum() || value > slider->maximum())
            slider->setRange(std::min(value, slider->minimum()),
                             std::max(value, slider->maximum()));
        // As with the spin box, a value of 0 under a range of 1–10 widens it to 0–10 rather than
        // being clamped to 1.
        if (slider->value() != value)
            slider->setValue(value);
        ApplyVisibility(binding, slider);
        break;
    }
    }
}

QWidget* TCfgPageBinder::Control(const QString& key) const {
    // An unknown key gives -1, which matches no binding because Bind throws for such keys, so the
    // result is null.
    const int field = m_model.FieldIndex(key);
    for (const TBinding& binding : m_bindings) {
        if (binding.Field != field || !binding.Control)
            continue;
        // For a group, the checked button is returned, else its first button, else null when the
        // group has no buttons.
        if (auto* group = qobject_cast<QButtonGroup*>(binding.Control.data()))
            return group->checkedButton() ? group->checkedButton() : group->buttons().value(0);
        return qobject_cast<QWidget*>(binding.Control.data());
    }
    return nullptr;
}
