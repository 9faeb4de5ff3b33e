#pragma once
// The images of the device monitor, by their numbers: 5 a counter (tree leaf), 6 an expanded
// and 7 a collapsed branch of the statistics tree; 9..12 stations of the roles "STA", "WEB",
// "Client" and "AP", 13 a station without a role. Drawn once, in two sizes.

#include <QIcon>

// Any other number gives an empty icon.
QIcon MonitorImage(int image);
