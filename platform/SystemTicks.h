#pragma once

// What the decoder asks of the computer's clocks.

#include <cstdint>

// The system's millisecond counter since start-up, as an unsigned 32-bit count that wraps after
// about 49.7 days: on Linux CLOCK_MONOTONIC, the clock that Qt's timers run on.
std::uint32_t SystemTickCount();
