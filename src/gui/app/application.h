#pragma once
// The application object with the station's error handler: no exception leaves the event
// loop. Invalid input of a masked edit is shown and the program goes on; any other error is
// shown as "UnSupport Error Occur : ..." and the program ends (the event loop quits with
// exit code 1, so the frame window still writes its trap log and settings).

#include "core/common/error.h"

#include <QApplication>

class TDialogServices;

// Input that does not fit a masked edit's mask.
class EMaskEditError : public EError {
public:
    using EError::EError;
};

// The text shown for an error that nothing handled.
QString UnsupportedErrorText(const QString& message);
// Handles an exception that reached the event loop; returns true when the program goes on.
// The box is shown through `services`; without them (before the frame window exists, after
// it is gone) as a plain message box.
bool HandleApplicationError(const std::exception& error, TDialogServices* services);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // The services through which the error handler shows its box: the frame window's, set
    // while it exists. The handler has no window to ask for them, so the application
    // object keeps them.
    void SetDialogServices(TDialogServices* services) { m_services = services; }
    TDialogServices* DialogServices() const { return m_services; }

private:
    TDialogServices* m_services = nullptr;
};
