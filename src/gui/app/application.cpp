/*
 * Catches exceptions that leave event delivery in TApplication::notify and passes them to
 * HandleApplicationError. The handler shows an error box, then either lets the program go on or
 * asks the event loop to exit with code 1.
 */
#include "gui/app/application.h"

#include "gui/app/main_settings.h"
#include "gui/app/qt_dialog_services.h"

QString UnsupportedErrorText(const QString& message) {
    return QStringLiteral("UnSupport Error Occur : %1 \r\nApplication will close now, Please "
                          "contact us to solve this problem ! ")
        .arg(message);
}

bool HandleApplicationError(const std::exception& error, TDialogServices* services) {
    const auto* known = dynamic_cast<const EError*>(&error);
    // An EError gives its own message; any other exception's what() is decoded in the local 8-bit
    // encoding.
    const QString message = known ? known->Message() : QString::fromLocal8Bit(error.what());
    TQtDialogServices plain;
    // Without services, a plain TQtDialogServices on the stack shows the box.
    TDialogServices& boxes = services ? *services : plain;
    const QString caption = QString::fromLatin1(kAppTitle);
    // A mask edit error shows its message unchanged and the program goes on.
    if (dynamic_cast<const EMaskEditError*>(&error)) {
        boxes.ErrorBox(nullptr, message, caption);
        return true;
    }
    boxes.ErrorBox(nullptr, UnsupportedErrorText(message), caption);
    // Asks the event loop to quit once the box has closed.
    QCoreApplication::exit(1);
    return false;
}

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        HandleApplicationError(error, m_services);
    } catch (...) {
        // Exceptions not derived from std::exception are reported as "unknown error".
        HandleApplicationError(std::runtime_error("unknown error"), m_services);
    }
    // An event that threw counts as not handled.
    return false;
}
