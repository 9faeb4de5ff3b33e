/*
 * Paints the hosts view's row icons in code instead of loading image files. DrawHost draws a small
 * monitor at one pixel size, MakeIcon puts a 16 and a 32 pixel rendering of it into one QIcon, and
 * HostImage builds the three state icons on its first call and returns copies of them from then
 * on.
 */
#include "gui/hosts/host_images.h"

#include "core/hosts/host_row.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>

namespace {

// A small monitor with a coloured screen: the screen colour tells the row's state.
QPixmap DrawHost(int size, const QColor& screen) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All shapes sit on a 16 by 16 grid. At size 32 one unit is 2 pixels, so the same coordinates
    // fill both sizes.
    const qreal unit = size / 16.0;
    painter.setPen(QPen(QColor(60, 60, 60), unit));
    painter.setBrush(QColor(200, 200, 200));
    painter.drawRoundedRect(QRectF(1 * unit, 1.5 * unit, 14 * unit, 10 * unit), unit, unit);
    painter.setBrush(screen);
    painter.drawRect(QRectF(2.5 * unit, 3 * unit, 11 * unit, 7 * unit));
    painter.setBrush(QColor(120, 120, 120));
    painter.drawRect(QRectF(5 * unit, 12 * unit, 6 * unit, 2.5 * unit));
    return pixmap;
}

QIcon MakeIcon(const QColor& screen) {
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(DrawHost(size, screen));
    return icon;
}

} // namespace

QIcon HostImage(int image) {
    static QHash<int, QIcon> icons;
    if (icons.isEmpty()) {
        icons.insert(imgNew, MakeIcon(QColor(240, 200, 40)));
        icons.insert(imgOnline, MakeIcon(QColor(40, 170, 60)));
        icons.insert(imgSilent, MakeIcon(QColor(200, 40, 40)));
    }
    return icons.value(image);
}
