#pragma once
// Waiting for and ending the peer programs the fixtures start (snmpd, in.tftpd, the simulator).

#include <sys/types.h>

namespace TestSupport {

// True when the child ended within `ms`; it is then reaped and its wait status is in
// `status` (when given).
bool WaitForExit(pid_t pid, int ms, int* status = nullptr);

// Sends SIGTERM, then SIGKILL if the child is still there after `ms`, and reaps it.
void TerminateChild(pid_t pid, int ms = 2000);

} // namespace TestSupport
