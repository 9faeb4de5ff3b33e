/*
 * Makes the severity icons from the application style, built once in a function-local static, and
 * paints the count badge onto a copy of the base icon.
 */
#include "gui/events/event_images.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

QIcon SeverityIcon(TEventSeverity severity) {
    // Asked for every visible row on every repaint: made once.
    static const QIcon icons[3] = {
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation),
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning),
        QApplication::style()->standardIcon(QStyle::SP_MessageBoxCritical),
    };
    // Casts the severity to int and clamps it to 0..2, so any value below 0 takes the first icon
    // and any value above 2 takes the last.
    return icons[std::clamp(static_cast<int>(severity), 0, 2)];
}

QIcon CountBadgeIcon(const QIcon& base, int count) {
    constexpr int kSize = 64;
    QPixmap pixmap = base.pixmap(kSize, kSize);
    if (pixmap.isNull()) {
        pixmap = QPixmap(kSize, kSize);
        pixmap.fill(Qt::transparent);
    }
    if (count <= 0)
        return QIcon(pixmap);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(kSize / 3);
    painter.setFont(font);
    // The badge sits at the top right of the 64-pixel picture. It is 32 high and at least 32 wide.
    // A short text keeps the width at 32, which with corner radius 16 gives a circle. Counts above
    // 99 show as "99+", which can widen it into a pill.
    const int width = std::max(kSize / 2, painter.fontMetrics().horizontalAdvance(text) + 10);
    const QRect badge(kSize - width, 0, width, kSize / 2);
    painter.setBrush(QColor(200, 30, 30));
    painter.setPen(Qt::white);
    painter.drawRoundedRect(badge, kSize / 4, kSize / 4);
    painter.drawText(badge, Qt::AlignCenter, text);
    return QIcon(pixmap);
}
