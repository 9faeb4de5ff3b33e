#include "gui/app/version_info.h"

#include <QSysInfo>
#include <QtGlobal>

QString OSVersionText() {
    const QString kernel = QSysInfo::kernelType();
    if (kernel.isEmpty())
        return QStringLiteral("OS Unknown");
    QString text =
        kernel.front().toUpper() + kernel.mid(1) + QLatin1Char(' ') + QSysInfo::kernelVersion();
    const QString product = QSysInfo::prettyProductName();
    if (!product.isEmpty())
        text += QStringLiteral(" (%1)").arg(product);
    return text;
}

QString ToolkitVersionText() {
    return QStringLiteral("Qt %1").arg(QString::fromLatin1(qVersion()));
}

QString ProgramVersionText() {
    return QStringLiteral(VANTOREL_VERSION);
}
