#pragma once
// The station's manual: an HTML page made from the README when the station is built,
// installed beside the programs' data (PREFIX/share/vantorel-manager/manual.html) and found
// by the same relative path from the build's bin folder, so Help works from a build too.

#include <QString>
#include <QUrl>

inline constexpr const char* kManualRelativePath = "vantorel-manager/manual.html";

// The manual that belongs to the program in `programDir`: beside it (`programDir`/../share/...),
// else in the data folders of the desktop (XDG_DATA_DIRS). Empty when there is none.
QString StationManualPath(const QString& programDir);
// The places StationManualPath looks, in order (for the message when there is none).
QStringList StationManualPlaces(const QString& programDir);

// Where Help's entries open the manual: its contents or its index.
enum class TManualSection { Contents, Index };
QUrl StationManualUrl(const QString& path, TManualSection section);
