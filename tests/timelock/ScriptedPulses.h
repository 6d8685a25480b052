#pragma once

// Pulses of minutes the generator does not make: a leap second, a time code that jumps, a
// silent stretch, single spikes at chosen instants. The instants given to PulseAt count the
// transmitter's milliseconds without a break, leap second included; SentMsOf says at which of
// them a UTC instant was sent, which is what a test holds the lock's reports against.

#include "Dcf77Noise.h"
#include "Dcf77Signal.h"

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

class TScriptedPulses : public TPulseSource {
public:
    using TSpan = std::pair<std::int64_t, std::int64_t>; // [from, to) in sent milliseconds

    // A leap second is inserted before the UTC instant leapAtUnixMs (a month's start) unless 0.
    explicit TScriptedPulses(std::int64_t leapAtUnixMs = 0) : FLeapAt(leapAtUnixMs) {}

    // From JumpAtMs on, the code sent is that of JumpByMs later (a whole number of seconds).
    std::int64_t JumpAtMs = std::numeric_limits<std::int64_t>::max();
    std::int64_t JumpByMs = 0;
    std::vector<TSpan> Silent; // no pulse at all
    std::vector<TSpan> Spikes; // the level turned over

    bool PulseAt(std::int64_t sentMs) const override {
        for (const TSpan &span : Silent)
            if (sentMs >= span.first && sentMs < span.second) return false;
        bool level = CleanPulseAt(sentMs);
        for (const TSpan &span : Spikes)
            if (sentMs >= span.first && sentMs < span.second) level = !level;
        return level;
    }

    std::int64_t SentMsOf(std::int64_t utcMs) const {
        std::int64_t sent = utcMs;
        if (sent - JumpByMs >= JumpAtMs) sent -= JumpByMs;
        if (FLeapAt != 0 && utcMs >= FLeapAt) sent += 1000;
        return sent;
    }

private:
    static constexpr std::int64_t kMinuteMs = 60000;

    bool CleanPulseAt(std::int64_t sentMs) const {
        if (FLeapAt != 0 && sentMs >= FLeapAt - kMinuteMs && sentMs < FLeapAt + 1000) {
            // The leap minute: 61 seconds, second 59 a 0 bit, second 60 without a pulse.
            const std::int64_t into = sentMs - (FLeapAt - kMinuteMs);
            const std::int64_t second = into / 1000;
            if (second >= 59) return second == 59 && into % 1000 < 100;
            return PulseOfCode(BitsCarrying(FLeapAt), second, into % 1000);
        }
        std::int64_t utcMs = sentMs;
        if (FLeapAt != 0 && utcMs >= FLeapAt + 1000) utcMs -= 1000;
        if (utcMs >= JumpAtMs) utcMs += JumpByMs;
        const std::int64_t minute = utcMs / kMinuteMs * kMinuteMs;
        const std::int64_t into = utcMs - minute;
        if (into / 1000 == 59) return false;
        return PulseOfCode(BitsCarrying(minute + kMinuteMs), into / 1000, into % 1000);
    }

    static bool PulseOfCode(const TTimeCodeBits &bits, std::int64_t second, std::int64_t ms) {
        return ms < (bits[second] != 0 ? 200 : 100);
    }

    // The code of the frame that carries the minute starting at this UTC instant. A2 is set in
    // the frames sent during the hour before the leap second.
    const TTimeCodeBits &BitsCarrying(std::int64_t minuteUtcMs) const {
        if (minuteUtcMs != FCachedMinute) {
            TCivilMinute civil = CivilMinuteAt(minuteUtcMs / 1000);
            civil.LeapSecondAhead =
                FLeapAt != 0 && minuteUtcMs <= FLeapAt && minuteUtcMs >= FLeapAt - 59 * kMinuteMs;
            FCachedBits = EncodeTimeCode(civil);
            FCachedMinute = minuteUtcMs;
        }
        return FCachedBits;
    }

    std::int64_t FLeapAt;
    mutable std::int64_t FCachedMinute = -1;
    mutable TTimeCodeBits FCachedBits{};
};
