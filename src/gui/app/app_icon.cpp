#include "gui/app/app_icon.h"

QIcon ApplicationIcon() {
    // The resource lives in this static library: referencing its initializer keeps the
    // linker from dropping it.
    Q_INIT_RESOURCE(app_icon);
    QIcon icon;
    for (const int size : kApplicationIconSizes)
        icon.addFile(QStringLiteral(":/icons/%1x%1/vantorel-manager.png").arg(size),
                     QSize(size, size));
    return icon;
}
