#include "gui/app/application.h"

#include "gui/app/main_settings.h"
#include "gui/app/message_box.h"

QString UnsupportedErrorText(const QString& message) {
    return QStringLiteral("UnSupport Error Occur : %1 \r\nApplication will close now, Please "
                          "contact us to solve this problem ! ")
        .arg(message);
}

bool HandleApplicationError(const std::exception& error) {
    const auto* known = dynamic_cast<const EError*>(&error);
    const QString message = known ? known->Message() : QString::fromLocal8Bit(error.what());
    if (dynamic_cast<const EMaskEditError*>(&error)) {
        ShowMessageBox(nullptr, QMessageBox::Critical, QString::fromLatin1(kAppTitle), message);
        return true;
    }
    ShowMessageBox(nullptr, QMessageBox::Critical, QString::fromLatin1(kAppTitle),
                   UnsupportedErrorText(message));
    QCoreApplication::exit(1);
    return false;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleApplicationError(error);
    } catch (...) {
        HandleApplicationError(std::runtime_error("unknown error"));
    }
    return false;
}
