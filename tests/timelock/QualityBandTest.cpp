// The lock's quality against the bands the docs give it: the real receiver, decoded right every
// minute, reads as usable or better; each level of the noise ladder lies in the band its
// behaviour there belongs to; another station's pulses read as too weak.

#include "QualityBand.h"
#include "LadderNoise.h"
#include "LockHarness.h"
#include "RealRecording.h"
#include "WwvbDay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

std::string BandName(double quality) {
    return std::string(QualityBandOf(quality).Name);
}

// Taken to the whole percent, as every reader is shown it.
TEST(QualityBand, EachQualityLiesInOneBandEdgesIncluded) {
    const struct {
        double Quality;
        const char *Band;
    } cases[] = {
        {1.0, "excellent"}, {0.90, "excellent"}, {0.895, "excellent"}, {0.894, "usable"},
        {0.60, "usable"},   {0.594, "carrying"}, {0.30, "carrying"},   {0.294, "too weak"},
        {0.0, "too weak"},  {-1.0, "too weak"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(BandName(c.Quality), c.Band) << c.Quality;
}

TEST(QualityBand, TheRealReceiverDecodedRightEveryMinuteIsUsableOrBetter) {
    const TRealFigures f = RunRealRecording();
    ASSERT_EQ(f.Error, "");
    ASSERT_GE(f.LockedRight, 28);
    ASSERT_EQ(f.Wrong, 0);
    ASSERT_EQ(f.Qualities.size(), static_cast<std::size_t>(f.LockedRight));
    for (std::size_t i = 0; i < f.Qualities.size(); ++i)
        EXPECT_GE(f.Qualities[i], QualityBands()[1].From) << f.Reports[i];
}

TEST(QualityBand, NoiseLevelsLieInTheBandOfWhatTheLockDoesThere) {
    using namespace std::chrono;
    const struct {
        const char *Name;
        TNoiseModel Noise;
        const char *Band;
    } levels[] = {
        {"clean", FloorNoise(0, 0, 0, 0, 101), "excellent"},
        {"spikes 1/s", FloorNoise(1, 0, 0, 0, 102), "excellent"},
        {"broken p = 0.3", FloorNoise(0, 0.3, 0, 0, 108), "excellent"},
        {"spikes 8/s", FloorNoise(8, 0, 0, 0, 104), "usable"},
        {"broken p = 0.6", FloorNoise(0, 0.6, 0, 0, 117), "usable"},
        {"spikes 16/s", FloorNoise(16, 0, 0, 0, 116), "usable"},
        {"broken 0.5 + spikes 8/s", FloorNoise(8, 0.5, 0, 0, 207), "carrying"},
        {"broken p = 0.8", FloorNoise(0, 0.8, 0, 0, 205), "too weak"},
    };
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const std::int64_t start = UnixMsOf(sys_days{2026y / October / 24d}, 12h);
    for (const auto &level : levels) {
        const TNoisySignal signal(pulses, level.Noise, start);
        TLockRun run;
        std::vector<double> qualities;
        // The quality once a minute from the sixth minute on, when its five minutes are full.
        for (int minute = 1; minute <= 40; ++minute) {
            run.Play(signal, minute * 60000.0);
            if (minute > 5) qualities.push_back(run.Lock.Quality());
        }
        std::sort(qualities.begin(), qualities.end());
        EXPECT_EQ(BandName(qualities[qualities.size() / 2]), level.Band)
            << level.Name << ": median quality " << qualities[qualities.size() / 2];
        for (const TMinuteCheck &c : run.Checked(signal))
            EXPECT_TRUE(c.Right()) << level.Name;
    }
}

// WWVB's best hour of the real day: its pulses last 200, 500 and 800 ms, so the DCF77 lock finds
// their starts but reads few of its bits clearly, and names no minute.
TEST(QualityBand, AnotherStationsPulsesAreTooWeak) {
    const TWwvbDay &day = ReadWwvbDay(6, 6);
    ASSERT_EQ(day.Error, "");
    TTimeLock lock;
    std::vector<double> qualities;
    int minutes = 0;
    lock.OnSecond = [&qualities](const TLockSecond &s) { qualities.push_back(s.Quality); };
    lock.OnMinute = [&minutes](const TLockMinute &) { ++minutes; };
    const std::int64_t startMs = day.Seconds.front().Utc * 1000;
    for (const TWwvbSecond &second : day.Seconds)
        for (int k = 0; k < kWwvbSamplesPerSecond; ++k)
            lock.Step(static_cast<double>(second.Utc * 1000 - startMs + k * kWwvbSampleMs),
                      second.Reduced[static_cast<std::size_t>(k)] ? LineCTS : 0);
    ASSERT_GT(qualities.size(), 3000u);
    std::sort(qualities.begin(), qualities.end());
    EXPECT_EQ(BandName(qualities[qualities.size() / 2]), "too weak")
        << qualities[qualities.size() / 2];
    EXPECT_EQ(minutes, 0);
}

} // namespace
