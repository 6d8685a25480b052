#pragma once

// Any station's generated signal, clean or flawed, through the lock set to that station, every
// reported minute held against the truth: its second 0 within 50 ms of where the station sent
// it, and the time in the station's scale that of that minute. The ladder test and
// dcf77-bench-lock --station share it.

#include "LockHarness.h"
#include "StationSignal.h"

#include <cmath>
#include <cstdint>

struct TStationRunFigures {
    long Minutes = 0;
    long Right = 0, Wrong = 0, Holdover = 0;
    double FirstRightMinutes = -1;  // axis time of the first right minute's second 0
    std::vector<double> EdgeErrors; // |estimated - true| of the right minutes, ms
};

inline bool SameStationTime(const TLockCivilTime &civil, const TStationTime &truth) {
    return civil.Year == truth.Year && civil.Month == truth.Month && civil.Day == truth.Day &&
           civil.Hour == truth.Hour && civil.Minute == truth.Minute &&
           civil.DayOfWeek == truth.Weekday && civil.SummerTime == truth.SummerTime;
}

// Plays hours of the station's signal with this noise from startUnixMs, in exact 5 ms steps
// unless the plan says otherwise.
inline TStationRunFigures RunStation(TStationId id, const TNoiseModel &noise, double hours,
                                     std::int64_t startUnixMs, const TStepPlan &steps = {}) {
    const TStationSignal station(id);
    const TNoisySignal signal(station, noise, startUnixMs);
    TTimeLockConfig config;
    config.Station = id;
    TLockRun run(config);
    const double endMs = hours * 3600 * 1000;
    run.Play(signal, endMs, steps);

    TStationRunFigures figures;
    figures.Minutes =
        static_cast<long>(std::floor((endMs - noise.DelayMs) / (1 + noise.RateError) / 60000));
    for (const TLockMinute &m : run.Minutes) {
        const double trueStartMs = signal.AxisMsOf(m.Utc * 1000);
        const double error = std::fabs(m.StartMs - trueStartMs);
        if (error >= 50 || !SameStationTime(m.Civil, StationTimeAt(station.Table(), m.Utc))) {
            ++figures.Wrong;
            continue;
        }
        ++figures.Right;
        if (figures.FirstRightMinutes < 0) figures.FirstRightMinutes = m.StartMs / 60000;
        if (m.State == TLockState::Holdover) ++figures.Holdover;
        figures.EdgeErrors.push_back(error);
    }
    return figures;
}
