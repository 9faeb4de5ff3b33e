/*
 * Draws the monitor's icons in code rather than loading image files. Each drawing function paints
 * on a 16-unit grid, and MakeIcon renders it at 16 and 32 px into one QIcon. MonitorImage builds
 * its table of all eight icons on its first call and afterwards only looks them up by number.
 * Because QPixmap needs a QGuiApplication, that first call must come after the application object
 * exists.
 */
#include "gui/monitor/monitor_images.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

using TDraw = void (*)(QPainter& painter, qreal unit);

// The unit passed to draw is size / 16, so it is 1.0 at 16 px and 2.0 at 32 px. Coordinates
// written for 16 px therefore double at 32 px, and the QIcon picks whichever pixmap suits the size
// asked for.
QIcon MakeIcon(TDraw draw) {
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter, size / 16.0);
        icon.addPixmap(pixmap);
    }
    return icon;
}

// A counter: a small bar chart.
void DrawCounter(QPainter& p, qreal u) {
    // Three filled bars with no outline share one baseline at 14 units and have heights of 5, 9
    // and 12 units, rising from left to right.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 110, 190));
    p.drawRect(QRectF(2 * u, 9 * u, 3 * u, 5 * u));
    p.drawRect(QRectF(6.5 * u, 5 * u, 3 * u, 9 * u));
    p.drawRect(QRectF(11 * u, 2 * u, 3 * u, 12 * u));
}

// A folder, closed or open.
void DrawFolder(QPainter& p, qreal u, bool open) {
    // The pen is one unit wide, so outlines scale with the icon. The small rectangle is the tab,
    // and the large one is the body that overlaps the tab's lower half.
    p.setPen(QPen(QColor(150, 110, 20), u));
    p.setBrush(QColor(240, 200, 80));
    p.drawRect(QRectF(1.5 * u, 3 * u, 5 * u, 2 * u));
    p.drawRect(QRectF(1.5 * u, 4.5 * u, 13 * u, 9 * u));
    if (open) {
        // The open flap is a lighter quadrilateral drawn over the lower part of the body. It is
        // slanted so that its top edge reaches past the body's right side.
        QPainterPath flap;
        flap.moveTo(4 * u, 7.5 * u);
        flap.lineTo(15.5 * u, 7.5 * u);
        flap.lineTo(13 * u, 13.5 * u);
        flap.lineTo(1.5 * u, 13.5 * u);
        flap.closeSubpath();
        p.setBrush(QColor(250, 225, 130));
        p.drawPath(flap);
    }
}

void DrawOpenFolder(QPainter& p, qreal u) {
    DrawFolder(p, u, true);
}

void DrawClosedFolder(QPainter& p, qreal u) {
    DrawFolder(p, u, false);
}

// A station: a coloured disc; the colour tells the role.
void DrawStation(QPainter& p, qreal u, const QColor& colour) {
    // The outline is a darker shade of the fill, and a small lighter ellipse with no pen sits
    // towards the top as a highlight.
    p.setPen(QPen(colour.darker(160), u));
    p.setBrush(colour);
    p.drawEllipse(QRectF(2.5 * u, 2.5 * u, 11 * u, 11 * u));
    p.setBrush(colour.lighter(150));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(5 * u, 4.5 * u, 4 * u, 3 * u));
}

void DrawSta(QPainter& p, qreal u) {
    DrawStation(p, u, QColor(40, 170, 60));
}
void DrawWeb(QPainter& p, qreal u) {
    DrawStation(p, u, QColor(40, 110, 190));
}
void DrawClient(QPainter& p, qreal u) {
    DrawStation(p, u, QColor(230, 150, 30));
}
void DrawAp(QPainter& p, qreal u) {
    DrawStation(p, u, QColor(170, 50, 170));
}
void DrawNeutral(QPainter& p, qreal u) {
    DrawStation(p, u, QColor(150, 150, 150));
}

} // namespace

// The table is a function-local static, so the pixmaps are painted once, on the first call.
QIcon MonitorImage(int image) {
    static const QHash<int, QIcon> icons = {
        {5, MakeIcon(DrawCounter)}, {6, MakeIcon(DrawOpenFolder)}, {7, MakeIcon(DrawClosedFolder)},
        {9, MakeIcon(DrawSta)},     {10, MakeIcon(DrawWeb)},       {11, MakeIcon(DrawClient)},
        {12, MakeIcon(DrawAp)},     {13, MakeIcon(DrawNeutral)},
    };
    // QHash::value gives a default-constructed, empty QIcon for a missing key. This is how numbers
    // such as 0 or 8 end up with no image.
    return icons.value(image);
}
