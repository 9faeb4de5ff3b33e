/*
 * Opens a Roll Out Firmware window for the hosts view's selected rows, and adds the action that
 * does so to the view's menus and tool bar. OpenRollout makes one target per selected row. It
 * refuses a selection that mixes product types, and refuses a known type that is not managed. It
 * then either hands the form to the frame as an MDI child or shows it as a window of its own.
 * InstallRolloutAction places the action after acUpgradeFirmware in each container it finds. It
 * keeps the action's enabled state in step with the selection, the opening of menus and the view's
 * command state.
 */
#include "gui/firmware/rollout_action.h"

#include "core/firmware/rollout_order.h"
#include "core/hosts/row_poll.h"
#include "core/snmp/mib.h"
#include "gui/app/dialog_services.h"
#include "gui/app/form_main.h"
#include "gui/firmware/form_rollout.h"
#include "gui/hosts/device_list_view.h"
#include "gui/hosts/form_list.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QToolBar>

TFormRollout* OpenRollout(TFormList& view, TDialogServices& services, TEventStation* events) {
    std::vector<TRolloutTarget> targets;
    QList<QPair<uint8_t, QString>> types;
    // Rows come in list order. Each row gives a target for the form and a (type, address) pair for
    // the mixed-type check, so both lists stay parallel.
    for (const THostRow* row : view.SelectedRows()) {
        targets.push_back({row->Device.Address, row->Device.DeviceName, row->Device.ProductType});
        types << qMakePair(row->Device.ProductType, row->Device.Address);
    }
    if (targets.empty())
        return nullptr;
    // A non-empty text means the selection spans more than one type; that text is the box itself,
    // and no window opens.
    if (const QString mixed = MixedTypesText(types); !mixed.isEmpty()) {
        services.MessageBox(&view, mixed, QLatin1String(TFormRollout::kCaption));
        return nullptr;
    }
    // Past the mixed-type check every target has the same type, so the first one stands for all of
    // them.
    const uint8_t type = targets.front().ProductType;
    // ptUnknown is let through; only a known type that IsManagedProduct rejects is refused with a
    // box.
    if (type != ptUnknown && !IsManagedProduct(type)) {
        services.MessageBox(&view,
                            QStringLiteral("%1 devices take no firmware from the station.")
                                .arg(ProductTypeName(type)),
                            QLatin1String(TFormRollout::kCaption));
        return nullptr;
    }
    auto* form = new TFormRollout(targets, services);
    if (auto* frame = qobject_cast<TFormMain*>(view.window())) {
        form->SetHeaderKey(frame->FirmwareHeaderKey());
        frame->AddChild(form); // it hands the station's events to the form
    } else {
        // A view without a frame (tests): a window of its own.
        form->setAttribute(Qt::WA_DeleteOnClose);
        if (events)
            form->AttachEvents(*events);
        form->show();
    }
    return form;
}

void InstallRolloutAction(TFormList& view, TDialogServices& services,
                          std::function<TEventStation*()> events) {
    auto* action = new QAction(QStringLiteral("Roll &Out Firmware..."), &view);
    action->setObjectName(QStringLiteral("acRolloutFirmware"));
    action->setIconText(QStringLiteral("Roll Out Firmware"));
    action->setStatusTip(QStringLiteral("Upgrade the selected devices of one type: canaries first, "
                                        "then waves, each device verified after its restart"));
    // The view is checked again when the action fires, because a shortcut or a stale enabled state
    // may trigger it while a command runs. The view and services are captured by reference and
    // must outlive the action, which is a child of the view.
    QObject::connect(action, &QAction::triggered, &view, [&view, &services, events] {
        if (!view.CommandBusy())
            OpenRollout(view, services, events ? events() : nullptr);
    });
    const auto update = [&view, action] {
        action->setEnabled(!view.CommandBusy() && !view.SelectedRows().isEmpty());
    };
    // Beside Upgrade Firmware wherever it is.
    const auto besideUpgrade = [action](QWidget* container) {
        const QList<QAction*> actions = container->actions();
        for (int i = 0; i < actions.size(); ++i)
            if (actions[i]->objectName() == QLatin1String("acUpgradeFirmware")) {
                container->insertAction(i + 1 < actions.size() ? actions[i + 1] : nullptr, action);
                return;
            }
        container->addAction(action);
    };
    // The pop-up menu always; the merged menu titled exactly "H&ost"; and the tool bar named
    // tbHosts when it exists.
    QList<QWidget*> containers{view.ppmHost};
    for (QMenu* menu : view.MergedMenus())
        if (menu->title() == QLatin1String("H&ost"))
            containers << menu;
    if (auto* toolBar = view.findChild<QToolBar*>(QStringLiteral("tbHosts")))
        containers << toolBar;
    for (QWidget* container : containers)
        besideUpgrade(container);
    QObject::connect(view.DeviceList()->selectionModel(), &QItemSelectionModel::selectionChanged,
                     action, update);
    // The menus re-evaluate on opening, because CommandBusy can change without any change of
    // selection.
    for (QMenu* menu : view.MergedMenus())
        QObject::connect(menu, &QMenu::aboutToShow, action, update);
    QObject::connect(view.ppmHost, &QMenu::aboutToShow, action, update);
    // Sets the initial state before any selection or menu event arrives.
    update();
}
