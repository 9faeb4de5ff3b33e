#pragma once
// What the frame window asks of its long-lived children (hosts view, device monitors, trap
// view): menus merged into its menu bar while the child is active, and new settings.

#include <QList>

class QMenu;

class TFrameChild {
public:
    virtual ~TFrameChild() = default;
    // Menus shown between the frame's "&Start" and "&Window" menus while this child is active.
    virtual QList<QMenu*> MergedMenus() const { return {}; }
    // Called, in child order, when Preferences closes with OK. All values in ms.
    virtual void ApplySettings(int timeout, int discoveryTimeout, int refreshInterval) {
        (void)timeout;
        (void)discoveryTimeout;
        (void)refreshInterval;
    }
};
