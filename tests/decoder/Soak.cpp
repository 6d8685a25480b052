// Soak in virtual time: days of generated signal through the real polling step, at jittery step
// intervals, with noise bursts, dropped pulses, bounces, spikes and polarity changes thrown in at
// any second, the minute's edge included. Every clean minute must decode to its true time, and
// the clock-setting rule must never pick a wrong instant: the moment it takes for the minute's
// start must come from the polling step that first saw a real edge (of second 0, or of second 58
// two seconds before), to the millisecond. Then the time lock gets the same days of signal with
// the flaws of the real module the noise model was fitted to, and every minute it reports must
// be the true one with its second 0 within 50 ms of the true edge. Prints the counts; exits
// non-zero on any wrong decode of a clean minute, any wrong clock instant or any wrong minute
// from the lock.
//   dcf77-soak [--days N] [--seed S]

#include "ClockPolicy.h"
#include "Dcf77Decoder.h"
#include "Dcf77Noise.h"
#include "DecoderHarness.h"
#include "TimeLock.h"

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>

namespace {

enum class TDisturbance { None, NoiseBurst, DroppedPulse, Bounce, Spike, PolarityChange };

// What happens to one minute of signal. A disturbance late in a minute can cost the next frame
// its start as well, so a minute counts as clean only when it and the one before went untouched.
struct TMinutePlan {
    TDisturbance Kind = TDisturbance::None;
    int Second = 0;         // the second it hits
    int OffsetMs = 0;       // where in that second a burst or spike begins
    int LengthMs = 0;       // burst or spike length
    std::uint32_t Seed = 0; // noise pattern
};

// The polling step that started a pulse's timing, and the step before it, in UTC: an edge at t
// is seen right when Before < t <= At.
struct TEdgeSteps {
    std::int64_t At = 0;
    std::int64_t Before = 0;
};

long MaxRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

bool SameMinute(const TDcf77TimeRec &t, const TCivilMinute &c) {
    return t.AllOk == 1 && t.Year == c.Year && t.Month == c.Month && t.Day == c.Day &&
           t.DayOfWeek == c.DayOfWeek && t.Hour == c.Hour && t.Minute == c.Minute &&
           t.ZoneOk == 1 && t.Z1 == (c.SummerTime ? 1 : 0);
}

// The level of a disturbed minute at msInMinute, given the clean level. A pulse, a spike or noise
// drives the line away from its rest level, which is active while the signal is inverted.
bool Disturb(const TMinutePlan &plan, int msInMinute, bool clean, bool &inverted) {
    const int second = msInMinute / 1000, msInSecond = msInMinute % 1000;
    const int start = plan.Second * 1000 + plan.OffsetMs;
    const bool inside = msInMinute >= start && msInMinute < start + plan.LengthMs;
    switch (plan.Kind) {
    case TDisturbance::None: return clean;
    case TDisturbance::NoiseBurst: {
        if (!inside) return clean;
        // Flips every few milliseconds, in a pattern fixed by the plan's seed.
        const std::uint32_t slot = static_cast<std::uint32_t>(msInMinute - start) / 7;
        return ((slot * 2654435761u) ^ plan.Seed) >> 31;
    }
    case TDisturbance::DroppedPulse: return second == plan.Second ? inverted : clean;
    case TDisturbance::Bounce:
        return (second == plan.Second && msInSecond >= 40 && msInSecond < 52) ? inverted : clean;
    case TDisturbance::Spike: return inside ? !inverted : clean;
    case TDisturbance::PolarityChange:
        if (second == plan.Second && msInSecond == 500) inverted = !inverted;
        return clean;
    }
    return clean;
}

// A disturbance for the coming minute, or none. Spikes come often just before second 0, where
// a real receiver's spikes would start the minute early.
TMinutePlan PlanMinute(std::mt19937 &random) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const double roll = unit(random);
    const int second = static_cast<int>(random() % 60);
    const int offset = static_cast<int>(random() % 1000);
    if (roll < 0.06)
        return {TDisturbance::NoiseBurst, second, offset, 50 + int(random() % 1500),
                static_cast<std::uint32_t>(random())};
    if (roll < 0.10) return {TDisturbance::DroppedPulse, second, 0, 0, 0};
    if (roll < 0.14) return {TDisturbance::Bounce, second, 0, 0, 0};
    if (roll < 0.19) {
        const bool beforeMinute = random() % 2 == 0;
        return {TDisturbance::Spike, beforeMinute ? 59 : second,
                beforeMinute ? 800 + int(random() % 200) : offset, 3 + int(random() % 30), 0};
    }
    if (roll < 0.20) return {TDisturbance::PolarityChange, second, 0, 0, 0};
    return {};
}

struct TLockSoak {
    long Reported = 0, Wrong = 0;
};

// The lock on the fitted model's signal, stepped like the decoder: mostly every 5 ms, now and
// then late.
TLockSoak SoakLock(std::int64_t startUnixMs, std::int64_t totalMs, std::uint32_t seed) {
    const TDcf77Signal generator;
    const TGeneratedPulses pulses(generator);
    const TNoisySignal signal(pulses, RealModuleNoise(seed), startUnixMs);
    TTimeLock lock;
    TLockSoak soak;
    lock.OnMinute = [&](const TLockMinute &m) {
        ++soak.Reported;
        const TCivilMinute truth = CivilMinuteAt(m.Utc);
        const bool right = truth.Year == m.Civil.Year && truth.Month == m.Civil.Month &&
                           truth.Day == m.Civil.Day && truth.Hour == m.Civil.Hour &&
                           truth.Minute == m.Civil.Minute &&
                           truth.SummerTime == m.Civil.SummerTime &&
                           std::fabs(m.StartMs - signal.AxisMsOf(m.Utc * 1000)) < 50;
        if (!right) ++soak.Wrong;
    };
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    for (double elapsed = 0; elapsed < static_cast<double>(totalMs);) {
        lock.Step(elapsed, signal.MaskAt(elapsed));
        const double r = jitter(random);
        elapsed += r < 0.98 ? 5.0 + r * 1.0 : 5.0 + (r - 0.98) * 500.0;
    }
    return soak;
}

} // namespace

int main(int argc, char **argv) {
    int days = 7;
    std::uint32_t seed = 77500;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--days") && i + 1 < argc)
            days = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--seed") && i + 1 < argc)
            seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else {
            std::fprintf(stderr, "usage: dcf77-soak [--days N] [--seed S]\n");
            return 2;
        }
    }

    std::mt19937 random(seed);
    const std::int64_t startUnixMs = 1'774'000'000'000LL / 60000 * 60000; // March 2026
    const std::uint32_t startTick = 0xFFFFFFFFu - 3'600'000;              // wraps after an hour
    const std::int64_t totalMs = static_cast<std::int64_t>(days) * 86'400'000LL;

    TDcf77Signal signal;
    TFakeLines lines;
    std::uint32_t tick = startTick;
    std::int64_t unixMs = startUnixMs;
    TDcf77Decoder decoder{lines, {[&tick] { return tick; }, [] { return 2026; }}};
    TClockPolicy policy;

    long minutes = 0, cleanMinutes = 0, cleanRight = 0, cleanWrong = 0, disturbed = 0;
    long disturbedPassingChecks = 0, clockSets = 0, wrongClockSets = 0, steps = 0;
    long rssAfterFirstDay = 0;
    std::int64_t currentMinute = -1;
    TMinutePlan plan;
    bool previousDisturbed = false;
    bool inverted = false;
    bool completeRight = false; // this minute's frame was completed with its true time
    TEdgeSteps latestEdge, second58Edge;
    std::int64_t previousStepUnixMs = 0;
    // How late the right settings took the minute's start, in whole milliseconds.
    std::int64_t rightLagMin = 0, rightLagMax = 0;
    std::int64_t wrongWorstMs = 0; // the wrong setting furthest off, signed

    decoder.OnData = [&](const TDcf77Rec &data) {
        if (data.Status == StatusComplete) {
            // The frame sent during the minute that is ending carries the next minute.
            const std::int64_t frameMinute = (unixMs - 30'000) / 60'000 * 60'000;
            const TCivilMinute truth = CivilMinuteAt((frameMinute + 60'000) / 1000);
            policy.FrameComplete(decoder.Time(), decoder.LastPulseStart());
            second58Edge = latestEdge; // no pulse is timed while the mark is awaited
            completeRight = SameMinute(decoder.Time(), truth);
            if (plan.Kind != TDisturbance::None && decoder.Time().AllOk == 1 && !completeRight)
                ++disturbedPassingChecks;
        } else if (data.Status == StatusNewBit && data.DataNbr == 0) {
            const std::optional<std::int64_t> instant =
                policy.EntryZero(data.Datas[0], decoder.LastPulseStart());
            if (!instant) return;
            ++clockSets;
            // The clock would read *instant at the edge's step, and the minute start at the step
            // whose edge the rule took: second 0's, or second 58's two seconds on.
            const std::int64_t minuteMs = (*instant + 59'999) / 60'000 * 60'000;
            const std::int64_t takenStart = latestEdge.At + (minuteMs - *instant);
            const bool fromSecondZero = takenStart == latestEdge.At;
            const TEdgeSteps edge =
                fromSecondZero ? latestEdge
                               : TEdgeSteps{second58Edge.At + 2000, second58Edge.Before + 2000};
            const bool right =
                takenStart == edge.At && edge.Before < minuteMs && minuteMs <= edge.At;
            const std::int64_t lag = takenStart - minuteMs;
            if (right) {
                const bool first = clockSets - wrongClockSets == 1;
                rightLagMin = first ? lag : std::min(rightLagMin, lag);
                rightLagMax = first ? lag : std::max(rightLagMax, lag);
            } else {
                ++wrongClockSets;
                if (std::abs(lag) > std::abs(wrongWorstMs)) wrongWorstMs = lag;
            }
        }
    };

    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    double elapsed = 0;
    while (elapsed < totalMs) {
        unixMs = startUnixMs + static_cast<std::int64_t>(elapsed);
        tick = startTick + static_cast<std::uint32_t>(static_cast<std::int64_t>(elapsed));
        const std::int64_t minute = unixMs / 60'000;
        if (minute != currentMinute) {
            const bool thisDisturbed = plan.Kind != TDisturbance::None;
            if (currentMinute >= 0 && !thisDisturbed && !previousDisturbed) {
                ++cleanMinutes;
                (completeRight ? cleanRight : cleanWrong)++;
            }
            previousDisturbed = currentMinute >= 0 && thisDisturbed;
            completeRight = false;
            currentMinute = minute;
            ++minutes;
            plan = PlanMinute(random);
            if (plan.Kind != TDisturbance::None) ++disturbed;
        }
        const bool clean = (signal.MaskAtUnixMs(unixMs) != 0) != inverted;
        const bool level = Disturb(plan, static_cast<int>(unixMs % 60'000), clean, inverted);
        lines.Mask = level ? LineCTS : 0;
        const std::uint8_t edgeStateBefore = decoder.EdgeState();
        decoder.TimerTick();
        if (edgeStateBefore == EdgeWaiting && decoder.EdgeState() == EdgeSampling)
            latestEdge = {unixMs, previousStepUnixMs};
        previousStepUnixMs = unixMs;
        ++steps;
        if (rssAfterFirstDay == 0 && elapsed >= 86'400'000) rssAfterFirstDay = MaxRssKb();
        // Mostly 5 ms, now and then a late step as a busy event loop gives it.
        const double r = jitter(random);
        elapsed += r < 0.98 ? 5.0 + r * 1.0 : 5.0 + (r - 0.98) * 500.0;
    }

    std::printf("soak: %d day(s), %ld steps, %ld minutes (%ld disturbed)\n", days, steps, minutes,
                disturbed);
    std::printf("soak: clean minutes %ld, decoded right %ld, decoded wrong or missed %ld\n",
                cleanMinutes, cleanRight, cleanWrong);
    std::printf("soak: disturbed minutes that passed every check with a wrong time: %ld\n",
                disturbedPassingChecks);
    std::printf("soak: clock set %ld times, at a wrong instant %ld times (target 0)\n", clockSets,
                wrongClockSets);
    std::printf("soak: the right settings took the minute's start %lld to %lld ms late (the "
                "edge's polling step)\n",
                static_cast<long long>(rightLagMin), static_cast<long long>(rightLagMax));
    if (wrongClockSets > 0)
        std::printf("soak: the worst wrong setting was %lld ms off\n",
                    static_cast<long long>(wrongWorstMs));
    std::printf("soak: peak RSS after day 1 %ld KiB, at the end %ld KiB\n", rssAfterFirstDay,
                MaxRssKb());
    const TLockSoak lock = SoakLock(startUnixMs, totalMs, seed);
    std::printf("soak: the time lock on the real module's fitted flaws reported %ld of %lld "
                "minutes, %ld wrong (target 0)\n",
                lock.Reported, static_cast<long long>(totalMs / 60'000), lock.Wrong);
    return (cleanWrong == 0 && wrongClockSets == 0 && lock.Wrong == 0) ? 0 : 1;
}
