#pragma once

// dcf77d --replay FILE: a capture or a logic analyzer's dump played in real time in place of a
// port, each step at its recorded tick, through the same core, lock and sinks as a port's
// steps, so that what chronyd, ntpd and the status and metrics files would get from that
// receiver can be seen without it. Qt-free; it ends at the recording's end or at SIGTERM,
// SIGINT or SIGHUP.

#include "ServiceOptions.h"

int RunReplayService(const TServiceOptions &options);
