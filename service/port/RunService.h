#pragma once

// dcf77d run whole: the port opened with the program's own serial component on a poll thread of
// its own, every step through the time service's core, the sinks and the status file, until
// SIGTERM, SIGINT or SIGHUP, or until the port vanishes.

#include "ServiceOptions.h"

// Takes SIGINT, SIGTERM, SIGHUP and SIGUSR1 for itself: call it before any other thread is started,
// so that none of them is picked to receive those. Returns the exit code.
int RunService(const TServiceOptions &options);
