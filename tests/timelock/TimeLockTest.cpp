// The time lock on generated signal, clean and flawed, in virtual time: every reported minute is
// held against the true time and against where its second 0 really reached the line.

#include "LockHarness.h"
#include "ScriptedPulses.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>

namespace {

using namespace std::chrono;

// A double for spans on the receiver's axis. The UTC instants below use the integer 60000 instead,
// because they are cut to whole minutes by integer division.
constexpr double kMinuteMs = 60000;

// 2026-12-15 09:55:17.3 UTC: a start in the middle of a minute.
const std::int64_t kMidMinute = UnixMsOf(sys_days{2026y / December / 15d}, 9h + 55min) + 17300;

// The rows below fill these fields by position, so a field added or moved here shifts the values
// in each row.
struct TScenario {
    const char *Name;
    std::int64_t StartUnixMs;
    double Minutes; // of signal played
    TNoiseModel Noise;
    bool Inverted;
    TStepPlan Steps;
    int MinReported;           // minutes reported at least (every one of them right)
    double FirstWithinMinutes; // the first report comes this soon
};

// Starts from the default model, so a scenario has just the flaws its change sets.
TNoiseModel Noise(std::function<void(TNoiseModel &)> change) {
    TNoiseModel model;
    change(model);
    return model;
}

const TStepPlan kExactSteps;
// Like the measured poll loop of a loaded desktop: many steps a little late, now and then one
// after a stall of up to 100 ms.
const TStepPlan kBusyComputer = {5, 0, 0.3, 2, 0.0005, 100, 9};

const TScenario kScenarios[] = {
    {"clean, started mid-minute", kMidMinute, 10, {}, false, kExactSteps, 8, 2},
    {"inverted receiver", kMidMinute, 10, {}, true, kExactSteps, 8, 2},
    {"receiver 0.3 % slow", kMidMinute, 15, Noise([](auto &m) { m.RateError = 0.003; }), false,
     kExactSteps, 12, 3},
    {"receiver 0.3 % fast", kMidMinute, 15, Noise([](auto &m) { m.RateError = -0.003; }), false,
     kExactSteps, 12, 3},
    {"constant receiver delay of 35 ms", kMidMinute, 10, Noise([](auto &m) { m.DelayMs = 35; }),
     false, kExactSteps, 8, 2},
    {"busy computer: late steps and stalls", kMidMinute, 20, {}, false, kBusyComputer, 16, 3},
    {"5 % of pulses dropped", kMidMinute, 30, Noise([](auto &m) { m.DroppedPulses = 0.05; }), false,
     kExactSteps, 22, 8},
    {"20 % of pulses stretched", kMidMinute, 20, Noise([](auto &m) { m.StretchedPulses = 0.2; }),
     false, kExactSteps, 16, 4},
    {"a spike every two seconds", kMidMinute, 30, Noise([](auto &m) { m.SpikesPerSecond = 0.5; }),
     false, kExactSteps, 24, 5},
    {"fading bursts", kMidMinute, 60, Noise([](auto &m) { m.FadesPerHour = 6; }), false,
     kExactSteps, 45, 5},
    {"the real module's flaws, fitted", kMidMinute, 60, RealModuleNoise(1), false, kBusyComputer,
     56, 3},
    // Pulses in fragments still carry their energy, and spikes that hold the line active only
    // lift the quiet level: where a second's share lies between the learnt levels tells.
    {"pulses broken: each 5 ms step lost with probability 0.3", kMidMinute, 30,
     Noise([](auto &m) { m.BrokenStepShare = 0.3; }), false, kExactSteps, 25, 4},
    {"eight spikes a second holding the line active", kMidMinute, 30, Noise([](auto &m) {
         m.SpikesPerSecond = 8;
         m.SpikeMinMs = 10;
         m.SpikeMaxMs = 40;
         m.SpikesHoldActive = true;
     }),
     false, kExactSteps, 22, 8},
    {"spring change to CEST",
     UnixMsOf(sys_days{2026y / March / 29d}, 0h + 40min),
     40,
     {},
     false,
     kExactSteps,
     37,
     2},
    {"autumn change to CET",
     UnixMsOf(sys_days{2026y / October / 25d}, 0h + 40min),
     40,
     {},
     false,
     kExactSteps,
     37,
     2},
    {"new year",
     UnixMsOf(sys_days{2026y / December / 31d}, 22h + 50min),
     20,
     {},
     false,
     kExactSteps,
     17,
     2},
};

TEST(TimeLockScenarios, EveryReportedMinuteIsRightAndEnoughAreReported) {
    for (const TScenario &s : kScenarios) {
        SCOPED_TRACE(s.Name);
        const TDcf77Signal generator;
        const TGeneratedPulses pulses(generator);
        const TNoisySignal signal(pulses, s.Noise, s.StartUnixMs, LineDSR, s.Inverted);
        TLockRun run;
        run.Play(signal, s.Minutes * kMinuteMs, s.Steps);

        const std::vector<TMinuteCheck> checks = run.Checked(signal);
        for (const TMinuteCheck &c : checks)
            EXPECT_TRUE(c.Right()) << "UTC " << c.Minute.Utc << " at " << c.Minute.StartMs
                                   << " ms, truly at " << c.TrueStartMs;
        EXPECT_GE(static_cast<int>(checks.size()), s.MinReported);
        // Guards front() below. A failure here ends the whole test, so the scenarios after this
        // one are not played.
        ASSERT_FALSE(checks.empty());
        EXPECT_LE(checks.front().Minute.StartMs, s.FirstWithinMinutes * kMinuteMs);
    }
}

// Sixty spikes a second: minutes accumulated over a quarter of an hour name the time, and every
// time given is the true one.
TEST(TimeLockScenarios, SpikeStormGivesTheRightTimeOrNone) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, Noise([](auto &m) { m.SpikesPerSecond = 60; }), kMidMinute);
    TLockRun run;
    run.KeepSeconds = true;
    run.Play(signal, 30 * kMinuteMs);
    for (const TMinuteCheck &c : run.Checked(signal))
        EXPECT_TRUE(c.Right()) << "UTC " << c.Minute.Utc;
    for (const TLockSecond &s : run.Seconds)
        if (s.HasUtc) {
            EXPECT_NEAR(s.StartMs, signal.AxisMsOf(s.Utc * 1000), 50) << s.Utc;
        }
}

// Pulses that lose six of every ten 5 ms steps among twelve spike fronts a second: the measured
// starts fall anywhere in the edge window and the grid drifts with them while the count of
// seconds stays whole. No minute and no second is given on a grid that has drifted.
TEST(TimeLockScenarios, PulsesMostlyLostAmongSpikeFrontsGiveNoSecondZeroOffTheLine) {
    TNoiseModel model;
    model.SpikesPerSecond = 12;
    model.SpikeMinMs = 10;
    model.SpikeMaxMs = 40;
    model.SpikesHoldActive = true;
    model.BrokenStepShare = 0.6;
    model.BrokenStepMs = 5;
    model.Seed = 123;
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, model, UnixMsOf(sys_days{2026y / October / 24d}, 12h));
    TLockRun run;
    run.KeepSeconds = true;
    run.Play(signal, 90 * kMinuteMs);
    for (const TMinuteCheck &c : run.Checked(signal))
        EXPECT_TRUE(c.Right()) << "UTC " << c.Minute.Utc << " at " << c.Minute.StartMs
                               << " ms, truly at " << c.TrueStartMs;
    for (const TLockSecond &s : run.Seconds)
        if (s.HasUtc) {
            EXPECT_NEAR(s.StartMs, signal.AxisMsOf(s.Utc * 1000), 50) << s.Utc;
        }
}

// No transmitter at all, only the storm: no time.
TEST(TimeLockScenarios, NoiseWithoutASignalGivesNoTime) {
    struct TSilence : TPulseSource {
        bool PulseAt(std::int64_t) const override { return false; }
    } silence;
    for (const bool hold : {false, true}) {
        TNoiseModel storm;
        storm.SpikesPerSecond = hold ? 8 : 60;
        storm.SpikesHoldActive = hold;
        storm.SpikeMinMs = hold ? 10 : 2;
        storm.SpikeMaxMs = hold ? 40 : 15;
        const TNoisySignal signal(silence, storm, kMidMinute);
        TLockRun run;
        run.KeepSeconds = true;
        run.Play(signal, 30 * kMinuteMs);
        EXPECT_TRUE(run.Minutes.empty()) << hold;
        for (const TLockSecond &s : run.Seconds)
            EXPECT_FALSE(s.HasUtc) << hold;
    }
}

// The clean pulses of one scenario, played with or without a script of changes.
struct TScriptedRun {
    explicit TScriptedRun(std::int64_t startUnixMs, std::int64_t leapAt = 0, TNoiseModel noise = {})
        : Pulses(leapAt), Signal(Pulses, noise, startUnixMs) {}
    std::vector<TMinuteCheck> Checked() const {
        return Run.Checked(
            [this](std::int64_t utc) { return Signal.AxisMsOf(Pulses.SentMsOf(utc * 1000)); });
    }
    void ExpectAllRight() const {
        for (const TMinuteCheck &c : Checked())
            EXPECT_TRUE(c.Right()) << "UTC " << c.Minute.Utc << " at " << c.Minute.StartMs
                                   << " ms, truly at " << c.TrueStartMs;
    }

    // Must stay declared before Signal, which is constructed from it. The tests write their script
    // into it after construction and before Play.
    TScriptedPulses Pulses;
    TNoisySignal Signal;
    TLockRun Run;
};

TEST(TimeLockScenarios, SpikeJustBeforeSecondZeroMovesNothing) {
    const TStepPlan offGrid = {5, 2.2};
    TScriptedRun clean(kMidMinute), spiked(kMidMinute);
    // The first whole minute after the start, 09:56:00. Twelve minutes of play end at 10:07:17.3,
    // so the loop puts a spike before each second 0 in the run.
    const std::int64_t firstMinute = (kMidMinute / 60000 + 1) * 60000;
    for (int m = 0; m < 12; ++m) {
        const std::int64_t secondZero = firstMinute + m * 60000;
        // The level rises 30 ms early for 12 ms and falls again 18 ms before the real pulse, a
        // false edge close enough to be taken for the start of the second.
        spiked.Pulses.Spikes.push_back({secondZero - 30, secondZero - 18});
    }
    clean.Run.Play(clean.Signal, 12 * kMinuteMs, offGrid);
    spiked.Run.Play(spiked.Signal, 12 * kMinuteMs, offGrid);
    spiked.ExpectAllRight();
    // Equal counts let the loop below compare the minutes by index. Measuring against the clean
    // run instead of the true time cancels the error both share, which allows a limit as tight as
    // 0.2 ms.
    ASSERT_EQ(spiked.Run.Minutes.size(), clean.Run.Minutes.size());
    EXPECT_GE(spiked.Run.Minutes.size(), 10u);
    for (std::size_t i = 0; i < spiked.Run.Minutes.size(); ++i)
        EXPECT_NEAR(spiked.Run.Minutes[i].StartMs, clean.Run.Minutes[i].StartMs, 0.2);
}

TEST(TimeLockScenarios, JumpInTheSignalsTimeStopsReportsUntilTheNewTimeIsConfirmed) {
    TScriptedRun r(kMidMinute);
    // Eight minutes after 09:55, so the jump falls on 10:03:00, a second 0, and no frame is cut in
    // two.
    const std::int64_t jumpAt = (kMidMinute / 60000 + 8) * 60000;
    r.Pulses.JumpAtMs = jumpAt;
    r.Pulses.JumpByMs = 17 * 60000 + 3 * 3600000; // 3 h 17 min ahead, in phase
    r.Run.Play(r.Signal, 20 * kMinuteMs);
    r.ExpectAllRight();

    const double jumpAxis = r.Signal.AxisMsOf(jumpAt);
    int before = 0, firstAfter = 0;
    double firstAfterMs = 0;
    for (const TLockMinute &m : r.Run.Minutes) {
        if (m.StartMs < jumpAxis)
            ++before;
        else if (firstAfter++ == 0)
            firstAfterMs = m.StartMs;
    }
    EXPECT_GE(before, 5);
    // The minute that contradicts the lock, and the one that first confirms it, stay unreported.
    EXPECT_GE(firstAfterMs - jumpAxis, 1.5 * kMinuteMs);
    // Play ends at 10:15:17.3. Past the 1.5 minutes without reports, the minutes from 10:05 to
    // 10:15 remain, eleven at most.
    EXPECT_GE(firstAfter, 8);
}

// The same jump in a weak signal, after the lock has accumulated half an hour of minutes: what
// was accumulated speaks for the old time, and no minute may be carried on it.
TEST(TimeLockScenarios, JumpInAWeakSignalIsNeverCarriedOnTheOldTime) {
    TNoiseModel weak;
    weak.BrokenStepShare = 0.3;
    weak.SpikesPerSecond = 3;
    weak.SpikeMinMs = 10;
    weak.SpikeMaxMs = 40;
    weak.SpikesHoldActive = true;
    for (const std::int64_t by : {60000LL, 3600000LL, 86400000LL, 7 * 86400000LL}) {
        TScriptedRun r(kMidMinute, 0, weak);
        const std::int64_t jumpAt = (kMidMinute / 60000 + 35) * 60000;
        r.Pulses.JumpAtMs = jumpAt;
        r.Pulses.JumpByMs = by;
        r.Run.Play(r.Signal, 70 * kMinuteMs);
        SCOPED_TRACE(by);
        r.ExpectAllRight();
        int before = 0;
        for (const TLockMinute &m : r.Run.Minutes)
            before += m.StartMs < r.Signal.AxisMsOf(jumpAt) ? 1 : 0;
        EXPECT_GE(before, 25);
    }
}

TEST(TimeLockScenarios, HourWithoutSignalIsCarriedForABoundedTimeThenLockedAgain) {
    TScriptedRun r(kMidMinute);
    const std::int64_t silentFrom = kMidMinute + 10 * 60000;
    const std::int64_t silentTo = silentFrom + 60 * 60000;
    r.Pulses.Silent.push_back({silentFrom, silentTo});
    r.Run.Play(r.Signal, 80 * kMinuteMs);
    r.ExpectAllRight();

    const double silentAxis = r.Signal.AxisMsOf(silentFrom);
    const double backAxis = r.Signal.AxisMsOf(silentTo);
    const TTimeLockConfig limits;
    int carried = 0, afterReturn = 0;
    for (const TLockMinute &m : r.Run.Minutes) {
        // The silence starts at 10:05:17.3, within a minute. The 2 s leave the lock time to notice
        // it; the first minute judged here starts at 10:06:00.
        if (m.StartMs > silentAxis + 2000 && m.StartMs < backAxis) {
            EXPECT_EQ(m.State, TLockState::Holdover);
            EXPECT_LE(m.HoldoverSeconds, limits.HoldoverLimitSeconds);
            // The extra minute is slack between the start of the silence on the axis and the
            // lock's own count of holdover seconds.
            EXPECT_LE(m.StartMs - silentAxis, limits.HoldoverLimitSeconds * 1000 + 60000);
            ++carried;
        }
        // The increment counts the minutes and also picks out the first one after the signal is
        // back, which must come within 4 minutes.
        if (m.StartMs > backAxis && afterReturn++ == 0) {
            EXPECT_LE(m.StartMs - backAxis, 4 * kMinuteMs);
        }
    }
    EXPECT_GE(carried, 25);
    EXPECT_GE(afterReturn, 5);
}

TEST(TimeLockScenarios, LeapSecondMinuteHasSixtyOneSecondsAndTheTimeRunsOn) {
    // The leap second at the end of 30 June 2027 UTC (23:59:60), 01:59:60 CEST.
    const std::int64_t leapAt = UnixMsOf(sys_days{2027y / July / 1d}, 0min);
    // Starts at 23:39:47.655 UTC, in the middle of a minute, which leaves about 20 minutes to lock
    // and to read the announcement before the leap second.
    TScriptedRun r(leapAt - 20 * 60000 - 12345, leapAt);
    r.Run.KeepSeconds = true;
    r.Run.Play(r.Signal, 35 * kMinuteMs);
    r.ExpectAllRight();

    const std::int64_t leapUtc = leapAt / 1000;
    bool sawLeapSecond = false, confirmedBefore = false;
    for (const TLockSecond &s : r.Run.Seconds) {
        if (!s.HasUtc) continue;
        if (s.LeapSecondNow) {
            sawLeapSecond = true;
            EXPECT_EQ(s.SecondOfMinute, 60);
            // UTC counted in seconds has no number for 23:59:60, so the leap second repeats that
            // of second 59 and SecondOfMinute tells the two apart.
            EXPECT_EQ(s.Utc, leapUtc - 1);
        }
        // Looks at 23:59:30, inside the leap minute itself. If that second is never reported with
        // a UTC time, the flag stays false and the test fails.
        if (s.Utc == leapUtc - 30) confirmedBefore = s.LeapConfirmed && s.Announced.LeapSecond;
        if (s.Utc >= leapUtc + 120) {
            EXPECT_FALSE(s.LeapConfirmed);
        }
    }
    EXPECT_TRUE(sawLeapSecond);
    EXPECT_TRUE(confirmedBefore);
    const auto after = std::count_if(r.Run.Minutes.begin(), r.Run.Minutes.end(),
                                     [&](const TLockMinute &m) { return m.Utc >= leapUtc; });
    // The 35 minutes end at 00:14:46.655 UTC, the leap second taken off, so 15 minutes start from
    // midnight on.
    EXPECT_GE(after, 13);
}

} // namespace

namespace {

TEST(TimeLockSeconds, EachLockedSecondCarriesItsUtcSecondAndTheStateOnlyMovesOn) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    TNoiseModel model;
    // Over the 6 minutes this rate moves the seconds by 72 ms, far beyond the 3 ms allowed below,
    // so the lock has to follow the rate.
    model.RateError = 0.0002;
    const TNoisySignal signal(pulses, model, kMidMinute);
    TLockRun run;
    run.KeepSeconds = true;
    run.Play(signal, 6 * kMinuteMs);

    ASSERT_FALSE(run.Seconds.empty());
    EXPECT_EQ(run.Seconds.front().State, TLockState::SecondLocked);
    TLockState last = TLockState::SecondLocked;
    int withUtc = 0;
    for (const TLockSecond &s : run.Seconds) {
        // Compares the states as numbers, which relies on TLockState listing them in the order the
        // lock gains them.
        EXPECT_GE(static_cast<int>(s.State), static_cast<int>(last));
        last = s.State;
        if (!s.HasUtc) continue;
        ++withUtc;
        EXPECT_EQ(s.SecondOfMinute, s.Utc % 60);
        EXPECT_NEAR(s.StartMs, signal.AxisMsOf(s.Utc * 1000), 3.0);
        // At 150 ms a 0 bit's pulse of 100 ms is over and a 1 bit's pulse of 200 ms still lasts,
        // so the level there is the bit. Second 59 has no pulse and is reported as -1.
        const int sent = s.SecondOfMinute == 59 ? -1 : generator.MaskAtUnixMs(s.Utc * 1000 + 150);
        EXPECT_EQ(s.Bit, sent) << "second " << s.SecondOfMinute;
    }
    EXPECT_EQ(last, TLockState::TimeLocked);
    // The first whole frame ends after 102.7 s, which leaves about 257 of the 360 seconds; 239 are
    // asked for.
    EXPECT_GE(withUtc, 4 * 60 - 1);
}

TEST(TimeLockSeconds, ComputerAwayForTwentySecondsCostsOnlyThoseSeconds) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, {}, kMidMinute);
    TLockRun run;
    run.Play(signal, 5 * kMinuteMs);
    const std::size_t before = run.Minutes.size();
    // The argument is a position on the axis, not a length. The gap from 10:00:17.3 to 10:00:37.3
    // spoils one frame but hides no second 0.
    run.Skip(5 * kMinuteMs + 20000);
    run.Play(signal, 10 * kMinuteMs);
    for (const TMinuteCheck &c : run.Checked(signal))
        EXPECT_TRUE(c.Right()) << "UTC " << c.Minute.Utc;
    EXPECT_GE(before, 3u);
    EXPECT_GE(run.Minutes.size() - before, 4u);
}

} // namespace
