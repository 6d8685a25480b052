#pragma once

// Running the clock helper dcf77-setclock. The programs that show or serve the time hold no
// right to set the clock: they ask the helper, which alone carries cap_sys_time, and pass on its
// answer. Linux only; free of Qt, so the window and the time service share it.

#include "ClockRequest.h"

#include <cstdint>
#include <string>
#include <vector>

struct TClockHelperCall {
    // The command line before the request's two arguments: the helper's path first, then its
    // options. Tests add --dry-run, or put a program in front that takes the right away first.
    std::vector<std::string> Command;
    int TimeoutMs = 5000; // a helper that has not answered by then is killed
};

// The helper beside a program in the folder programDirectory (a build tree), else where the
// install rules put it for a program installed there (bin/../libexec).
std::string FindClockHelper(const std::string &programDirectory);
// The helper for the running program.
TClockHelperCall DefaultClockHelperCall();

// Runs the helper for the UTC instant unixNs, true at the CLOCK_MONOTONIC time monotonicNs, and
// waits for its answer. A refusal's Error is the text to show the user, with what to do.
TClockSetResult RunClockHelper(const TClockHelperCall &call, std::int64_t unixNs,
                               std::int64_t monotonicNs);
