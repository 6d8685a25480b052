#pragma once

// The share of the latest seconds (up to five minutes of them) for which something held: how
// the lock sums up a stretch of reception in one figure.

#include <array>
#include <cstdint>

class TRecentShare {
public:
    static constexpr int kSeconds = 300;

    void Note(bool held) {
        if (FFilled == kSeconds)
            FCount -= FHeld[FNext];
        else
            ++FFilled;
        FHeld[FNext] = held ? 1 : 0;
        FCount += FHeld[FNext];
        FNext = (FNext + 1) % kSeconds;
    }
    // 0 before any second was noted.
    double Share() const { return FFilled > 0 ? static_cast<double>(FCount) / FFilled : 0; }

private:
    std::array<std::uint8_t, kSeconds> FHeld{};
    int FNext = 0, FFilled = 0, FCount = 0;
};
