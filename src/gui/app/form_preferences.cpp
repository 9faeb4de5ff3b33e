/*
 * Edits a copy of the settings and writes the dialog's fields back into that copy only when OK
 * passes every check. Six numeric fields are listed in m_fields, each with its range and default.
 * An event filter normalises a field when it loses focus, and OK normalises them all again before
 * reading them, so each ends as a number in its range. AddPage turns the dialog into tabs on its
 * first call, and each page's check runs at OK before the discovery target is tested. Settings()
 * returns the copy, which stays unchanged unless OK gets through.
 */
#include "gui/app/form_preferences.h"

#include "core/snmp/discovery_target.h"
#include "gui/app/dialog_services.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

// Text that is not a number gives the default without clamping. This includes an empty or
// all-blank field. A number is clamped: "0" with lo 1 gives 1, and "45" with hi 30 gives 30.
int ReadPreferenceField(const QString& text, int lo, int hi, int defaultValue) {
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    return ok ? std::clamp(value, lo, hi) : defaultValue;
}

namespace {

// Puts a label, the edit and, when unit is non-empty, a unit label in columns 0, 1 and 2 of the
// row. All three are parented to parent, so the group box owns them.
QLineEdit* AddRow(QGridLayout* grid, int row, const QString& label, const QString& unit,
                  QWidget* parent) {
    grid->addWidget(new QLabel(label, parent), row, 0);
    auto* edit = new QLineEdit(parent);
    grid->addWidget(edit, row, 1);
    if (!unit.isEmpty())
        grid->addWidget(new QLabel(unit, parent), row, 2);
    return edit;
}

} // namespace

TFormPreferences::TFormPreferences(const TMainSettings& settings, TDialogServices& services,
                                   QWidget* parent)
    : QDialog(parent), m_settings(settings), m_services(services) {
    setWindowTitle(QStringLiteral("Preferences"));
    auto* outer = new QVBoxLayout(this);

    auto* general = new QGroupBox(QStringLiteral("General"), this);
    auto* generalGrid = new QGridLayout(general);
    medtTimeOut = AddRow(generalGrid, 0, QStringLiteral("SNMP Time Out : "),
                         QStringLiteral("Sec ( 1..30 )"), general);
    outer->addWidget(general);

    auto* hostView = new QGroupBox(QStringLiteral("Host View"), this);
    auto* hostGrid = new QGridLayout(hostView);
    medtDiscoveryTimeout = AddRow(hostGrid, 0, QStringLiteral("Discovery Time Out : "),
                                  QStringLiteral("Sec ( 1..10 )"), hostView);
    medtRefreshInterval = AddRow(hostGrid, 1, QStringLiteral("Refresh Interval :  "),
                                 QStringLiteral("Sec ( 1..999 )"), hostView);
    outer->addWidget(hostView);

    auto* network = new QGroupBox(QStringLiteral("Network"), this);
    auto* networkGrid = new QGridLayout(network);
    edtReadCommunity = AddRow(networkGrid, 0, QStringLiteral("Read Community : "), {}, network);
    edtWriteCommunity = AddRow(networkGrid, 1, QStringLiteral("Write Community : "), {}, network);
    medtAgentPort = AddRow(networkGrid, 2, QStringLiteral("Agent Port : "),
                           QStringLiteral("( 1..65535 )"), network);
    medtTrapPort = AddRow(networkGrid, 3, QStringLiteral("Trap Port : "),
                          QStringLiteral("( 1..65535 )"), network);
    medtTftpPort = AddRow(networkGrid, 4, QStringLiteral("TFTP Port : "),
                          QStringLiteral("( 1..65535 )"), network);
    // The hint quotes kMinSweepPrefix, the same bound that the OK error message quotes for a
    // refused target.
    edtDiscoveryTarget = AddRow(
        networkGrid, 5, QStringLiteral("Discovery Target : "),
        QStringLiteral("address or range a.b.c.d/n (n %1..32)").arg(kMinSweepPrefix), network);
    outer->addWidget(network);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    bbtnOK = new QPushButton(QStringLiteral("OK"), this);
    bbtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    bbtnOK->setDefault(true); // Enter anywhere in the dialog is OK
    buttons->addWidget(bbtnOK);
    buttons->addWidget(bbtnCancel);
    outer->addLayout(buttons);

    medtTimeOut->setObjectName(QStringLiteral("medtTimeOut"));
    medtDiscoveryTimeout->setObjectName(QStringLiteral("medtDiscoveryTimeout"));
    medtRefreshInterval->setObjectName(QStringLiteral("medtRefreshInterval"));
    medtTftpPort->setObjectName(QStringLiteral("medtTftpPort"));
    // Two or three digit places, blank shown as a space.
    medtTimeOut->setInputMask(QStringLiteral("00; "));
    medtDiscoveryTimeout->setInputMask(QStringLiteral("00; "));
    medtRefreshInterval->setInputMask(QStringLiteral("000; "));
    medtAgentPort->setInputMask(QStringLiteral("00000; "));
    medtTrapPort->setInputMask(QStringLiteral("00000; "));
    medtTftpPort->setInputMask(QStringLiteral("00000; "));

    // Order matters: bbtnOKClick reads m_fields[0] to [5] by position as timeout, discovery
    // timeout, refresh interval, agent, trap and TFTP port. Each lo..hi matches the unit hint
    // beside the field. Defaults are in seconds for the times: an unreadable timeout gives 3,
    // stored as 3000 ms.
    m_fields = {
        {medtTimeOut, 1, 30, 3},          {medtDiscoveryTimeout, 1, 10, 3},
        {medtRefreshInterval, 1, 999, 5}, {medtAgentPort, 1, 65535, 161},
        {medtTrapPort, 1, 65535, 162},    {medtTftpPort, 1, 65535, 69},
    };
    // The settings hold milliseconds and the fields hold whole seconds, so integer division drops
    // any remainder: 2500 ms shows as 2.
    medtTimeOut->setText(QString::number(settings.Timeout / 1000));
    medtDiscoveryTimeout->setText(QString::number(settings.DiscoveryTimeout / 1000));
    medtRefreshInterval->setText(QString::number(settings.RefreshInterval / 1000));
    medtAgentPort->setText(QString::number(settings.Network.AgentPort));
    medtTrapPort->setText(QString::number(settings.Network.TrapPort));
    medtTftpPort->setText(QString::number(settings.Network.TftpPort));
    // Communities are Latin-1 byte strings in the settings; they go through fromLatin1 here and
    // back through toLatin1 at OK.
    edtReadCommunity->setText(QString::fromLatin1(settings.Network.ReadCommunity));
    edtWriteCommunity->setText(QString::fromLatin1(settings.Network.WriteCommunity));
    edtDiscoveryTarget->setText(settings.Network.DiscoveryTarget);
    // Only the six numeric edits get the filter, so the communities and the target are never
    // rewritten when they lose focus.
    for (const TField& field : m_fields)
        field.Edit->installEventFilter(this);

    connect(bbtnOK, &QPushButton::clicked, this, &TFormPreferences::bbtnOKClick);
    connect(bbtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

int TFormPreferences::FieldValue(const TField& field) const {
    return ReadPreferenceField(field.Edit->text(), field.Lo, field.Hi, field.Default);
}

// Rewrites the text as the number actually used, so a blank field shows its default and an
// out-of-range one shows its clamped value.
void TFormPreferences::NormalizeField(const TField& field) {
    field.Edit->setText(QString::number(FieldValue(field)));
}

// On FocusOut, normalises the watched edit if it is one of m_fields. The event then goes on to
// QDialog::eventFilter instead of being consumed here.
bool TFormPreferences::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusOut) {
        for (const TField& field : m_fields)
            if (field.Edit == watched)
                NormalizeField(field);
    }
    return QDialog::eventFilter(watched, event);
}

void TFormPreferences::AddPage(const QString& caption, QWidget* page,
                               const std::function<QString()>& check) {
    // The first call moves the existing group boxes into a "General" tab; later calls only add
    // tabs.
    if (!m_pages) {
        // Everything above the buttons becomes the first page.
        auto* outer = static_cast<QVBoxLayout*>(layout());
        m_pages = new QTabWidget(this);
        auto* general = new QWidget(m_pages);
        auto* generalLayout = new QVBoxLayout(general);
        // Stops at one item because the last item of outer is the button row, which must stay
        // below the tabs. Only widget items are moved; the layout item wrapper is deleted, while
        // its widget lives on under generalLayout.
        while (outer->count() > 1) {
            QLayoutItem* item = outer->takeAt(0);
            if (item->widget())
                generalLayout->addWidget(item->widget());
            delete item;
        }
        generalLayout->addStretch();
        m_pages->addTab(general, QStringLiteral("General"));
        // Inserted at index 0 so the tabs sit above the button row.
        outer->insertWidget(0, m_pages);
    }
    m_pages->addTab(page, caption);
    // A page without a check is shown but never blocks OK.
    if (check)
        m_checks.append({page, check});
}

void TFormPreferences::bbtnOKClick() {
    // Checks run in the order the pages were added and stop at the first error, switching to that
    // page; m_settings is left untouched then.
    for (const auto& [page, check] : m_checks) {
        if (const QString error = check(); !error.isEmpty()) {
            m_pages->setCurrentWidget(page);
            m_services.MessageBox(this, error, QStringLiteral("Invalid Paramater"));
            return;
        }
    }
    // Exactly what discovery accepts: a range it would refuse is refused here, not at F5.
    const QString target = edtDiscoveryTarget->text().trimmed();
    if (const QString error = DiscoveryTargetError(target); !error.isEmpty()) {
        m_services.MessageBox(
            this,
            QStringLiteral("%1.\nDiscovery Target must be an address (a.b.c.d) or a "
                           "range (a.b.c.d/n) of at most /%2 (n from %2 to 32).")
                .arg(error)
                .arg(kMinSweepPrefix),
            QStringLiteral("Invalid Paramater"));
        edtDiscoveryTarget->setFocus();
        return;
    }
    // Normalising first makes the edits show exactly the values stored below; FieldValue then
    // yields the same clamped numbers again.
    for (const TField& field : m_fields)
        NormalizeField(field);
    // Seconds go back to milliseconds: a timeout of 30 gives 30000, the top of the range Load
    // accepts.
    m_settings.Timeout = FieldValue(m_fields[0]) * 1000;
    m_settings.DiscoveryTimeout = FieldValue(m_fields[1]) * 1000;
    m_settings.RefreshInterval = FieldValue(m_fields[2]) * 1000;
    // The clamp to 1..65535 keeps every port within quint16.
    m_settings.Network.AgentPort = static_cast<quint16>(FieldValue(m_fields[3]));
    m_settings.Network.TrapPort = static_cast<quint16>(FieldValue(m_fields[4]));
    m_settings.Network.TftpPort = static_cast<quint16>(FieldValue(m_fields[5]));
    m_settings.Network.ReadCommunity = edtReadCommunity->text().toLatin1();
    m_settings.Network.WriteCommunity = edtWriteCommunity->text().toLatin1();
    // Stores the trimmed text, the same text DiscoveryTargetError accepted.
    m_settings.Network.DiscoveryTarget = target;
    accept();
}
