#pragma once

// Setting the computer's clock. The program never asks to run as root: on Linux it needs only
// the right to set the time (CAP_SYS_TIME), which the README explains how to grant.

#include <cstdint>
#include <string>

struct TClockSetResult {
    bool Ok = false;
    std::string Error; // what went wrong and what to do about it, for the user
};

// Sets the system's real-time clock to the UTC instant unixMs (milliseconds since 1970).
TClockSetResult SetSystemClockUtc(std::int64_t unixMs);

// The text for a refusal with the given errno value.
std::string ClockRefusalText(int error);
