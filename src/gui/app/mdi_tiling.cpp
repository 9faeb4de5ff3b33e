/*
 * Splits a rectangle into strips that meet without gaps, and lays those strips over the visible,
 * non-minimised subwindows of an MDI area.
 */
#include "gui/app/mdi_tiling.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

QList<QRect> TileRects(const QRect& domain, int count, TTileMode mode) {
    QList<QRect> rects;
    const bool stacked = mode == TTileMode::Horizontal;
    // Only the length along the stacking direction is divided; the other side of each strip spans
    // the whole domain.
    const int length = stacked ? domain.height() : domain.width();
    for (int i = 0; i < count; ++i) {
        // Each edge rounded on its own, so that the parts add up to the whole.
        const int from = length * i / count;
        // With length 100 and count 3 the edges are 0, 33, 66 and 100, giving strips of 33, 33 and
        // 34. A count of 0 returns an empty list.
        const int to = length * (i + 1) / count;
        rects << (stacked ? QRect(domain.left(), domain.top() + from, domain.width(), to - from)
                          : QRect(domain.left() + from, domain.top(), to - from, domain.height()));
    }
    return rects;
}

void TileSubWindows(QMdiArea& area, TTileMode mode) {
    QList<QMdiSubWindow*> tiled;
    int iconStrip = 0;
    for (QMdiSubWindow* sub : area.subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isVisible())
            continue;
        // The icon strip is as tall as the tallest minimised child and is kept free at the bottom
        // of the viewport.
        if (sub->isMinimized())
            iconStrip = std::max(iconStrip, sub->height());
        else
            tiled << sub;
    }
    QRect domain = area.viewport()->rect();
    // Clamped at zero so a tall icon strip cannot give a negative height.
    domain.setHeight(std::max(0, domain.height() - iconStrip));
    const QList<QRect> rects = TileRects(domain, static_cast<int>(tiled.size()), mode);
    for (int i = 0; i < tiled.size(); ++i) {
        // Restored first so the child leaves its maximised state and takes its strip.
        if (tiled[i]->isMaximized())
            tiled[i]->showNormal();
        tiled[i]->setGeometry(rects[i]);
    }
}
