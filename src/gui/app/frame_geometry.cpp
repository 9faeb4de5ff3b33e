/*
 * Computes the frame's first-start rectangle, and restores or saves the frame geometry under
 * kFrameGeometryKey in the given settings.
 */
#include "gui/app/frame_geometry.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QWidget>

QRect InitialFrameGeometry(const QRect& available) {
    // Integer arithmetic: a 1920x1040 area gives 1728x936, placed at offset (96, 52) from the
    // area's corner.
    const int width = available.width() * 9 / 10;
    const int height = available.height() * 9 / 10;
    return {available.x() + (available.width() - width) / 2,
            available.y() + (available.height() - height) / 2, width, height};
}

bool RestoreFrameGeometry(QWidget& frame, QSettings& settings) {
    const QByteArray stored = settings.value(QString::fromLatin1(kFrameGeometryKey)).toByteArray();
    // restoreGeometry moves a window that would be off every screen back onto one.
    if (!stored.isEmpty() && frame.restoreGeometry(stored))
        return true;
    // Uses the primary screen when the frame has none yet. With no screen at all the geometry is
    // left untouched, and false is still returned.
    const QScreen* screen = frame.screen() ? frame.screen() : QGuiApplication::primaryScreen();
    if (screen)
        frame.setGeometry(InitialFrameGeometry(screen->availableGeometry()));
    return false;
}

void SaveFrameGeometry(const QWidget& frame, QSettings& settings) {
    settings.setValue(QString::fromLatin1(kFrameGeometryKey), frame.saveGeometry());
    // sync writes the value at once instead of waiting for QSettings to flush on its own.
    settings.sync();
}
