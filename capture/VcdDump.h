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

// What a dump may hold, so that an input that is no dump (/dev/zero, a file without line feeds, a
// comment that never ends) is told as such before it fills the memory. A line of a real dump
// holds a time and the changes at it, or a declaration; a day of a receiver's channel is a few MB.
constexpr std::size_t kMaxVcdLineLength = 65536;
constexpr std::size_t kMaxVcdSectionLength = 65536; // a $comment, $date, ... up to its $end
constexpr std::uint64_t kMaxVcdInputBytes = 256ull << 20;

struct TVcdLevelChange {
    std::uint64_t Time; // in the dump's units
    bool Level;
};

// The chosen channel's level on the grid, sampled as the steps are asked for, so that a long
// dump costs the memory of its changes and not that of its steps.
class TVcdSteps : public TStepSource {
public:
    const std::string &Channel() const { return FChannel; }
    bool Next(TCaptureStep &step) override;

    // The channel's changes (at least one), the milliseconds of a dump unit, the dump's last
    // time and the grid's step.
    void Start(std::string channel, std::vector<TVcdLevelChange> changes, double unitMs,
               std::uint64_t endTime, double stepMs);

private:
    std::string FChannel;
    std::vector<TVcdLevelChange> FChanges;
    double FUnitMs = 1, FStepMs = 5;
    std::int64_t FNextK = 0, FLastK = -1; // steps at k * FStepMs ms
    std::size_t FNextChange = 0;
    bool FLevel = false;
};

// True when the input begins as a dump does, with a "$" keyword (ahead of any blank).
bool LooksLikeVcd(std::istream &in);

// Reads the whole dump and makes steps the channel's level sampled at every multiple of the
// step from its first value to the dump's last time; the tick of a step is its time in whole
// milliseconds of the dump's clock. A malformed dump, or one whose channel cannot be chosen, gives
// the error with the number of the line at fault (0 when no one line is). A dump whose fault is
// in a last line without its line feed was cut off there: its steps up to that line are made,
// and the error comes back with CutOff set.
std::optional<TReplayError> ReadVcdSteps(std::istream &in, const TVcdOptions &options,
                                         TVcdSteps &steps);
