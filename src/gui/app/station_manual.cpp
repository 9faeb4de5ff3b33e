/*
 * Lists in order the places the manual may be, picks the first that is a file, and turns a path
 * into a file URL aimed at one of the manual's two anchors.
 */
#include "gui/app/station_manual.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList StationManualPlaces(const QString& programDir) {
    QStringList places;
    // cleanPath folds the "..": program folder /opt/x/bin gives
    // /opt/x/share/vantorel-manager/manual.html. An empty program folder adds only the desktop
    // data folders.
    if (!programDir.isEmpty())
        places << QDir::cleanPath(programDir + QStringLiteral("/../share/") +
                                  QString::fromLatin1(kManualRelativePath));
    for (const QString& dir :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        places << QDir::cleanPath(dir + u'/' + QString::fromLatin1(kManualRelativePath));
    // removeDuplicates keeps the first occurrence, so the place beside the program stays first.
    places.removeDuplicates();
    return places;
}

QString StationManualPath(const QString& programDir) {
    for (const QString& place : StationManualPlaces(programDir))
        if (QFileInfo(place).isFile())
            return place;
    return {};
}

QUrl StationManualUrl(const QString& path, TManualSection section) {
    // absoluteFilePath resolves a relative path against the current folder, as a file URL needs an
    // absolute path.
    QUrl url = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
    // The anchors the manual's generator puts before its two lists.
    url.setFragment(section == TManualSection::Index ? QStringLiteral("index")
                                                     : QStringLiteral("contents"));
    return url;
}
