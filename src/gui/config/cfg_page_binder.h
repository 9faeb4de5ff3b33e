#pragma once
// Binds the controls of a widget page to the fields of its page model, by the field's key.
//
// - Filling: on the model's FieldsChanged() every bound control is set from State(field)
//   (text, item list and position, check state, visibility, enabling) with the page's
//   Loading set; a control is touched only where it differs, so typing is never disturbed.
// - Editing: every change of a bound control goes through one place, which calls the model's
//   setter (SetText / SetPosition / SetChecked); the model applies its rules, sets Modified
//   and emits PageModified(), upon which the page posts WM_CFG_PAGE_MODIFIED to its dialog.
//   Changes while Loading is set are ignored.
// - Line edits take TypingLimit(field) as their maximum length, set after the text is shown:
//   Qt cuts a text at the maximum length, and a longer value read from a device must be shown
//   and written back whole unless the operator edits it.
// - Several controls may show one field (an edit beside a track bar); each follows the other.
//
// Controls and what a field kind maps to:
//   QLineEdit       Text, Address, Number (the text as typed)
//   TphIPAddress    Address (all fields blank: "0.0.0.0"; a half-typed address keeps its
//                   empty parts, so the page's check refuses it before anything is sent)
//   QComboBox       Choice (items from the state, position = index)
//   QCheckBox       Check
//   QButtonGroup    Choice (button id = position) or Check (id 1 = checked, 0 = not)
//   QSpinBox, QAbstractSlider (track bars)   Number

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractSlider;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QWidget;
class TCfgPageModel;
class TFormCfgChild;
class TphIPAddress;

class TCfgPageBinder : public QObject {
    Q_OBJECT
public:
    enum TBindOption : int {
        boNone = 0,
        // A hidden field stays on screen, disabled, so its last value can still be read.
        boDisableWhenHidden = 1,
    };

    // `page` gives the Loading flag; the binder refreshes on the model's FieldsChanged().
    TCfgPageBinder(TCfgPageModel& model, TFormCfgChild& page);
    ~TCfgPageBinder() override;

    // Each Bind throws std::logic_error for a key the model does not have. `label` (when
    // given) is shown and hidden with the control.
    void Bind(const QString& key, QLineEdit* edit, QLabel* label = nullptr, int options = boNone);
    void Bind(const QString& key, TphIPAddress* ip, QLabel* label = nullptr, int options = boNone);
    void Bind(const QString& key, QComboBox* combo, QLabel* label = nullptr, int options = boNone);
    void Bind(const QString& key, QCheckBox* check, int options = boNone);
    void Bind(const QString& key, QButtonGroup* group, int options = boNone);
    void Bind(const QString& key, QSpinBox* spin, QLabel* label = nullptr, int options = boNone);
    void Bind(const QString& key, QAbstractSlider* slider, QLabel* label = nullptr,
              int options = boNone);

    // Sets every bound control from the model (with Loading set).
    void Refresh();
    // The first control bound to `key` (null when none): where the focus goes for a field.
    QWidget* Control(const QString& key) const;
    // The text an address control stands for (see above).
    static QString AddressText(const TphIPAddress* ip);

private:
    enum class TKind { Edit, Address, Combo, Check, Group, Spin, Slider };
    struct TBinding {
        int Field = -1;
        TKind Kind = TKind::Edit;
        QPointer<QObject> Control;
        QPointer<QLabel> Label;
        int Options = boNone;
    };

    int FieldOf(const QString& key) const;
    int Add(const QString& key, TKind kind, QObject* control, QLabel* label, int options);
    // The one place where an operator's change reaches the model.
    void ControlChanged(int binding);
    void Fill(const TBinding& binding);
    void ApplyVisibility(const TBinding& binding, QWidget* widget);

    TCfgPageModel& m_model;
    TFormCfgChild& m_page;
    QList<TBinding> m_bindings;
};
