/*
 * Builds the per-host window base and searches an MDI area's children, oldest first, for the
 * window that holds a given host address.
 */
#include "gui/config/form_host_info.h"

#include <QMdiArea>
#include <QMdiSubWindow>

TFormHostInfo::TFormHostInfo(const TDeviceInfo& hostInfo)
    : HostInfo(hostInfo), Manager(std::make_unique<TOidManager>()) {
    Manager->Open();
}

TFormHostInfo::~TFormHostInfo() = default;

TFormHostInfo* FindHostWindow(const QMdiArea* area, const QString& address) {
    if (!area)
        return nullptr;
    // CreationOrder makes the oldest matching window win when several windows share one address.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::CreationOrder)) {
        auto* window = dynamic_cast<TFormHostInfo*>(sub->widget());
        if (window && window->HostInfo.Address == address)
            return window;
    }
    return nullptr;
}
