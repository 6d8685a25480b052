// The reception statistics on generated signal, held against what the generator sent: the pulse
// lengths of every 0 and 1 bit, where each pulse truly began, and the minutes of each hour.

#include "ReceptionStats.h"
#include "LockHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using namespace std::chrono;

constexpr double kMinuteMs = 60000;
// 2026-12-15 09:55:17.3 UTC: a start in the middle of a minute, 5 minutes before an hour ends.
const std::int64_t kMidMinute = UnixMsOf(sys_days{2026y / December / 15d}, 9h + 55min) + 17300;

// The lock and the statistics on one signal, as the window and dcf77d run them, with the computer's
// clock exactly on the input's axis; the lock's reports are kept for the checks.
struct TReceptionRun {
    explicit TReceptionRun(double receiverDelayMs = 0) : Stats(receiverDelayMs) {
        Lock.OnSecond = [this](const TLockSecond &s) {
            Stats.TakeSecond(s);
            Seconds.push_back(s);
        };
        Lock.OnMinute = [this](const TLockMinute &m) {
            Stats.TakeMinute(m);
            Minutes.push_back(m);
        };
    }
    void Play(const TNoisySignal &signal, std::int64_t startUnixMs, double untilMs,
              double fromMs = 0) {
        for (double ms = fromMs; ms < untilMs; ms += 5) {
            const std::uint8_t mask = signal.MaskAt(ms);
            Lock.Step(ms, mask);
            Stats.Step(ms, mask, startUnixMs + static_cast<std::int64_t>(ms), Lock);
        }
    }

    TTimeLock Lock;
    TReceptionStats Stats;
    std::vector<TLockSecond> Seconds;
    std::vector<TLockMinute> Minutes;
};

// The generator's pulses that began in the histogram's window and had ended by toMs, as 0s
// and 1s.
struct TSentBits {
    int Zeros = 0, Ones = 0;
};
TSentBits SentIn(const TNoisySignal &signal, std::int64_t startUnixMs, double fromMs, double toMs) {
    TSentBits sent;
    for (std::int64_t s = startUnixMs / 1000; signal.AxisMsOf(s * 1000) < toMs; ++s) {
        const int second = static_cast<int>(s % 60);
        if (signal.AxisMsOf(s * 1000) < fromMs || second == 59) continue;
        const bool one =
            EncodeTimeCode(CivilMinuteAt(s - second + 60))[static_cast<std::size_t>(second)];
        if (signal.AxisMsOf(s * 1000 + (one ? 200 : 100)) >= toMs) continue;
        (one ? sent.Ones : sent.Zeros)++;
    }
    return sent;
}

// The UTC second whose pulse truly began nearest this instant of the axis.
std::int64_t SentSecondNear(const TNoisySignal &signal, std::int64_t startUnixMs, double axisMs) {
    const TNoiseModel &m = signal.Model();
    return std::llround((startUnixMs + (axisMs - m.DelayMs) / (1 + m.RateError)) / 1000);
}

std::uint32_t BinsAround(const TPulseHistogram &h, int ms) {
    const int centre = TPulseHistogram::BinOf(ms);
    return h.Bins[static_cast<std::size_t>(centre - 1)] + h.Bins[static_cast<std::size_t>(centre)] +
           h.Bins[static_cast<std::size_t>(centre + 1)];
}

TNoiseModel Noise(std::function<void(TNoiseModel &)> change) {
    TNoiseModel model;
    change(model);
    return model;
}

struct TReceptionCase {
    const char *Name;
    bool Silent; // no receiver output at all
    TNoiseModel Noise;
    bool Inverted;
    double PulsesFound; // share of the 0 and 1 pulses sent that land around 100 and 200 ms
    double ShareOnGrid; // share of pulse starts within 3 ms of where they truly began
    double LockMinutes; // share of the minutes after the first report that the lock reports
};

const TReceptionCase kCases[] = {
    {"clean", false, {}, false, 1.0, 1.0, 1.0},
    {"inverted receiver", false, {}, true, 1.0, 1.0, 1.0},
    {"drifting clock, receiver 0.3 % slow", false, Noise([](auto &m) { m.RateError = 0.003; }),
     false, 1.0, 1.0, 1.0},
    {"noisy: spikes, dropped and stretched pulses", false, Noise([](auto &m) {
         m.SpikesPerSecond = 0.5;
         m.DroppedPulses = 0.05;
         m.StretchedPulses = 0.1;
     }),
     false, 0.8, 0.7, 0.8},
    {"no signal", true, {}, false, 0, 0, 0},
};

TEST(ReceptionStats, FiguresFollowWhatTheGeneratorSent) {
    constexpr double kPlayedMs = 14 * kMinuteMs;
    for (const TReceptionCase &c : kCases) {
        SCOPED_TRACE(c.Name);
        const TDcf77Signal generator;
        const TGeneratedPulses pulses(generator);
        const TNoisySignal signal(pulses, c.Noise, kMidMinute, LineDSR, c.Inverted);
        TReceptionRun run;
        if (c.Silent) {
            for (double ms = 0; ms < kPlayedMs; ms += 5) {
                run.Lock.Step(ms, 0);
                run.Stats.Step(ms, 0, kMidMinute + static_cast<std::int64_t>(ms), run.Lock);
            }
        } else {
            run.Play(signal, kMidMinute, kPlayedMs);
        }
        const TReceptionFigures f = run.Stats.Figures();

        // The histogram: the last ten minutes of the axis, to the minute.
        const double windowFrom = (std::floor(f.NowMs / kMinuteMs) - 9) * kMinuteMs;
        const TSentBits sent = SentIn(signal, kMidMinute, windowFrom, f.NowMs);
        if (c.Silent) {
            EXPECT_EQ(f.Histogram.Total(), 0u);
            EXPECT_TRUE(f.Deviations.empty());
            EXPECT_EQ(f.State, TLockState::Searching);
            EXPECT_FALSE(f.Time);
        } else if (c.PulsesFound == 1.0) {
            EXPECT_EQ(BinsAround(f.Histogram, 100), static_cast<std::uint32_t>(sent.Zeros));
            EXPECT_EQ(BinsAround(f.Histogram, 200), static_cast<std::uint32_t>(sent.Ones));
            EXPECT_EQ(f.Histogram.Total(), static_cast<std::uint32_t>(sent.Zeros + sent.Ones));
        } else {
            EXPECT_GE(BinsAround(f.Histogram, 100), c.PulsesFound * sent.Zeros);
            EXPECT_LE(BinsAround(f.Histogram, 100), static_cast<std::uint32_t>(sent.Zeros));
            EXPECT_GE(BinsAround(f.Histogram, 200), c.PulsesFound * sent.Ones);
            // Spikes of 2 to 15 ms show at the short end.
            EXPECT_GT(f.Histogram.Bins[0] + f.Histogram.Bins[1] + f.Histogram.Bins[2], 0u);
        }

        // Every pulse start against the grid: the deviation shown is the lock's error plus the
        // edge's placement; the truth gives the first, so the second must be within a step.
        int onGrid = 0;
        for (const TGridDeviation &d : f.Deviations) {
            const auto nearest = std::min_element(
                run.Seconds.begin(), run.Seconds.end(), [&](const auto &a, const auto &b) {
                    return std::fabs(a.StartMs - d.AtMs) < std::fabs(b.StartMs - d.AtMs);
                });
            ASSERT_NE(nearest, run.Seconds.end());
            const double trueStart =
                signal.AxisMsOf(SentSecondNear(signal, kMidMinute, d.AtMs) * 1000);
            if (std::fabs(d.DeviationMs - (trueStart - nearest->StartMs)) <= 3) ++onGrid;
        }
        if (!c.Silent) {
            const double pulsesSent = sent.Zeros + sent.Ones;
            EXPECT_GE(onGrid, c.ShareOnGrid * pulsesSent);
        }

        // The hours: each reported minute counted in the hour of the computer's clock in which it
        // was reported (its second 0 begins it), and one quality sample a second of the run.
        ASSERT_EQ(f.Hours.size(), static_cast<std::size_t>(kHourCount));
        int samples = 0, lockMinutes = 0;
        for (const THourCounts &h : f.Hours) {
            samples += h.QualitySamples;
            lockMinutes += h.LockMinutes;
            const auto inHour =
                std::count_if(run.Minutes.begin(), run.Minutes.end(), [&](const TLockMinute &m) {
                    return m.Utc >= h.StartUnixS && m.Utc < h.StartUnixS + 3600;
                });
            EXPECT_EQ(h.LockMinutes, inHour) << "hour from " << h.StartUnixS;
            EXPECT_EQ(h.ExactMinutes, 0);
        }
        EXPECT_NEAR(samples, kPlayedMs / 1000, 1);
        EXPECT_EQ(f.LockMinutesTotal, static_cast<long long>(run.Minutes.size()));
        EXPECT_GE(f.AllPulses.Total(), f.Histogram.Total());
        EXPECT_EQ(f.Hours.back().StartUnixS,
                  (kMidMinute + static_cast<std::int64_t>(f.NowMs)) / 1000 / 3600 * 3600);
        if (c.Silent) {
            EXPECT_EQ(lockMinutes, 0);
            EXPECT_EQ(f.Hours.back().MeanQuality().value_or(-1), 0);
        } else {
            ASSERT_FALSE(run.Minutes.empty());
            const double minutesAfterFirst = (kPlayedMs - run.Minutes.front().StartMs) / kMinuteMs;
            EXPECT_GE(lockMinutes, c.LockMinutes * std::floor(minutesAfterFirst));
            EXPECT_GT(f.Hours.back().MeanQuality().value_or(0), 0.5);
        }
    }
}

TEST(ReceptionStats, ClockOffsetTakesTheReceiverDelayOff) {
    // The receiver shows every second 35 ms late; the computer's clock runs 120 ms ahead.
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, Noise([](auto &m) { m.DelayMs = 35; }), kMidMinute);
    TReceptionRun run(35);
    run.Play(signal, kMidMinute + 120, 4 * kMinuteMs);
    const TReceptionFigures f = run.Stats.Figures();
    ASSERT_TRUE(f.Time);
    EXPECT_EQ(f.State, TLockState::TimeLocked);
    EXPECT_NEAR(f.Time->ClockOffsetMs, 120, 3);
    EXPECT_EQ(f.Time->Utc, run.Seconds.back().Utc);
    EXPECT_FALSE(f.Time->SummerTime); // December: CET
}

TEST(ReceptionStats, HoursOlderThanADayFallOutAndExactMinutesCount) {
    TTimeLock lock;
    TReceptionStats stats;
    const std::int64_t start = UnixMsOf(sys_days{2026y / December / 15d}, 0h);
    // One step and one exact minute in each of 30 hours, then the day that ends with the last.
    for (int hour = 0; hour < 30; ++hour) {
        const double ms = hour * 3600e3;
        lock.Step(ms, 0);
        stats.Step(ms, 0, start + static_cast<std::int64_t>(ms), lock);
        stats.CountExactMinute();
        if (hour == 29) stats.CountExactMinute();
    }
    const TReceptionFigures f = stats.Figures();
    ASSERT_EQ(f.Hours.size(), static_cast<std::size_t>(kHourCount));
    EXPECT_EQ(f.Hours.front().StartUnixS, start / 1000 + 6 * 3600);
    for (const THourCounts &h : f.Hours)
        EXPECT_EQ(h.ExactMinutes, h.StartUnixS == f.Hours.back().StartUnixS ? 2 : 1);
    EXPECT_EQ(f.ExactMinutesTotal, 31);
}

TEST(ReceptionStats, PulseLengthsFallIntoFiveMillisecondBins) {
    struct TBinCase {
        double LengthMs;
        int Bin;
    };
    const TBinCase cases[] = {{0, 0},
                              {4.99, 0},
                              {5, 1},
                              {97.5, 19},
                              {100, 20},
                              {199.9, 39},
                              {295, 59},
                              {299.9, 59},
                              {300, kHistogramBins},
                              {5000, kHistogramBins}};
    for (const TBinCase &c : cases)
        EXPECT_EQ(TPulseHistogram::BinOf(c.LengthMs), c.Bin) << c.LengthMs;
}

// The last minute's figures follow a change of reception within a minute, where the ten minutes'
// histogram still shows mostly what came before: five minutes of clean signal, then 70 s of each
// case, as when an antenna is turned.
TEST(ReceptionStats, TheLastMinuteFollowsTheAntennaWithinAMinute) {
    struct TRecentCase {
        const char *Name;
        bool Silent;
        TNoiseModel Noise;
        double LeastShare, MostShare; // of good pulses in the last minute
        double MostHalfWithinMs;      // how close half the pulse starts lay; 0: none
    };
    const TRecentCase cases[] = {
        {"clean", false, {}, 1.0, 1.0, 3},
        {"spikes", false, Noise([](auto &m) { m.SpikesPerSecond = 2; }), 0.2, 0.5, 500},
        {"lost pulses", false, Noise([](auto &m) { m.DroppedPulses = 0.3; }), 0.5, 0.85, 3},
        {"no signal", true, {}, 0, 0, 0},
    };
    constexpr double kCleanMs = 5 * kMinuteMs, kUntilMs = kCleanMs + 70e3;
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal clean(pulses, {}, kMidMinute);
    for (const TRecentCase &c : cases) {
        SCOPED_TRACE(c.Name);
        TReceptionRun run;
        run.Play(clean, kMidMinute, kCleanMs);
        const TNoisySignal changed(pulses, c.Noise, kMidMinute);
        if (c.Silent) {
            for (double ms = kCleanMs; ms < kUntilMs; ms += 5) {
                run.Lock.Step(ms, 0);
                run.Stats.Step(ms, 0, kMidMinute + static_cast<std::int64_t>(ms), run.Lock);
            }
        } else {
            run.Play(changed, kMidMinute, kUntilMs, kCleanMs);
        }
        const TReceptionFigures f = run.Stats.Figures();
        const TRecentReception &recent = f.Recent;
        EXPECT_EQ(recent.Seconds, kRecentSeconds);
        EXPECT_GE(recent.GoodShare(), c.LeastShare);
        EXPECT_LE(recent.GoodShare(), c.MostShare);
        if (c.MostHalfWithinMs == 0) {
            EXPECT_EQ(recent.Starts, 0);
            EXPECT_FALSE(recent.HalfStartsWithinMs);
        } else {
            ASSERT_TRUE(recent.HalfStartsWithinMs);
            EXPECT_LE(*recent.HalfStartsWithinMs, c.MostHalfWithinMs);
            EXPECT_GE(recent.Starts, recent.Pulses * 9 / 10);
        }
        // The ten minutes still hold the clean ones: most of their pulses are good.
        const std::uint32_t good = BinsAround(f.Histogram, 100) + BinsAround(f.Histogram, 200);
        EXPECT_GT(good, f.Histogram.Total() / 2);
        if (!c.Silent && c.LeastShare < 1) {
            EXPECT_LT(recent.GoodShare(), 0.9);
        }
    }
}

// Starting afresh forgets every statistic and counts from that step on; the lock and its time
// go on as they were.
TEST(ReceptionStats, StartingAfreshForgetsTheStatisticsButNotTheLock) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, {}, kMidMinute);
    TReceptionRun run;
    constexpr double kFreshMs = 6 * kMinuteMs;
    run.Play(signal, kMidMinute, kFreshMs);
    ASSERT_EQ(run.Stats.Figures().State, TLockState::TimeLocked);
    run.Stats.StartAfresh();

    const TReceptionFigures fresh = run.Stats.Figures();
    EXPECT_EQ(fresh.State, TLockState::TimeLocked);
    EXPECT_TRUE(fresh.Time);
    EXPECT_EQ(fresh.Histogram.Total(), 0u);
    EXPECT_TRUE(fresh.Deviations.empty());
    EXPECT_EQ(fresh.Recent.Seconds, 0);
    EXPECT_EQ(fresh.Recent.Pulses, 0);
    for (const THourCounts &h : fresh.Hours) {
        EXPECT_EQ(h.LockMinutes, 0);
        EXPECT_EQ(h.QualitySamples, 0);
    }

    run.Play(signal, kMidMinute, kFreshMs + 20e3, kFreshMs);
    const TReceptionFigures later = run.Stats.Figures();
    EXPECT_NEAR(later.Recent.Seconds, 20, 1);
    EXPECT_NEAR(later.Recent.Pulses, 20, 1);
    EXPECT_EQ(later.Recent.GoodPulses, later.Recent.Pulses);
    EXPECT_NEAR(later.Histogram.Total(), 20, 1);
    EXPECT_NEAR(later.Deviations.size(), 20, 1);
}

} // namespace
