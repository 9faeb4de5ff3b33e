#pragma once
// The application object with the station's error handler: no exception leaves the event
// loop. Invalid input of a masked edit is shown and the program goes on; any other error is
// shown as "UnSupport Error Occur : ..." and the program ends (the event loop quits with
// exit code 1, so the frame window still writes its trap log and settings).

#include "core/common/error.h"

#include <QApplication>

// Input that does not fit a masked edit's mask.
class EMaskEditError : public EError {
public:
    using EError::EError;
};

// The text shown for an error that nothing handled.
QString UnsupportedErrorText(const QString& message);
// Handles an exception that reached the event loop; returns true when the program goes on.
bool HandleApplicationError(const std::exception& error);

class TApplication : public QApplication {
public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};
