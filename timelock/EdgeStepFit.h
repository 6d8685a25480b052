#pragma once

// Where the pulse begins within a window around its predicted start: the instant that best
// splits the window into a quiet part and an active part, the least-squares step between the
// receiver's quiet and pulse levels. With a clean receiver (levels 0 and 1) that is the split at
// which the least time disagrees (active before it plus quiet after it): a short spike before
// the edge or a short gap after it costs only its own length at the true edge, while any other
// split costs more, so the edge is placed by the pulse and not by what chatters around it. A
// pulse in fragments fills only part of its time; measured against its own level (halfway
// between the learnt levels) it still splits the window where it begins. Only an instant at which
// the signal rises can be the best split; the window keeps each of those with the times summed
// up to it. Between two samples the level changes halfway, as TLevelSegment takes it.

#include "LevelWindow.h"

#include <array>
#include <optional>

class TEdgeStepFit {
public:
    void Open(double start, double end);
    void Add(const TLevelSegment &segment);

    // The best split as an offset from the window's middle, when the window was covered, the
    // level changed few enough times to tell, and the split beats the window's two ends (no
    // edge at all) by at least minMarginMs (of a clean receiver's disagreeing time). The levels
    // are the signal's shares of active time between pulses and inside them.
    std::optional<double> Edge(bool inverted, double minCoverage, double minMarginMs,
                               double quietLevel = 0, double pulseLevel = 1) const;

    // The edge placed by the active time within halfWidthMs of a first estimate (an offset from
    // the window's middle, as Edge gives it): a step from the quiet to the pulse level at T
    // makes that time quiet * (T - a) + pulse * (b - T), so T follows from the time measured.
    // A pulse in fragments makes the best split late (the split skips the fragments lost first)
    // but its active time, on average, is exactly what its level says; this is unbiased where
    // the split is not. The offset is kept within the stretch.
    double AreaEdge(double aroundOffsetMs, double halfWidthMs, bool inverted, double quietLevel,
                    double pulseLevel) const;

private:
    // The signal's active time on the window's axis up to the instant t, from the changes kept.
    double SignalActiveUpTo(double t, bool inverted) const;
    // A change of the line's level, and the window's sums up to it.
    struct TChange {
        double AtMs;
        bool LineRises;
        double CoveredBefore, ActiveBefore;
        double StepActiveBefore; // the same with the level taken to change at once, at AtMs
    };
    static constexpr std::size_t kMaxChanges = 24; // more: the window chatters, nothing to tell

    TLevelWindow FWindow;
    std::array<TChange, kMaxChanges> FChanges{};
    std::size_t FCount = 0;
    bool FOverflow = false;
};
