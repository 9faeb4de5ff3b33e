/*
 * Builds the Preferences page for the alert rules and turns its widgets back into a TEventRules.
 * The seven numeric edits sit in m_fields, each with a member pointer into TEventRules and a
 * range, so filling, fixing on focus loss and reading all walk the same table. The kinds table
 * holds one severity combo and one notify box for each event kind, in AllEventKinds order. Check
 * validates only the watched addresses. Rules starts from the rules the page was built with and
 * overwrites what the page shows.
 */
#include "gui/events/pref_alerts_page.h"

#include "core/common/ipv4.h"
#include "gui/app/form_preferences.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QLineEdit* AddRow(QGridLayout* grid, int row, const QString& label, const QString& unit,
                  QWidget* parent) {
    grid->addWidget(new QLabel(label, parent), row, 0);
    auto* edit = new QLineEdit(parent);
    // The edit is about eight digits wide; the unit label goes in column 2.
    edit->setMaximumWidth(edit->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 8);
    grid->addWidget(edit, row, 1);
    grid->addWidget(new QLabel(unit, parent), row, 2);
    return edit;
}

QStringList SplitHosts(const QString& text) {
    QStringList hosts;
    for (const QString& part :
         text.split(QRegularExpression(QStringLiteral("[,;\\s]+")), Qt::SkipEmptyParts))
        if (!hosts.contains(part))
            hosts << part;
    return hosts;
}

} // namespace

TPrefAlertsPage::TPrefAlertsPage(const TEventRules& rules, QWidget* parent)
    : QWidget(parent), m_rules(rules) {
    setObjectName(QStringLiteral("TPrefAlertsPage"));
    auto* outer = new QVBoxLayout(this);

    auto* sources = new QGroupBox(QStringLiteral("Devices"), this);
    auto* sourceGrid = new QGridLayout(sources);
    medtOfflinePolls = AddRow(sourceGrid, 0, QStringLiteral("Offline after : "),
                              QStringLiteral("missed polls in a row ( 1..100 )"), sources);
    medtLinkThreshold = AddRow(sourceGrid, 1, QStringLiteral("Link quality below : "),
                               QStringLiteral("% ( 0..100 )"), sources);
    medtLinkHold = AddRow(sourceGrid, 2, QStringLiteral("for at least : "),
                          QStringLiteral("Sec ( 0..3600 )"), sources);
    medtWatchInterval = AddRow(sourceGrid, 3, QStringLiteral("Read watched links every : "),
                               QStringLiteral("Sec ( 5..3600 )"), sources);
    sourceGrid->addWidget(new QLabel(QStringLiteral("Watched links : "), sources), 4, 0);
    edtWatchHosts = new QLineEdit(sources);
    edtWatchHosts->setPlaceholderText(QStringLiteral("addresses of bridges and WEBs, e.g. "
                                                     "10.0.0.5, 10.0.0.6"));
    sourceGrid->addWidget(edtWatchHosts, 4, 1, 1, 2);
    sourceGrid->setColumnStretch(2, 1);
    outer->addWidget(sources);

    auto* storms = new QGroupBox(QStringLiteral("Storms and maintenance"), this);
    auto* stormGrid = new QGridLayout(storms);
    medtCollapseWindow = AddRow(stormGrid, 0, QStringLiteral("Identical events collapse within : "),
                                QStringLiteral("Sec ( 1..3600 )"), storms);
    medtRateLimit = AddRow(stormGrid, 1, QStringLiteral("Rate limit : "),
                           QStringLiteral("new events per second ( 1..10000 )"), storms);
    medtMuteMinutes = AddRow(stormGrid, 2, QStringLiteral("Mute hosts for : "),
                             QStringLiteral("minutes ( 1..10080 )"), storms);
    stormGrid->setColumnStretch(2, 1);
    outer->addWidget(storms);

    // One row for each event kind; row i belongs to AllEventKinds()[i], both here and in Rules.
    tblKinds = new QTableWidget(kEventKindCount, 3, this);
    tblKinds->setObjectName(QStringLiteral("tblKinds"));
    tblKinds->setHorizontalHeaderLabels(
        {QStringLiteral("Event"), QStringLiteral("Severity"), QStringLiteral("Notify")});
    tblKinds->verticalHeader()->hide();
    tblKinds->setSelectionMode(QAbstractItemView::NoSelection);
    tblKinds->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tblKinds->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    tblKinds->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tblKinds->horizontalHeader()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    for (int row = 0; row < kEventKindCount; ++row) {
        const TEventKind kind = AllEventKinds()[static_cast<size_t>(row)];
        tblKinds->setItem(row, 0, new QTableWidgetItem(EventKindCaption(kind)));
        auto* severity = new QComboBox(tblKinds);
        for (TEventSeverity s :
             {TEventSeverity::Information, TEventSeverity::Warning, TEventSeverity::Critical})
            severity->addItem(SeverityCaption(s), int(s));
        severity->setCurrentIndex(int(rules.Rule(kind).Severity));
        tblKinds->setCellWidget(row, 1, severity);
        auto* notify = new QCheckBox(tblKinds);
        notify->setChecked(rules.Rule(kind).Notify);
        tblKinds->setCellWidget(row, 2, notify);
        cbxSeverity[static_cast<size_t>(row)] = severity;
        chkNotify[static_cast<size_t>(row)] = notify;
    }
    // Leaves room for about eight rows before the table has to scroll.
    tblKinds->setMinimumHeight(tblKinds->verticalHeader()->defaultSectionSize() * 8);
    outer->addWidget(tblKinds, 1);

    // Each range matches the unit label shown next to its edit above.
    m_fields = {
        {medtOfflinePolls, &TEventRules::OfflinePolls, 1, 100},
        {medtLinkThreshold, &TEventRules::LinkThreshold, 0, 100},
        {medtLinkHold, &TEventRules::LinkHoldSeconds, 0, 3600},
        {medtWatchInterval, &TEventRules::WatchIntervalSeconds, 5, 3600},
        {medtCollapseWindow, &TEventRules::CollapseSeconds, 1, 3600},
        {medtRateLimit, &TEventRules::RateLimit, 1, 10000},
        {medtMuteMinutes, &TEventRules::MuteMinutes, 1, 10080},
    };
    for (const TField& field : m_fields) {
        // The rule's value is read through the member pointer. The filter lets the page rewrite
        // the edit when it loses focus.
        field.Edit->setText(QString::number(rules.*field.Value));
        field.Edit->installEventFilter(this);
    }
    edtWatchHosts->setText(rules.WatchHosts.join(QStringLiteral(", ")));
}

int TPrefAlertsPage::FieldValue(const TField& field) const {
    // ReadPreferenceField gets the text, the range, and the value the page started with.
    return ReadPreferenceField(field.Edit->text(), field.Lo, field.Hi, m_rules.*field.Value);
}

bool TPrefAlertsPage::eventFilter(QObject* watched, QEvent* event) {
    // On focus loss the edit is rewritten with FieldValue, so what it shows is what Rules will
    // return. The event then goes on to the base filter unchanged.
    if (event->type() == QEvent::FocusOut)
        for (const TField& field : m_fields)
            if (field.Edit == watched)
                field.Edit->setText(QString::number(FieldValue(field)));
    return QWidget::eventFilter(watched, event);
}

QString TPrefAlertsPage::Check() const {
    // The first address that ParseIpv4 rejects is named in the message. An empty string means the
    // page passes.
    for (const QString& host : SplitHosts(edtWatchHosts->text()))
        if (!ParseIpv4(host))
            return QStringLiteral("\"%1\" is not an address.\nWatched links must be addresses "
                                  "(a.b.c.d) separated by commas.")
                .arg(host);
    return {};
}

TEventRules TPrefAlertsPage::Rules() const {
    TEventRules rules = m_rules;
    for (const TField& field : m_fields)
        rules.*field.Value = FieldValue(field);
    rules.WatchHosts.clear();
    // Addresses that fail to parse are left out here without a message; Check is where they are
    // reported.
    for (const QString& host : SplitHosts(edtWatchHosts->text()))
        if (ParseIpv4(host))
            rules.WatchHosts << host;
    for (int row = 0; row < kEventKindCount; ++row) {
        // Severity and Notify are taken from the row's widgets for each kind. Any other field of
        // the kind rule keeps the value it had when the page was made.
        TEventKindRule& rule = rules.Rule(AllEventKinds()[static_cast<size_t>(row)]);
        rule.Severity = static_cast<TEventSeverity>(
            cbxSeverity[static_cast<size_t>(row)]->currentData().toInt());
        rule.Notify = chkNotify[static_cast<size_t>(row)]->isChecked();
    }
    return rules;
}
