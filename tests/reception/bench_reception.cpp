// The reception statistics on a real receiver's recording: a logic analyzer's value-change dump
// (VCD) of the receiver's data line, sampled every 5 ms as the poll thread would, through the
// time lock and the statistics. Run by tools/bench reception; not a test.
//   dcf77-bench-reception FILE.vcd CHANNEL FIRST_MINUTE_S UTC_OF_IT RATE
// CHANNEL is the data line's name in the dump, FIRST_MINUTE_S the capture time (s) of a minute's
// second 0 whose UTC (POSIX s) is UTC_OF_IT, RATE the capture's seconds per real second: from
// these the computer's clock is made exactly true, so the offset shown is the lock's own error.
// Prints the lock's state, quality and offset once a minute of the capture, then the figures.

#include "ReceptionMonitor.h"
#include "VcdDump.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char **argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: %s FILE.vcd CHANNEL FIRST_MINUTE_S UTC_OF_IT RATE\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[1]);
    TVcdSteps steps;
    const std::optional<TReplayError> error =
        in ? ReadVcdSteps(in, {argv[2], 5}, steps) : TReplayError{0, "cannot read it"};
    if (error) {
        std::fprintf(stderr, "%s: line %zu: %s\n", argv[1], error->Line, error->What.c_str());
        return 1;
    }
    const double firstMinuteMs = std::atof(argv[3]) * 1000;
    const double utcOfIt = std::atof(argv[4]);
    const double rate = std::atof(argv[5]);

    TReceptionMonitor monitor;
    for (TCaptureStep step; steps.Next(step);) {
        const double ms = step.Tick;
        const double unixMs = utcOfIt * 1000 + (ms - firstMinuteMs) / rate;
        monitor.Step(ms, step.Mask, static_cast<std::int64_t>(std::llround(unixMs)));
        if (step.Tick % 60000 == 0 && step.Tick > 0) {
            const TReceptionFigures t = monitor.Figures();
            std::printf("at %4.0f s: %s, quality %.2f, clock offset %s ms\n", ms / 1000,
                        LockStateName(t.State), t.Quality,
                        t.Time ? std::to_string(t.Time->ClockOffsetMs).c_str() : "none");
        }
    }
    const TReceptionFigures f = monitor.Figures();

    std::uint32_t near100 = 0, near200 = 0;
    for (int bin = 18; bin < 24; ++bin)
        near100 += f.Histogram.Bins[static_cast<std::size_t>(bin)];
    for (int bin = 38; bin < 44; ++bin)
        near200 += f.Histogram.Bins[static_cast<std::size_t>(bin)];
    std::vector<double> sizes;
    for (const TGridDeviation &d : f.Deviations)
        sizes.push_back(std::fabs(d.DeviationMs));
    std::sort(sizes.begin(), sizes.end());
    const auto within = [&](double ms) {
        return std::count_if(sizes.begin(), sizes.end(), [ms](double s) { return s <= ms; });
    };
    long long lockMinutes = 0;
    for (const THourCounts &h : f.Hours)
        lockMinutes += h.LockMinutes;
    std::printf("last 10 min: pulses=%u near_100ms(90-120)=%u near_200ms(190-220)=%u other=%u "
                "pulse_starts=%zu median_abs_dev_ms=%.1f within_10ms=%ld within_30ms=%ld "
                "| whole run: lock_minutes=%lld state=%s quality=%.2f clock_offset_ms=%s\n",
                f.Histogram.Total(), near100, near200, f.Histogram.Total() - near100 - near200,
                sizes.size(), sizes.empty() ? 0.0 : sizes[sizes.size() / 2],
                static_cast<long>(within(10)), static_cast<long>(within(30)), lockMinutes,
                LockStateName(f.State), f.Quality,
                f.Time ? std::to_string(f.Time->ClockOffsetMs).c_str() : "none");
    return 0;
}
