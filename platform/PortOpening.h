#pragma once

// A headless program's port, opened on its poll thread with RTS and DTR raised for the receiver,
// while the calling thread waits for a request to stop. An open may not return: a driver whose
// open hangs, or a lock file swapped for a FIFO just after it was looked at (see PortLockFile.h).
// A stop request is honoured all the same, at once, rather than after the open.

#include "BlockSerial.h"
#include "PollThread.h"

#include <csignal>
#include <memory>
#include <string>

struct TPortOpening {
    std::unique_ptr<TBlockSerial> Serial; // open, RTS and DTR raised; empty when it failed
    std::string Error;                    // why it failed
    // The stop signal that came first, or 0. The poll thread may then be held in the open for
    // good, so the caller ends the process with _exit, without joining it; the port is not
    // held: a lock file that this process took for it is already removed.
    int StopSignal = 0;
};

// Stop signals must be blocked in every thread (the calling thread takes them with
// sigtimedwait); a signal outside stopSignals stays pending for whoever waits for it later.
TPortOpening OpenPortUnlessStopped(TPollThread &thread, const std::string &port,
                                   const sigset_t &stopSignals);
