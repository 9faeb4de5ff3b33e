#pragma once
// An override cursor for the lifetime of a scope (the wait cursor by default).

#include <QGuiApplication>

class TCursorScope {
public:
    explicit TCursorScope(Qt::CursorShape shape = Qt::WaitCursor) {
        QGuiApplication::setOverrideCursor(shape);
    }
    ~TCursorScope() { QGuiApplication::restoreOverrideCursor(); }
    TCursorScope(const TCursorScope&) = delete;
    TCursorScope& operator=(const TCursorScope&) = delete;
};
