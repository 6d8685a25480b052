#pragma once

// The lock file that the serial library takes for a port (a "LCK..<name>" file in the system's
// lock folder, holding the PID and program of its holder), read back to say why a port was
// refused: the serial library reports a lock held by another program, or one left behind that
// this user may not remove, as a permission error, which the device's own rights do not explain.
// The lock folder is one that every user may write to, so whatever stands at the name may have
// been planted: it is read without following a link, without waiting on a pipe and only as far
// as a lock file goes, and what it says is shown only as printable text.

#include <optional>
#include <string>

struct TPortLock {
    std::string Path;     // /run/lock/LCK..ttyS0
    std::string Owner;    // the user who owns the file
    long long Pid = 0;    // its holder, 0 when the file names none
    std::string Program;  // the holder's program as the file names it (printable), may be empty
    bool Running = false; // the holder still runs
    // Why it is no lock file and was not read, e.g. "a FIFO"; empty for a lock file.
    std::string NotALockFile;
};

// A lock file is a line with the PID, one with the program and one with the host; more than
// this is no lock file.
constexpr long long kPortLockMaxBytes = 1024;
// The longest program name shown; a longer one is cut.
constexpr std::size_t kPortLockProgramShown = 64;

// The lock file the serial library uses for the device, or nothing when there is none (or on
// systems without lock files).
std::optional<TPortLock> FindPortLock(const std::string &device);

// Asked before the port is opened, since the serial library would open and read what stands at
// the lock file's name as it finds it (waiting for ever on a FIFO, reading a link to /dev/zero
// until memory runs out): the refusal when that is no lock file, or empty.
std::string RefusedPortLock(const std::string &device);

// "/dev/ttyS0: busy - held by dcf77-monitor (PID 4242, user alice; lock file /run/lock/LCK..ttyS0)"
// or, for a holder that has gone: "/dev/ttyS0: locked by /run/lock/LCK..ttyS0, a lock file of
// user alice left behind by PID 4242 (dcf77-monitor), which no longer runs; this user may not
// remove it - remove it: sudo rm /run/lock/LCK..ttyS0", or, for something else at the name:
// "/dev/ttyS0: /run/lock/LCK..ttyS0, where the port's lock file goes, is a FIFO, of user
// mallory: not a lock file, not opened - remove it: sudo rm /run/lock/LCK..ttyS0"
std::string PortLockText(const std::string &device, const TPortLock &lock);

// Removes the device's lock file if it names this process as its holder: for a program that ends
// while its own open of the port has not returned.
void RemoveOwnPortLock(const std::string &device);
