/*
 * Builds the bridge's advanced settings page: two threshold sliders, each with its range ends
 * under it and a read-only box beside it, and a "Bridges Never Expired" check box, all bound to
 * model fields through the page binder. The constructor calls InitPage, which creates the widgets,
 * lays them out and binds them, in that order. Each slider and its box are bound under the same
 * field key, so both controls are tied to one model field.
 */
#include "gui/config/pages/form_cfg_bridge_advanced.h"

#include "core/config/cfg_bridge_page.h"
#include "gui/config/cfg_page_binder.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QSlider>
#include <QVBoxLayout>

TFormCfgBridgeAdvanced::TFormCfgBridgeAdvanced(QWidget* dialog, bool sharesManager,
                                               const TDeviceInfo& hostInfo, QWidget* sheet,
                                               TCfgBridgeAdvancedPage& model)
    : TFormCfgChild(dialog, sharesManager, hostInfo, sheet, model) {
    setObjectName(QStringLiteral("TFormCfgBridgeAdvanced"));
    setWindowTitle(QStringLiteral("Advanced"));
    // Called from the constructor, so every public widget pointer is set once the page is
    // constructed.
    InitPage();
}

void TFormCfgBridgeAdvanced::InitPage() {
    // Sets only the Qt object name, which lets each widget be found with findChild.
    auto named = [](QWidget* widget, const char* name) {
        widget->setObjectName(QString::fromLatin1(name));
    };
    GroupBox2 = new QGroupBox(QStringLiteral(" General "), this);
    named(GroupBox2, "GroupBox2");
    auto* general = new QGridLayout(GroupBox2);
    // A track bar with its range ends under it and the box that shows its position.
    struct TTrack {
        QLabel* Caption;
        QSlider* Track;
        QLabel* Low;
        QLabel* High;
        QLineEdit* Box;
    };
    // Builds one track whose top edge is at grid row `row` and which uses three rows. The caption
    // spans columns 0 to 2. The slider fills columns 0 and 1, with the box in column 2. The min
    // and max labels sit under the slider. For RTS that means range 0..2347 with a tick every 200
    // and a start value of 2347.
    auto threshold = [&](int row, const QString& text, int min, int max, int tick) {
        TTrack t{new QLabel(text, GroupBox2), new QSlider(Qt::Horizontal, GroupBox2),
                 new QLabel(QString::number(min), GroupBox2),
                 new QLabel(QString::number(max), GroupBox2),
                 new QLineEdit(QString::number(max), GroupBox2)};
        t.Track->setRange(min, max);
        t.Track->setTickInterval(tick);
        t.Track->setTickPosition(QSlider::TicksBelow);
        // The slider and the box both start at max, so they agree until the binder fills them from
        // the model.
        t.Track->setValue(max);
        t.High->setAlignment(Qt::AlignRight);
        // The box only mirrors a value: it can't be typed into and is skipped by Tab focus.
        t.Box->setReadOnly(true);
        t.Box->setFocusPolicy(Qt::NoFocus);
        QPalette silver = t.Box->palette();
        silver.setColor(QPalette::Base, QColor(0xC0, 0xC0, 0xC0));
        t.Box->setPalette(silver);
        // Wide enough for five digits plus 16 pixels for frame and margins; the largest value,
        // 2347, needs four.
        t.Box->setMaximumWidth(t.Box->fontMetrics().horizontalAdvance(QStringLiteral("00000")) +
                               16);
        t.Caption->setBuddy(t.Track);
        general->addWidget(t.Caption, row, 0, 1, 3);
        general->addWidget(t.Track, row + 1, 0, 1, 2);
        general->addWidget(t.Box, row + 1, 2);
        general->addWidget(t.Low, row + 2, 0);
        general->addWidget(t.High, row + 2, 1);
        return t;
    };
    // RTS takes grid rows 0..2, so the fragment track below starts at row 3 and takes rows 3..5.
    const TTrack rts = threshold(0, QStringLiteral("RTS Threshold"), 0, 2347, 200);
    lbRTSThreshold = rts.Caption;
    trkRTS = rts.Track;
    Label1 = rts.Low;
    Label2 = rts.High;
    edtRTS = rts.Box;
    // Fragment range is 256..2346, with a tick every 150 and a start value of 2346.
    const TTrack fragment = threshold(3, QStringLiteral("Fragment Threshold"), 256, 2346, 150);
    lbFragment = fragment.Caption;
    trkFragment = fragment.Track;
    Label3 = fragment.Low;
    Label4 = fragment.High;
    edtFragment = fragment.Box;
    // The lambda creates unnamed widgets, so the names are given here once they are stored in the
    // fields.
    for (auto [widget, name] : {std::pair<QWidget*, const char*>{lbRTSThreshold, "lbRTSThreshold"},
                                {trkRTS, "trkRTS"},
                                {Label1, "Label1"},
                                {Label2, "Label2"},
                                {edtRTS, "edtRTS"},
                                {lbFragment, "lbFragment"},
                                {trkFragment, "trkFragment"},
                                {Label3, "Label3"},
                                {Label4, "Label4"},
                                {edtFragment, "edtFragment"}})
        named(widget, name);
    // Column 1 holds the right half of each slider and the right-aligned max label, so extra width
    // stretches the slider and pushes the max label to the right edge.
    general->setColumnStretch(1, 1);

    GroupBox1 = new QGroupBox(QStringLiteral(" Point-to-MultiPoint Option "), this);
    named(GroupBox1, "GroupBox1");
    chkNeverExpired = new QCheckBox(QStringLiteral("Bridges Never Expired"), GroupBox1);
    named(chkNeverExpired, "chkNeverExpired");
    auto* option = new QVBoxLayout(GroupBox1);
    option->addWidget(chkNeverExpired);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox2);
    layout->addWidget(GroupBox1);
    // The stretch keeps both group boxes at the top of the page.
    layout->addStretch(1);

    TCfgPageBinder& binder = Binder();
    // Each threshold key is bound twice: once to the slider together with its caption label, and
    // once to the read-only box.
    binder.Bind(QStringLiteral("RTS Threshold"), trkRTS, lbRTSThreshold);
    binder.Bind(QStringLiteral("RTS Threshold"), edtRTS);
    binder.Bind(QStringLiteral("Fragment Threshold"), trkFragment, lbFragment);
    binder.Bind(QStringLiteral("Fragment Threshold"), edtFragment);
    binder.Bind(QStringLiteral("Never Expired"), chkNeverExpired);
}
