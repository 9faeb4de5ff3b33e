/*
 * Polls the child with non-blocking waitpid every 5 ms until it ends or time runs out, and
 * escalates from SIGTERM to SIGKILL when it will not stop.
 */
#include "support/child_process.h"

#include <QElapsedTimer>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace TestSupport {

bool WaitForExit(pid_t pid, int ms, int* status) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        int local = 0;
        const pid_t r = ::waitpid(pid, &local, WNOHANG);
        // ECHILD means there is no such child left to reap, so it counts as ended and the status
        // stays 0.
        if (r == pid || (r < 0 && errno == ECHILD)) {
            if (status)
                *status = local;
            return true;
        }
        if (clock.elapsed() >= ms)
            return false;
        QThread::msleep(5);
    }
}

void TerminateChild(pid_t pid, int ms) {
    ::kill(pid, SIGTERM);
    if (!WaitForExit(pid, ms)) {
        ::kill(pid, SIGKILL);
        WaitForExit(pid, ms);
    }
}

} // namespace TestSupport
