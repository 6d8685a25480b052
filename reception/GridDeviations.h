#pragma once

// Where each pulse began against the lock's second grid. The lock reads a second about 200 ms
// after its start, so a pulse is held until the second nearest to it is known: a pulse up to
// half a second before a second's start, or after it, belongs to that second. A pulse start is
// measured against the nearest of the station's pulse starts in that second: its start, and on MSF
// the start of a B bit's pulse 200 ms in.

#include "ReceptionFigures.h"
#include "StationPulses.h"

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

class TGridDeviations {
public:
    explicit TGridDeviations(const TStationPulses &station = StationPulses(TStationId::Dcf77));

    void AddPulseStart(double startMs);
    // A second of the grid, as the lock read it.
    void AddSecond(double secondStartMs);
    // The lock let go of its phase: pulses wait for a new grid.
    void DropGrid();
    // Oldest first, those of the last kDeviationMinutes before nowMs.
    std::vector<TGridDeviation> Since(double nowMs) const;

private:
    void Keep(double startMs, double secondStartMs);

    const TStationPulses *FStation;
    std::optional<double> FLastSecondMs;
    std::array<double, 8> FPending{}; // pulse starts after the last known second's reach
    std::size_t FPendingCount = 0;
    // A ring: ten minutes of a signal with a spike or two every second.
    std::vector<TGridDeviation> FKept;
    std::size_t FNext = 0, FFilled = 0;
};
