#pragma once

// Finds the second's start in a signal whose phase is not yet known: the line's level is summed
// into 100 bins of 10 ms over a nominal 1000 ms second, the older seconds fading out, and once a
// second the bins are searched for the place where a 100 ms pulse begins after a quiet stretch
// (400 ms for DCF77; the stretch that every second of the station leaves before its pulse).
// Noise spreads evenly over the bins and only lifts the floor; the pulses pile up in the same
// bins second after second. The sign of the match gives the receiver's polarity.

#include "LevelWindow.h"

#include <array>
#include <cstdint>
#include <optional>

struct TCoarseFix {
    double EdgeMs; // a pulse start on the time axis (any second's)
    bool Inverted; // the line drops for a pulse
};

class TCoarsePhase {
public:
    // The stretch before a pulse start that no pulse of the station reaches, in ms.
    explicit TCoarsePhase(double quietMs = 400) : FQuietBins(static_cast<int>(quietMs / kBinMs)) {}

    // Sums one stretch between samples into the bins it covers.
    void Add(const TLevelSegment &segment);
    // Called at every step; searches the bins when a new nominal second began. Returns a fix once
    // the same place has stood out for three searches in a row.
    std::optional<TCoarseFix> Search(double nowMs);
    void Forget();
    // A fix that proved to be no second's start (JJY's 0 bits, turned round, show pulses that
    // begin 800 ms in): this place with this polarity is passed over for a while.
    void Reject(const TCoarseFix &fix);

private:
    static constexpr int kBins = 100;
    static constexpr double kBinMs = 10;
    int FQuietBins;
    std::array<double, kBins> FActive{}, FCovered{};
    std::int64_t FSearchedSecond = -1;
    int FLastBin = -1;
    bool FLastInverted = false;
    int FStableSearches = 0;
    int FRejectedBin = -1;
    bool FRejectedInverted = false;
    int FRejectSearchesLeft = 0;
};
