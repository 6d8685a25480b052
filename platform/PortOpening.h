#pragma once

// A headless program's receiver, opened on its poll thread (a serial port with RTS and DTR
// raised, or a GPIO line) while the calling thread waits for a request to stop. An open may not
// return: a driver whose open hangs, or a lock file swapped for a FIFO just after it was looked at
// (see PortLockFile.h). A stop request is honoured all the same, at once, rather than after the
// open.

#include "PollThread.h"

#include <csignal>
#include <functional>
#include <string>

struct TOpeningSteps {
    std::function<void()> Open;    // runs on the poll thread; keeps what it opened
    std::function<void()> Release; // on the poll thread: releases it, after a stop came late
    // The device whose lock file this process may have taken ("/dev/ttyS0"); empty for a
    // receiver without one (a GPIO line).
    std::string LockedDevice;
};

// Runs the open and returns 0, or the stop signal that came first. The poll thread may then be
// held in the open for good, so the caller ends the process with _exit, without joining it; the
// port is not held: a lock file that this process took for it is already removed, and what an
// open that returned meanwhile had opened is released.
// Stop signals must be blocked in every thread (the calling thread takes them with
// sigtimedwait); a signal outside stopSignals stays pending for whoever waits for it later.
int OpenUnlessStopped(TPollThread &thread, const TOpeningSteps &steps, const sigset_t &stopSignals);
