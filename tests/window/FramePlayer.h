#pragma once

// Plays minutes of DCF77 time code to the window's decoder in virtual time: at every 5 ms
// polling step it puts the signal's line level on the fake serial component, fires the fake poll
// timer and moves the fake tick count on. A minute of signal takes milliseconds.

#include "Dcf77Signal.h"
#include "FakeSerial.h"

#include <cstdint>
#include <utility>
#include <vector>

class TFramePlayer {
public:
    // The signal starts at the UTC minute firstMinuteUtcMs; the polling steps fall phaseMs after
    // each multiple of 5 ms, so a pulse is seen phaseMs after it begins.
    TFramePlayer(TFakePlatform &fake, std::int64_t firstMinuteUtcMs, int phaseMs = 0);

    // The minutes sent, one after another from the first: a pulse of 100 ms (0) or 200 ms (1) at
    // seconds 0 to 58, none at 59. Time past the last minute stays silent.
    std::vector<TTimeCodeBits> Minutes;
    // Stretches of UTC time [from, to) in which the receiver hears nothing.
    std::vector<std::pair<std::int64_t, std::int64_t>> Silences;
    // Stretches of UTC time [from, to) in which the receiver reports a pulse whatever is sent.
    std::vector<std::pair<std::int64_t, std::int64_t>> Spikes;

    // Runs polling steps up to (not including) the UTC instant.
    void RunUntil(std::int64_t utcMs);
    // Runs from where it stands to the given second of minute `minute` (0 is the first) and
    // a little beyond, so that the pulse of that second has been timed and reported.
    void RunToSecondReported(int minute, int second);

    // The UTC instant of the signal at the given fake tick.
    std::int64_t UtcAtTick(std::uint32_t tick) const;
    std::int64_t MinuteStartUtcMs(int minute) const { return FFirstMinuteMs + minute * 60'000LL; }

private:
    std::uint8_t MaskAt(std::int64_t utcMs) const;

    TFakePlatform &FFake;
    std::int64_t FFirstMinuteMs;
    std::int64_t FNextStepMs;
    std::uint32_t FStartTick;
};

// The time code that announces the civil minute given (sent during the minute before it).
TTimeCodeBits CodeOf(int year, int month, int day, int hour, int minute, bool summer = true);
