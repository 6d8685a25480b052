#pragma once

// The time code accumulated across minutes. A weak signal reads few minutes whole, but every
// frame says something about every part of the time: each bit's soft value (its reading with its
// confidence) is kept for the latest frames, and every candidate value of each part gets the
// evidence of every frame: the minute of the day advancing by one a minute, the date constant
// since the latest midnight, the zone constant since its latest change. A part is believed only
// when its best candidate leads every other by a margin; the time of the newest minute is given
// only when every part is believed and the result is a real date with its weekday.
//
// Adding a frame costs a copy of its bits; a decision is bounded by the frames kept and the
// candidates (1440 minutes of the day and the date's fields), and allocates nothing.

#include "MinuteCode.h"

#include <array>
#include <cstdint>
#include <optional>

class TCodeEvidence {
public:
    explicit TCodeEvidence(const TCodeLayout &layout = kDcf77Layout)
        : FLayout(layout), FMinuteCode(layout) {}

    // One minute's frame, read at the second 0 counted seq (every frame of one count of
    // seconds; Clear when that count starts anew).
    void Add(std::int64_t seq, const TReadFrame &frame);
    void Clear() { FCount = FNext = 0; }
    // The minute the newest frame carries, when every part leads by the margin.
    std::optional<TDecodedMinute> Decide(int referenceYear) const;

    static constexpr int kFrames = 40;
    static constexpr int kMinutesPerDay = 1440;

private:
    // The bits from the minute field's first bit to the hour's parity bit, as +1/-1, for every
    // minute of the day.
    struct TMinuteOfDayCode {
        static constexpr int kMaxBits = 16;
        int FirstBit = 0, Bits = 0;
        std::array<std::array<std::int8_t, kMaxBits>, kMinutesPerDay> Sign{};
        explicit TMinuteOfDayCode(const TCodeLayout &layout);
    };

    struct TFrameEvidence {
        std::int64_t Seq = 0;
        std::array<float, kCodeBits> Llr{}; // > 0: a 1 bit is likelier, in nats
    };
    const TFrameEvidence &Frame(int age) const; // 0: the newest
    int MinutesBefore(int age) const;
    // The best value of a field over summed soft values and its lead over the runner-up; with
    // otherOnes (the ones the date's other fields hold) >= 0, the date's parity bit counts too.
    struct TBest {
        int Value = -1;
        double Lead = 0;
    };
    TBest BestOfField(const std::array<double, kCodeBits> &sums, TCodeField field,
                      int otherOnes) const;

    TCodeLayout FLayout;
    TMinuteOfDayCode FMinuteCode;
    std::array<TFrameEvidence, kFrames> FFrames{};
    int FCount = 0, FNext = 0;
};
