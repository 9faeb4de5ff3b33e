/*
 * Test doubles for the configuration-page framework. TTestModel adds seven fields, and its enum
 * lists them in the same order as the AddField calls, because Show, MutableState and the rule
 * index fields by those values. TTestForm creates one or two widgets per field and binds each to
 * the model by the field's caption through Binder(). Tests push state into the model with Show,
 * ShowEnabled and ShowItems, and each of these emits FieldsChanged so the bound widgets refresh.
 * LoadJob and StoreJob give the dialog tests jobs that send no request to a device. TestHost
 * builds the TDeviceInfo that both classes take.
 */
#pragma once
// A small page model and widget page for the framework tests: one field of each kind, with a
// rule (checking "On" hides "Hidden") and a read-only field, and no variables: tests show
// "device values" with Show().

#include "core/config/cfg_dialog_model.h"
#include "core/config/cfg_page_model.h"
#include "gui/config/cfg_page_binder.h"
#include "gui/config/form_cfg_child.h"
#include "gui/controls/ph_ip_address.h"
#include "support/event_loop.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <functional>

namespace CfgTest {

class TTestModel : public TCfgPageModel {
    Q_OBJECT
public:
    // Keep this order identical to the AddField calls below. Otherwise fOn or fHidden would
    // address another field's state and the rule in UpdateRules would act on the wrong field.
    enum TField : int { fName, fAddr, fMode, fOn, fCount, fRO, fHidden };

    explicit TTestModel(const TDeviceInfo& host, QObject* parent = nullptr)
        : TCfgPageModel(host, QStringLiteral("Test"), parent) {
        TCfgField name = CfgField(QStringLiteral("Name"), TCfgFieldKind::Text);
        // Caps Name at five characters, so tests can check how the bound line edit enforces the
        // limit.
        name.MaxLength = 5;
        AddField(name);
        // Addr, Count and RO get an initial state here; the other fields start from the default
        // state.
        AddField(CfgField(QStringLiteral("Addr"), TCfgFieldKind::Address),
                 CfgState(QStringLiteral("0.0.0.0")));
        TCfgField mode = CfgField(QStringLiteral("Mode"), TCfgFieldKind::Choice);
        mode.Choices = {
            {1, QStringLiteral("A")}, {2, QStringLiteral("B")}, {3, QStringLiteral("C")}};
        AddField(mode);
        AddField(CfgField(QStringLiteral("On"), TCfgFieldKind::Check));
        TCfgField count = CfgField(QStringLiteral("Count"), TCfgFieldKind::Number);
        count.Min = 0;
        count.Max = 100;
        AddField(count, CfgState(QStringLiteral("0")));
        TCfgField ro = CfgField(QStringLiteral("RO"), TCfgFieldKind::Text);
        // A non-editable field lets tests check how the binder shows a field the operator may not
        // change.
        ro.Editable = false;
        AddField(ro, CfgState(QStringLiteral("ro")));
        AddField(CfgField(QStringLiteral("Hidden"), TCfgFieldKind::Text));
    }

    // A value as a load would show it.
    void Show(int field, const QString& text) {
        // Writes the field's state directly and then emits FieldsChanged, so every widget bound to
        // that field shows the new text.
        MutableState(field).Text = text;
        emit FieldsChanged();
    }
    void ShowEnabled(int field, bool enabled) {
        MutableState(field).Enabled = enabled;
        emit FieldsChanged();
    }
    // Replaces only the Mode field's choice list; the combo box and the button group are both
    // bound to it.
    void ShowItems(const TIndexNameAry& items) {
        SetChoices(fMode, items);
        emit FieldsChanged();
    }

    // Hooks for the dialog tests: run by a load's requests, on the dialog's worker thread.
    std::function<void()> OnLoadRequests;
    // The hook is copied into the lambda when LoadJob is called. A hook assigned after the job is
    // built is therefore not run by that job. The request step ignores the manager and the
    // progress callback. The finish step reports an empty set of read values, because the model
    // has no variables.
    TCfgPageJob LoadJob() override {
        TCfgPageJob job;
        job.Requests = [hook = OnLoadRequests](TOidManager&, const TProgressCallback&) {
            if (hook)
                hook();
        };
        job.Finish = [this] { ShowReadValues({}); };
        return job;
    }
    TCfgPageJob StoreJob() override {
        // An unmodified page returns an empty job, so a store has nothing to send for it.
        if (!Modified())
            return {};
        TCfgPageJob job;
        job.Requests = [](TOidManager&, const TProgressCallback&) {};
        // Clearing the modified flag in Finish leaves the page unmodified once the dialog has run
        // the job.
        job.Finish = [this] { SetModified(false); };
        return job;
    }

protected:
    // Re-evaluated by the base class: Hidden is visible only while On is unchecked.
    void UpdateRules() override { MutableState(fHidden).Visible = !Checked(fOn); }
};

class TTestForm : public TFormCfgChild {
    Q_OBJECT
public:
    TTestForm(QWidget* dialog, const TDeviceInfo& host, QWidget* sheet, TTestModel& model)
        : TFormCfgChild(dialog, true, host, sheet, model) {
        // The widgets exist and are bound as soon as the constructor returns.
        InitPage();
    }

    void InitPage() override {
        edtName = new QLineEdit(this);
        lbName = new QLabel(QStringLiteral("Name"), this);
        edtAddr = new TphIPAddress(this);
        cbxMode = new QComboBox(this);
        // The group's button ids 0..2 come from the loop below. They give the Mode field a second
        // view next to cbxMode.
        group = new QButtonGroup(this);
        for (int i = 0; i < 3; ++i) {
            rdo[i] = new QRadioButton(this);
            group->addButton(rdo[i], i);
        }
        chkOn = new QCheckBox(this);
        spnCount = new QSpinBox(this);
        // Both Count widgets use the model's range of 0 to 100. The spin box and the slider show
        // the same field.
        spnCount->setRange(0, 100);
        trkCount = new QSlider(this);
        trkCount->setRange(0, 100);
        edtRO = new QLineEdit(this);
        edtHidden = new QLineEdit(this);
        lbHidden = new QLabel(this);
        edtAddrWhenHidden = new TphIPAddress(this);
        Binder().Bind(QStringLiteral("Name"), edtName, lbName);
        Binder().Bind(QStringLiteral("Addr"), edtAddr);
        Binder().Bind(QStringLiteral("Mode"), cbxMode);
        // Mode is bound twice and Count is bound twice (lines below). Tests can then check that an
        // edit in one view reaches the other through the model.
        Binder().Bind(QStringLiteral("Mode"), group);
        Binder().Bind(QStringLiteral("On"), chkOn);
        Binder().Bind(QStringLiteral("Count"), spnCount);
        Binder().Bind(QStringLiteral("Count"), trkCount);
        Binder().Bind(QStringLiteral("RO"), edtRO);
        Binder().Bind(QStringLiteral("Hidden"), edtHidden, lbHidden);
    }

    QLineEdit* edtName;
    QLabel* lbName;
    TphIPAddress* edtAddr;
    QComboBox* cbxMode;
    QButtonGroup* group;
    QRadioButton* rdo[3];
    QCheckBox* chkOn;
    QSpinBox* spnCount;
    QSlider* trkCount;
    QLineEdit* edtRO;
    QLineEdit* edtHidden;
    QLabel* lbHidden;
    TphIPAddress* edtAddrWhenHidden;
};

// Builds an online host with a fixed name and product type 1. Only the address can be chosen by
// the caller.
inline TDeviceInfo TestHost(const QString& address = QStringLiteral("127.0.0.1")) {
    TDeviceInfo host;
    host.Address = address;
    host.DeviceName = QStringLiteral("test");
    host.ProductType = 1;
    host.Status = hsOnline;
    return host;
}

} // namespace CfgTest
