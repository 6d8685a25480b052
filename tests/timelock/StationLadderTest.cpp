// Every station's generated signal through the lock set to it, on rungs of the noise floor
// ladder: no wrong minute at any, and on a clean signal the first right minute within 2.5
// minutes of the start (3 for WWVB and JJY, whose frames give the minute they start: the first
// whole frame ends a minute later).

#include "StationLadder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono;

TNoiseModel FloorNoise(double spikes, double broken, double rate, double outages,
                       std::uint64_t seed) {
    TNoiseModel m;
    m.SpikesPerSecond = spikes;
    m.SpikeMinMs = 10;
    m.SpikeMaxMs = 40;
    m.SpikesHoldActive = true;
    m.BrokenStepShare = broken;
    m.BrokenStepMs = 5;
    m.RateError = rate;
    m.OutagesPerHour = outages;
    m.OutageMaxMinutes = 10;
    m.Seed = seed;
    return m;
}

struct TRung {
    const char *Name;
    TNoiseModel Noise;
};

const TRung kRungs[] = {
    {"clean", FloorNoise(0, 0, 0, 0, 101)},
    {"spikes 3/s", FloorNoise(3, 0, 0, 0, 103)},
    // JJY's 0 bits, turned round, look like pulses 800 ms in; with pulses broken this often the
    // coarse search took that edge and the lock read every 0 as a marker.
    {"broken p = 0.2", FloorNoise(0, 0.2, 0, 0, 107)},
    {"broken p = 0.3", FloorNoise(0, 0.3, 0, 0, 108)},
    {"clock +500 ppm", FloorNoise(0, 0, 500e-6, 0, 111)},
    {"outages 3/h, broken 0.2 + spikes 1/s, +250 ppm", FloorNoise(1, 0.2, 250e-6, 3, 115)},
};

struct TStationBar {
    TStationId Station;
    double FirstRightWithinMinutes;
};

const TStationBar kStations[] = {
    {TStationId::Msf, 2.5}, {TStationId::Wwvb, 3}, {TStationId::Jjy40, 3}, {TStationId::Jjy60, 3}};

class StationLadder : public ::testing::TestWithParam<TStationBar> {};

TEST_P(StationLadder, NoWrongMinuteOnAnyRungAndACleanSignalLocksSoon) {
    const TStationBar &bar = GetParam();
    // 12:00 UTC on 24 October 2026, three hours: the bench's start.
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    for (const TRung &rung : kRungs) {
        const TStationRunFigures f = RunStation(bar.Station, rung.Noise, 3, start);
        const std::string name = std::string(StationTable(bar.Station).Name) + ", " + rung.Name;
        EXPECT_EQ(f.Wrong, 0) << name;
        EXPECT_GT(f.Right, 0) << name;
        if (std::string(rung.Name) == "clean") {
            EXPECT_GE(f.FirstRightMinutes, 0) << name;
            EXPECT_LE(f.FirstRightMinutes, bar.FirstRightWithinMinutes) << name;
            EXPECT_GE(f.Right, f.Minutes - 3) << name;
        }
        std::printf("%s: %ld of %ld right, %ld wrong, first %.2f min\n", name.c_str(), f.Right,
                    f.Minutes, f.Wrong, f.FirstRightMinutes);
    }
}

INSTANTIATE_TEST_SUITE_P(Stations, StationLadder, ::testing::ValuesIn(kStations));

} // namespace
