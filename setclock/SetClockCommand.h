#pragma once

// The clock helper's work, apart from main() so that tests run it with a fake clock: check the
// request, add the monotonic time elapsed since the instant was true, set the clock (or, in a dry
// run, say what it would set), and answer with an exit status and at most one line.

#include "HelperFileRights.h"
#include "SetClockProtocol.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The two clocks the helper uses, and its own file's rights for the advice on a missing right.
class TSetClockSystem {
public:
    virtual ~TSetClockSystem() = default;
    virtual std::int64_t MonotonicNs() = 0;
    // Sets CLOCK_REALTIME; returns 0 or the errno value of the refusal.
    virtual int SetRealtimeNs(std::int64_t unixNs) = 0;
    virtual THelperFileRights FileRights(const std::string &path) = 0;
};

struct TSetClockOutput {
    int Exit = SetClockDone;
    std::string Out; // standard output: a dry run's report, --help, --version
    std::string Err; // standard error: the one line of a refusal
};

// args: the arguments without the program's name. firstYear: the first of the hundred years in
// which an instant is accepted (the build year). programPath: the helper's own file, named in
// the advice on a missing right.
TSetClockOutput RunSetClock(const std::vector<std::string_view> &args, TSetClockSystem &system,
                            int firstYear, const std::string &programPath);
