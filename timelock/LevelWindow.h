#pragma once

// How long the line was active within a stretch of the time axis, from samples taken at
// irregular instants. Between two samples the level is taken to move linearly from one to the
// other, so an edge between two samples counts as lying halfway between them: on average over
// the sampling phase that is exactly where it lies, which is what lets an average of many
// seconds place an edge below the polling step.

#include <algorithm>

// One stretch between two samples: the line level at each end (0 or 1).
struct TLevelSegment {
    double From, To;
    double LevelFrom, LevelTo;
    double Slope; // level change per millisecond; 0 on the usual stretch without an edge

    TLevelSegment(double from, double to, double levelFrom, double levelTo)
        : From(from), To(to), LevelFrom(levelFrom), LevelTo(levelTo),
          Slope(levelFrom == levelTo ? 0 : (levelTo - levelFrom) / (to - from)) {}

    // Active time within [a, b], a part of the segment.
    double ActiveWithin(double a, double b) const {
        if (Slope == 0) return (b - a) * LevelFrom;
        return (b - a) * (LevelFrom + Slope * ((a + b) / 2 - From));
    }
};

struct TLevelWindow {
    double Start = 0, End = 0;
    double Covered = 0; // time of the window that samples reached
    double Active = 0;  // time of it during which the line was active

    void Open(double start, double end) {
        Start = start;
        End = end;
        Covered = Active = 0;
    }

    void Add(const TLevelSegment &segment) {
        const double a = std::max(segment.From, Start), b = std::min(segment.To, End);
        if (b <= a) return;
        Covered += b - a;
        Active += segment.ActiveWithin(a, b);
    }

    double Length() const { return End - Start; }
    double Coverage() const { return Length() > 0 ? Covered / Length() : 0; }
    // Share of the covered time during which the signal (not the raw line) was active; the
    // receiver's polarity turns the line's inactive time into the signal's active time.
    double SignalShare(bool inverted) const {
        if (Covered <= 0) return -1;
        return (inverted ? Covered - Active : Active) / Covered;
    }
};
