#pragma once

// Finds the minute mark, the second without a pulse, among the locked seconds. Every second
// votes for its place in the minute (its count modulo 60): a missing pulse for, a pulse against,
// older votes fading minute by minute. A dropped pulse stands out once and fades; the mark comes
// back at the same place every minute. The place is taken only when it stands clearly above every
// other, and a new place is taken only on the same terms, so noise moves nothing.

#include <array>
#include <cstdint>

enum class TPulseSeen : std::uint8_t { Unclear, Present, Absent };

class TMarkFinder {
public:
    // Votes with one second. Returns true when this vote made a place stand out that differs
    // from the one held so far (or the first one).
    bool Vote(std::int64_t seq, TPulseSeen pulse);
    bool Known() const { return FMarkSlot >= 0; }
    // 0..59 for a second counted since the phase was acquired; -1 while the mark is not known.
    int SecondOfMinute(std::int64_t seq) const;
    // An inserted leap second: the second counted at seq is second 60, and the next minute starts
    // one count later than before.
    void InsertLeapSecond() { ++FShift; }
    void Forget() { *this = TMarkFinder{}; }

private:
    int Slot(std::int64_t seq) const;

    std::array<double, 60> FScore{};
    std::int64_t FShift = 0; // leap seconds inserted since the phase was acquired
    int FMarkSlot = -1;
};
