#pragma once

// The real receiver's recording in tests/data/realdata through the time lock, every reported
// minute held against the recording's truth: the pulse at capture time 65.520 s is second 0 of
// 2012-01-10 01:30 CET, and the true second grid is the straight line through the pulse starts
// (the analyzer's clock ran 515 ppm fast). Used by the test and by the lock benchmark.

#include "TimeLock.h"
#include "VcdDump.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#ifndef DCF77_REALDATA_DIR
#error "DCF77_REALDATA_DIR names the folder of the real recordings"
#endif

struct TRealFigures {
    std::string Error; // the recording could not be read
    int CompleteMinutes = 0;
    int LockedRight = 0, HoldoverRight = 0, Wrong = 0;
    int HoldoverSeconds = 0;       // seconds the lock called holdover
    std::vector<double> ErrorsMs;  // |second 0 - true grid| of the right minutes
    std::vector<double> Qualities; // the lock's quality at each reported minute
    std::vector<std::string> Reports;
};

// The second grid through the rising edges of the sampled signal (each edge halfway between the
// samples around it): the edges within 30 ms of a first guess, fitted again until it settles.
struct TRealGrid {
    double ZeroMs = 65520;            // second 0 of 01:30 on the capture's axis
    double PeriodMs = 60031.0 / 60.0; // one real second of capture time
};

inline TRealGrid FitGrid(const std::vector<TCaptureStep> &steps, TRealGrid grid,
                         double axisScale = 1) {
    grid.ZeroMs *= axisScale;
    grid.PeriodMs *= axisScale;
    for (int pass = 0; pass < 4; ++pass) {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (std::size_t i = 1; i < steps.size(); ++i) {
            if (!(steps[i].Mask != 0 && steps[i - 1].Mask == 0)) continue;
            const double edge = (steps[i].Tick + steps[i - 1].Tick) / 2.0 * axisScale;
            const double k = std::round((edge - grid.ZeroMs) / grid.PeriodMs);
            if (std::fabs(edge - grid.ZeroMs - k * grid.PeriodMs) > 30) continue;
            n += 1;
            sx += k;
            sy += edge;
            sxx += k * k;
            sxy += k * edge;
        }
        grid.PeriodMs = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        grid.ZeroMs = (sy - grid.PeriodMs * sx) / n;
    }
    return grid;
}

inline std::vector<TCaptureStep> ReadRealRecording(const std::string &name, std::string &error,
                                                   double stepMs = 5) {
    std::ifstream in(std::string(DCF77_REALDATA_DIR) + "/" + name);
    TVcdSteps dump;
    TVcdOptions options;
    options.StepMs = stepMs;
    if (!in) {
        error = "cannot open " + name;
        return {};
    }
    if (const std::optional<TReplayError> fault = ReadVcdSteps(in, options, dump)) {
        error = name + ": line " + std::to_string(fault->Line) + ": " + fault->What;
        return {};
    }
    std::vector<TCaptureStep> steps;
    for (TCaptureStep step; dump.Next(step);)
        steps.push_back(step);
    return steps;
}

// axisScale stretches the recording's time axis, as a receiver clock of another rate would.
inline TRealFigures RunRealRecording(double axisScale = 1, TTimeLockConfig config = {}) {
    using namespace std::chrono;
    TRealFigures figures;
    const std::vector<TCaptureStep> steps =
        ReadRealRecording("pollin-dcf1-1800s.vcd", figures.Error);
    if (steps.empty()) return figures;
    const TRealGrid grid = FitGrid(steps, {}, axisScale);
    const std::int64_t utc0130 =
        sys_seconds(sys_days{2012y / January / 10d} + 0h + 30min).time_since_epoch().count();

    config.ReferenceYear = 2012;
    TTimeLock lock(config);
    lock.OnSecond = [&figures](const TLockSecond &s) {
        figures.HoldoverSeconds += s.State == TLockState::Holdover ? 1 : 0;
    };
    lock.OnMinute = [&](const TLockMinute &m) {
        const std::int64_t second = m.Utc - utc0130;
        const double trueMs = grid.ZeroMs + static_cast<double>(second) * grid.PeriodMs;
        const double error = m.StartMs - trueMs;
        const bool right = second >= 0 && second % 60 == 0 && second / 60 < 30 &&
                           !m.Civil.SummerTime && m.Civil.Year == 2012 && m.Civil.Month == 1 &&
                           m.Civil.Day == 10 && m.Civil.Hour == 1 &&
                           m.Civil.Minute == 30 + second / 60 && std::fabs(error) < 50;
        if (!right)
            ++figures.Wrong;
        else if (m.State == TLockState::Holdover)
            ++figures.HoldoverRight;
        else
            ++figures.LockedRight;
        if (right) figures.ErrorsMs.push_back(std::fabs(error));
        figures.Qualities.push_back(m.Quality);
        char line[96];
        std::snprintf(line, sizeof line, "01:%02d %s %+.1f ms", m.Civil.Minute,
                      LockStateName(m.State), error);
        figures.Reports.push_back(line);
    };
    for (const TCaptureStep &step : steps)
        lock.Step(step.Tick * axisScale, step.Mask);
    // Frames sent whole within the recording: each reported at the second 0 after it.
    const double lastMs = steps.back().Tick * axisScale;
    figures.CompleteMinutes =
        static_cast<int>(std::floor((lastMs - grid.ZeroMs) / (60 * grid.PeriodMs))) + 1;
    return figures;
}

inline double RealPercentile(std::vector<double> values, double p) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * static_cast<double>(values.size() - 1))];
}
