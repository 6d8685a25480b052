#pragma once

// The clock setter of the programs on Linux: every request runs the clock helper on a worker
// thread, so the window stays responsive and the time service keeps polling while it runs, and
// the answer comes back through the request's done callback, on that worker thread.

#include "ClockHelperClient.h"
#include "ClockRequest.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The CLOCK_MONOTONIC time, in nanoseconds, of the start of the millisecond `tick`, given the
// moment nowNs whose tick is nowTick. Ticks are 32-bit and wrap; a tick is taken as the latest
// one at or before nowTick.
std::int64_t MonotonicNsAtTick(std::uint32_t tick, std::int64_t nowNs, std::uint32_t nowTick);

class TClockHelperSetter {
public:
    // tickCount: the decoders' millisecond count, when it is not the system's (a test's fake).
    explicit TClockHelperSetter(TClockHelperCall call,
                                std::function<std::uint32_t()> tickCount = {});
    // Waits for a helper that is running; requests not yet started are dropped unanswered.
    ~TClockHelperSetter();
    TClockHelperSetter(const TClockHelperSetter &) = delete;
    TClockHelperSetter &operator=(const TClockHelperSetter &) = delete;

    // Returns at once. The request's tick is turned into monotonic time here, on the caller's
    // thread, so a request that waits its turn ages as it should.
    void Request(const TClockRequest &request, TClockDone done);

private:
    struct TJob {
        std::int64_t UnixNs;
        std::int64_t MonotonicNs;
        TClockDone Done;
    };
    void Work();

    const TClockHelperCall FCall;
    const std::function<std::uint32_t()> FTickCount;
    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<TJob> FJobs;
    bool FStopping = false;
    std::thread FWorker; // started by the first request
};

// TClockHelperSetter as the seam the window and the service take.
TClockSetter ClockHelperSetter(TClockHelperCall call);
