/*
 * Adds three actions to the hosts view and keeps them in step with its selection. Watch switches
 * link-quality watching for the selected addresses; mute asks for a number of minutes and mutes
 * the selection; unmute mutes for zero minutes. Each lambda holds the station through a QPointer,
 * so once the station is gone the actions do nothing. Enabled and checked states are worked out
 * again each time one of the menus is about to show, and once at install.
 */
#include "gui/events/host_event_actions.h"

#include "core/events/event_station.h"
#include "gui/app/dialog_services.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {

QStringList SelectedAddresses(const TFormList& view) {
    QStringList hosts;
    // Addresses come in SelectedRows order, one per selected row.
    for (const THostRow* row : view.SelectedRows())
        hosts << row->Device.Address;
    return hosts;
}

} // namespace

void InstallHostEventActions(TFormList& view, TEventStation& station, TDialogServices& services) {
    // The object name serves as a marker, so a second call adds no second set of actions.
    if (view.findChild<QAction*>(QStringLiteral("acHostWatch")))
        return; // installed before (the station came again)
    QPointer<TEventStation> events(&station);
    auto* watch = new QAction(QStringLiteral("&Watch Link Quality"), &view);
    watch->setObjectName(QStringLiteral("acHostWatch"));
    watch->setStatusTip(QStringLiteral("Read the link quality of the selected bridges and WEBs "
                                       "in the background and raise events when it degrades"));
    watch->setCheckable(true);
    auto* mute = new QAction(QStringLiteral("M&ute Alerts ..."), &view);
    mute->setObjectName(QStringLiteral("acHostMute"));
    mute->setStatusTip(QStringLiteral("Keep the events of the selected hosts without "
                                      "notifications for a while (maintenance)"));
    auto* unmute = new QAction(QStringLiteral("Unmute Alerts"), &view);
    unmute->setObjectName(QStringLiteral("acHostUnmute"));
    unmute->setStatusTip(QStringLiteral("Let the selected hosts notify again"));

    QObject::connect(watch, &QAction::triggered, &view, [&view, events](bool checked) {
        // The checked state that Qt passes in is applied to every selected host, so a mixed
        // selection ends up all watched or all unwatched.
        if (events)
            events->SetWatched(SelectedAddresses(view), checked);
    });
    QObject::connect(mute, &QAction::triggered, &view, [&view, events, &services] {
        const QStringList hosts = SelectedAddresses(view);
        if (!events || hosts.isEmpty())
            return;
        bool ok = false;
        const QString entry =
            services.InputBox(&view, QStringLiteral("Mute Alerts"),
                              QStringLiteral("Minutes without notifications (1..10080)"),
                              QString::number(events->Rules().MuteMinutes), &ok);
        // `events` is checked again because the station can be destroyed while the input box is
        // open.
        if (!ok || !events)
            return;
        bool number = false;
        // Surrounding spaces are trimmed, so " 30 " gives 30. Text such as "1.5" or "", or a
        // number outside 1..10080, shows the message and mutes nothing.
        const int minutes = entry.trimmed().toInt(&number);
        if (!number || minutes < 1 || minutes > 10080) {
            services.MessageBox(&view,
                                QStringLiteral("Enter the minutes as a whole number from 1 to "
                                               "10080."),
                                QStringLiteral("Invalid Paramater"));
            return;
        }
        events->MuteHosts(hosts, minutes);
    });
    QObject::connect(unmute, &QAction::triggered, &view, [&view, events] {
        if (events)
            events->MuteHosts(SelectedAddresses(view), 0);
    });

    // Checked when every selected host is watched; enabled for a selection.
    const auto update = [&view, events, watch, mute, unmute] {
        const QStringList hosts = SelectedAddresses(view);
        // `events` is part of `any`, so the loop below only dereferences the station when it
        // exists.
        const bool any = !hosts.isEmpty() && events;
        watch->setEnabled(any);
        mute->setEnabled(any);
        unmute->setEnabled(any);
        // An empty selection leaves the box unchecked. Three selected hosts with one of them
        // unwatched also leave it unchecked.
        bool all = any;
        for (const QString& host : hosts)
            all = all && events->Watched(host);
        watch->setChecked(all);
    };
    // The pop-up menu plus every merged menu whose title matches exactly, including the
    // accelerator mark.
    QList<QMenu*> menus{view.ppmHost};
    for (QMenu* menu : view.MergedMenus())
        if (menu->title() == QLatin1String("H&ost"))
            menus << menu;
    for (QMenu* menu : menus) {
        menu->addSeparator();
        menu->addActions({watch, mute, unmute});
        // The states follow the selection only when a menu opens, not on each change of selection.
        QObject::connect(menu, &QMenu::aboutToShow, &view, update);
    }
    update();
}
