/*
 * Assembles the About box's version texts from QSysInfo, qVersion and the version macros of the
 * build.
 */
#include "gui/app/version_info.h"

#include "program_version.h"

#include <QSysInfo>
#include <QtGlobal>

QString OSVersionText() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel.isEmpty())
        return QStringLiteral("OS Unknown");
    // Only the first letter is raised: "linux" and "6.1" give "Linux 6.1".
    QString text =
        kernel.front().toUpper() + kernel.mid(1) + QLatin1Char(' ') + QSysInfo::kernelVersion();
    const QString product = QSysInfo::prettyProductName();
    // The product name is added in parentheses only when the platform reports one.
    if (!product.isEmpty())
        text += QStringLiteral(" (%1)").arg(product);
    return text;
}

QString ToolkitVersionText() {
    return QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
}

TProgramVersion ProgramVersion() {
    return {VANTOREL_VERSION_MAJOR, VANTOREL_VERSION_MINOR, VANTOREL_VERSION_PATCH,
            VANTOREL_BUILD_NUMBER};
}

QString VersionText(const TProgramVersion& version) {
    return QStringLiteral("%1.%2.%3.%4")
        .arg(version.Major)
        .arg(version.Minor)
        .arg(version.Patch)
        .arg(version.Build);
}

QString ProgramVersionText() {
    return VersionText(ProgramVersion());
}
