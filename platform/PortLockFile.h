#pragma once

// The lock file that the serial library takes for a port (a "LCK..<name>" file in the system's
// lock folder, holding the PID and program of its holder), read back to say why a port was
// refused: the serial library reports a lock held by another program, or one left behind that
// this user may not remove, as a permission error, which the device's own rights do not explain.

#include <optional>
#include <string>

struct TPortLock {
    std::string Path;     // /run/lock/LCK..ttyS0
    std::string Owner;    // the user who owns the file
    long long Pid = 0;    // its holder, 0 when the file names none
    std::string Program;  // the holder's program as the file names it, may be empty
    bool Running = false; // the holder still runs
};

// The lock file the serial library uses for the device, or nothing when there is none (or on
// systems without lock files).
std::optional<TPortLock> FindPortLock(const std::string &device);

// "/dev/ttyS0: busy - held by dcf77-monitor (PID 4242, user alice; lock file /run/lock/LCK..ttyS0)"
// or, for a holder that has gone: "/dev/ttyS0: locked by /run/lock/LCK..ttyS0, a lock file of
// user alice left behind by PID 4242 (dcf77-monitor), which no longer runs; this user may not
// remove it - remove it: sudo rm /run/lock/LCK..ttyS0"
std::string PortLockText(const std::string &device, const TPortLock &lock);
