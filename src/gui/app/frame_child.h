#pragma once
// What the frame window asks of its long-lived children (hosts view, device monitors, trap
// view): menus merged into its menu bar while the child is active, new settings, and the
// station's events.

#include <QList>

class QMenu;
class TEventStation;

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
    // The station's events, handed over when the frame adds the child: a child that sees
    // polls, traps or operations tells them (the station outlives every child).
    virtual void AttachEvents(TEventStation& events) { (void)events; }
};
