/*
 * Keeps a tray icon in step with the event model. Each CountsChanged renews the tooltip, and it
 * redraws the badge only when the number of unacknowledged criticals differs from the one shown.
 * Clicks on the icon or on one of its messages come out as Activated. Without a tray m_icon stays
 * null and every method returns early.
 */
#include "gui/events/alerts_tray.h"

#include "core/events/event_model.h"
#include "gui/app/main_settings.h"
#include "gui/events/event_images.h"

#include <QSystemTrayIcon>

TAlertsTray::TAlertsTray(TEventModel& model, const QIcon& base, QObject* parent)
    : QObject(parent), m_model(model), m_base(base) {
    connect(&model, &TEventModel::CountsChanged, this, &TAlertsTray::Update);
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_icon = new QSystemTrayIcon(this);
        connect(m_icon, &QSystemTrayIcon::activated, this, [this] { emit Activated(); });
        connect(m_icon, &QSystemTrayIcon::messageClicked, this, [this] { emit Activated(); });
    }
    // Sets the first picture at once. m_shown starts at -1, so even a count of 0 draws the plain
    // icon.
    Update();
}

QString TAlertsTray::ToolTip() const {
    return QStringLiteral("%1: %2 unacknowledged critical events, %3 warnings and criticals")
        .arg(QString::fromLatin1(kAppTitle))
        .arg(m_model.UnacknowledgedCriticals())
        .arg(m_model.UnacknowledgedAlerts());
}

void TAlertsTray::Update() {
    if (!m_icon)
        return;
    const int criticals = m_model.UnacknowledgedCriticals();
    // Only a change of the critical count repaints the badge. The tooltip also carries the alert
    // count, so it is set on every call.
    if (criticals != m_shown) {
        m_shown = criticals;
        m_icon->setIcon(CountBadgeIcon(m_base, criticals));
    }
    m_icon->setToolTip(ToolTip());
    m_icon->show();
}

void TAlertsTray::ShowMessage(const TNotification& notification) {
    if (!m_icon)
        return;
    const QSystemTrayIcon::MessageIcon icon =
        notification.Severity == TEventSeverity::Critical  ? QSystemTrayIcon::Critical
        : notification.Severity == TEventSeverity::Warning ? QSystemTrayIcon::Warning
                                                           : QSystemTrayIcon::Information;
    m_icon->showMessage(notification.Summary, notification.Body, icon);
}
