#pragma once
// The station's application icon (an access point sending radio waves) in every size the
// package installs in the hicolor icon theme; the station gives it to all its windows.

#include <QIcon>

// The sizes of the icon, in pixels (square).
inline constexpr int kApplicationIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

QIcon ApplicationIcon();
