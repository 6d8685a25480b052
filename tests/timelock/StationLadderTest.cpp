// Every station's generated signal through the lock set to it, on rungs of the noise floor
// ladder and of the desktop ladder: no wrong minute at any, and on a clean signal the first right
// minute within 2.5 minutes of the start (3 for WWVB and JJY, whose frames give the minute they
// start: the first whole frame ends a minute later).

#include "StationLadder.h"
#include "LadderNoise.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono;

struct TRung {
    const char *Name;
    TNoiseModel Noise;
    bool Desktop = false; // polled like a loaded desktop, or in exact 5 ms steps
    // The share of the minutes that must be right, where more than some is asked.
    double RightShareAtLeast = 0;
};

const TRung kRungs[] = {
    {"clean", FloorNoise(0, 0, 0, 0, 101)},
    {"spikes 3/s", FloorNoise(3, 0, 0, 0, 103)},
    // JJY's 0 bits, turned round, look like pulses 800 ms in; with pulses broken this often the
    // coarse search took that edge and the lock read every 0 as a marker.
    {"broken p = 0.2", FloorNoise(0, 0.2, 0, 0, 107)},
    {"broken p = 0.3", FloorNoise(0, 0.3, 0, 0, 108)},
    // Pulses that keep 30 or 40 % of their time, alone or with spikes: few frames read whole, and
    // the minutes come from the frames' soft bits summed across minutes (while each frame had to
    // be read whole, MSF had none of these minutes, WWVB and JJY none at p = 0.7).
    {"broken p = 0.6", FloorNoise(0, 0.6, 0, 0, 110), false, 0.9},
    {"broken p = 0.7", FloorNoise(0, 0.7, 0, 0, 112), false, 0.8},
    {"broken 0.3 + spikes 3/s", FloorNoise(3, 0.3, 0, 0, 114), false, 0.9},
    {"clock +500 ppm", FloorNoise(0, 0, 500e-6, 0, 111)},
    {"outages 3/h, broken 0.2 + spikes 1/s, +250 ppm", FloorNoise(1, 0.2, 250e-6, 3, 115)},
    // Lost and stretched seconds lose or lengthen the whole of WWVB's and JJY's long pulses, and
    // the real module's wander moves their ends.
    {"desktop: 1 spike/s", DesktopNoise(1, 0.02, 0.1, 4, 0.0006, 30, 5), true},
    {"desktop: real module (fitted)", RealModuleNoise(8), true},
};

struct TStationBar {
    TStationId Station;
    double FirstRightWithinMinutes;
};

const TStationBar kStations[] = {{TStationId::Dcf77, 2.5},
                                 {TStationId::Msf, 2.5},
                                 {TStationId::Wwvb, 3},
                                 {TStationId::Jjy40, 3},
                                 {TStationId::Jjy60, 3}};

class StationLadder : public ::testing::TestWithParam<TStationBar> {};

TEST_P(StationLadder, NoWrongMinuteOnAnyRungAndACleanSignalLocksSoon) {
    const TStationBar &bar = GetParam();
    // 12:00 UTC on 24 October 2026, three hours: the bench's start.
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    for (const TRung &rung : kRungs) {
        const TStationRunFigures f = RunStation(bar.Station, rung.Noise, 3, start,
                                                rung.Desktop ? kDesktopSteps : TStepPlan{});
        const std::string name = std::string(StationTable(bar.Station).Name) + ", " + rung.Name;
        EXPECT_EQ(f.Wrong, 0) << name;
        EXPECT_GT(f.Right, 0) << name;
        EXPECT_GE(static_cast<double>(f.Right), rung.RightShareAtLeast * f.Minutes) << name;
        if (std::string(rung.Name) == "clean") {
            EXPECT_GE(f.FirstRightMinutes, 0) << name;
            EXPECT_LE(f.FirstRightMinutes, bar.FirstRightWithinMinutes) << name;
            EXPECT_GE(f.Right, f.Minutes - 3) << name;
        }
        std::printf("%s: %ld of %ld right, %ld wrong, first %.2f min\n", name.c_str(), f.Right,
                    f.Minutes, f.Wrong, f.FirstRightMinutes);
    }
}

// Polled like a loaded desktop (steps as kDesktopSteps, noise seed 1), a clean signal locks as
// soon as in exact steps. A stalled poll once left most of one of MSF's 80 ms windows unsampled
// in the frame sent in 12:01; that symbol read as a tie, the frame was not clear enough to be
// believed alone, and the first right minute came at 3.00 minutes. A clock 30 ppm fast puts a
// minute's second 0 on the axis 5 ms late at 3 minutes, hence the 0.01 minute allowed.
TEST_P(StationLadder, PolledLikeADesktopACleanSignalLocksAsSoon) {
    const TStationBar &bar = GetParam();
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    const TStationRunFigures f =
        RunStation(bar.Station, DesktopNoise(0, 0, 0, 0, 0.00003, 0, 1), 1, start, kDesktopSteps);
    EXPECT_EQ(f.Wrong, 0);
    EXPECT_GE(f.FirstRightMinutes, 0);
    EXPECT_LE(f.FirstRightMinutes, bar.FirstRightWithinMinutes + 0.01);
}

INSTANTIATE_TEST_SUITE_P(Stations, StationLadder, ::testing::ValuesIn(kStations));

// Beyond the ladder, where most of each pulse is lost among spike fronts, the measured starts
// spread over the whole edge window and a grid fitted through them drifts with the fronts: the
// minutes accumulated still name the time, but no second 0 may be given on such a grid.
TEST(StationLadderBeyond, NoMinuteOnAGridDriftingWithSpikeFronts) {
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    for (TStationId id : {TStationId::Wwvb, TStationId::Jjy40}) {
        for (double spikes : {8.0, 12.0}) {
            const TStationRunFigures f =
                RunStation(id, FloorNoise(spikes, 0.6, 0, 0, 120), 6, start);
            EXPECT_EQ(f.Wrong, 0) << StationTable(id).Name << ", " << spikes << " spikes/s";
        }
    }
}

} // namespace
