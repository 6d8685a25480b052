#pragma once

// TModemLineWaiter: a thread that sleeps in the serial driver until one of the four modem input
// lines changes (TIOCMIWAIT on Linux, WaitCommEvent on Windows), stamps the monotonic clock as
// the wait returns, reads the lines once and queues the change with its instant. The stepping
// side takes the queue together with the instant through which it is complete, so a change is
// never stamped before a grid point and handed over after it was stepped. Between changes it
// costs nothing. Free of Qt: it works on the port's native handle.
//
// A driver that cannot wait is told apart before the thread starts (Unsupported), and one that
// takes the wait but never returns from it is found by CrossCheck: the lines read directly show a
// level that no change announced, or the driver counted changes that the waiter never reported.
// Either way the owner polls instead.

#include "GridStepper.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
using TPortHandle = void *; // HANDLE, opened for overlapped use
#else
using TPortHandle = int;
#endif

class TModemLineWaiter {
public:
    using TClock = std::function<std::int64_t()>; // monotonic ns
    // Called on the waiter's thread after each reading: whether the waiting failed, and the
    // instant of the change it queued, or -1 when it queued none (the lines went and came back
    // between two readings, or the reading failed).
    using TNotify = std::function<void(bool failed, std::int64_t changeNs)>;

    // Why this port's driver cannot wait for line changes; empty when it can.
    static std::string Unsupported(TPortHandle port);

    // Starts waiting; the first change queued is the lines as they were at the start.
    TModemLineWaiter(TPortHandle port, TClock now, TNotify notify);
    // Ends the wait and joins the thread; the port is left open.
    ~TModemLineWaiter();
    TModemLineWaiter(const TModemLineWaiter &) = delete;
    TModemLineWaiter &operator=(const TModemLineWaiter &) = delete;

    struct TTaken {
        std::vector<TLineEdge> Edges; // in the order of their instants
        std::int64_t CompleteThroughNs = 0;
    };
    // The changes queued since the last call, and the instant up to which there are no others.
    TTaken Take();

    // Why waiting stopped (the device vanished, the driver failed); empty while it works.
    std::string Failure() const;
    enum class TCheck {
        Agrees,  // the lines and the driver's counts are as announced
        Suspect, // they are not, but a change may be on its way: check again shortly
        Silent,  // they were not twice, with nothing reported in between: the wait never wakes
    };
    // Reads the lines (and where the driver has them, its change counts) directly and compares
    // them with what the waiter reported.
    TCheck CrossCheck();

private:
    void Run();
    bool Report(long long counts = -1);
    bool ReadMask(std::uint8_t &mask);
    void Fail(const std::string &why);

    const TPortHandle FPort;
    const TClock FNow;
    const TNotify FNotify;

    mutable std::mutex FLock;
    std::vector<TLineEdge> FQueue;
    std::uint8_t FAnnounced = 0;    // the mask of the latest change queued
    std::uint64_t FReports = 0;     // readings after a wake-up so far, changed or not
    long long FCountsReported = -1; // the driver's change count at the latest reading
    bool FSuspect = false;          // a cross-check found something not reported
    std::uint64_t FSuspectAt = 0;   // FReports then
    std::string FFailure;

    std::atomic<bool> FStop{false};
    std::atomic<bool> FDone{false};
#ifdef _WIN32
    void *FStopEvent = nullptr;
#endif
    std::thread FThread; // last: starts once everything above is set
};
