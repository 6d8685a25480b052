#pragma once

// Value-change dumps (VCD) as logic-analyzer software writes them, read as polling steps: one
// single-bit channel is the receiver's output, and its level is sampled on a fixed grid (5 ms,
// the monitor's polling step) the way the serial port would have been polled. The level goes on
// CTS, so the steps replay like a capture of a receiver on that line.

#include "CaptureFormat.h"

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TVcdOptions {
    std::string Channel; // the channel's name; empty: the only channel whose level changes
    double StepMs = 5;   // the grid the level is sampled on
};

constexpr double kMinVcdStepMs = 1;
constexpr double kMaxVcdStepMs = 1000;

struct TVcdSteps {
    std::string Channel; // the channel that was read
    std::vector<TCaptureStep> Steps;
};

// True when the input begins as a dump does, with a "$" keyword (ahead of any blank).
bool LooksLikeVcd(std::istream &in);

// Reads the whole dump and samples the channel at every multiple of the step from its first
// value to the dump's last time; the tick of a step is its time in whole milliseconds of the
// dump's clock. A malformed dump, or one whose channel cannot be chosen, gives the error with
// the number of the line at fault (0 when no one line is).
std::optional<TReplayError> ReadVcdSteps(std::istream &in, const TVcdOptions &options,
                                         TVcdSteps &steps);
