#pragma once
// The two tilings of the Window menu. Qt's own tiling is a grid; the frame offers the two
// classic ones instead.

#include <QList>
#include <QRect>

class QMdiArea;

enum class TTileMode {
    Horizontal, // "Tile Horizontally": one above the other, each across the whole width
    Vertical,   // "Tile Vertically": side by side, each across the whole height
};

// `count` rectangles that together cover `domain` without gaps, in order from the top
// (Horizontal) or from the left (Vertical).
QList<QRect> TileRects(const QRect& domain, int count, TTileMode mode);

// Tiles the visible children of `area` that are not minimised, in creation order, over the
// area above the strip of minimised children; maximised children are restored first and
// minimised ones stay as they are.
void TileSubWindows(QMdiArea& area, TTileMode mode);
