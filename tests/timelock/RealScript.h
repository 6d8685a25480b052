#pragma once

// The real receiver's recording as a script for the fakes (the modem-line device, the GPIO
// chip): its level changes on whole milliseconds of real time, the analyzer's rate (515 ppm
// fast) taken out so that a second of it lasts a real second.

#include "RealRecording.h"

#include <QByteArray>

#include <cmath>
#include <limits>
#include <sstream>

// The script, and the offset (signal's UTC less the real-time clock, in seconds) it has when
// its first line plays at startMs.
struct TRealScript {
    QByteArray Script;
    double OffsetSeconds = 0;
};

// The stretch from fromS (real seconds from the recording's start) on, for seconds; by default
// the whole recording.
inline bool RealScript(std::int64_t startMs, TRealScript &real, std::string &error,
                       double fromS = 0, double seconds = std::numeric_limits<double>::infinity()) {
    const std::vector<TCaptureStep> steps = ReadRealRecording("pollin-dcf1-1800s.vcd", error, 1);
    if (steps.empty()) return false;
    const TRealGrid grid = FitGrid(steps, TRealGrid{});
    const double scale = 1000 / grid.PeriodMs; // the analyzer's milliseconds to real ones
    const std::int64_t recordingStartMs = std::llround(steps.front().Tick * scale);
    const double fromMs = static_cast<double>(recordingStartMs) + fromS * 1000;
    const double toMs = fromMs + seconds * 1000;
    std::ostringstream script;
    std::int64_t firstMs = -1;
    std::uint8_t mask = 0xFF;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const std::int64_t ms = std::llround(steps[i].Tick * scale);
        if (static_cast<double>(ms) > toMs) break;
        const bool beforeStretch = static_cast<double>(ms) < fromMs;
        const bool lastBefore =
            beforeStretch &&
            (i + 1 == steps.size() || std::llround(steps[i + 1].Tick * scale) >= fromMs);
        if (beforeStretch && !lastBefore) continue;
        // The level at the stretch's start opens the script at its first instant.
        const std::int64_t at = beforeStretch ? std::llround(fromMs) : ms;
        if (firstMs < 0) firstMs = at;
        if (steps[i].Mask == mask) continue;
        mask = steps[i].Mask;
        script << at << " " << int(mask) << "\n";
    }
    real.Script = QByteArray::fromStdString(script.str());
    // Second 0 of 2012-01-10 00:30 UTC plays this long after the script's first line.
    const double zeroMs = grid.ZeroMs * scale - static_cast<double>(firstMs);
    constexpr std::int64_t kZeroUtc = 1326155400;
    real.OffsetSeconds = (static_cast<double>(kZeroUtc) * 1000 - (startMs + zeroMs)) / 1000;
    return true;
}
