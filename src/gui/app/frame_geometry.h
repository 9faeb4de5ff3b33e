#pragma once
// Where the frame window opens: at the first start a large share of the screen (the children
// it tiles must stay readable), afterwards where and as large as the operator left it. Kept in
// the station's settings ("Window/Frame Geometry", QWidget::saveGeometry's form, which holds
// the maximised state too).

#include <QRect>

class QSettings;
class QWidget;

inline constexpr const char* kFrameGeometryKey = "Window/Frame Geometry";

// The frame's geometry at the first start on a screen whose free area is `available`: nine
// tenths of it in each direction, centred.
QRect InitialFrameGeometry(const QRect& available);

// Gives `frame` (not yet shown) its stored geometry, or the initial one on its screen when
// none is stored or the stored one cannot be used. Returns whether a stored one was used.
bool RestoreFrameGeometry(QWidget& frame, QSettings& settings);
// Stores the frame's geometry (and whether it is maximised) for the next start.
void SaveFrameGeometry(const QWidget& frame, QSettings& settings);
