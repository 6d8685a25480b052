// Soak in virtual time: days of generated signal through the real polling step, at jittery step
// intervals, with noise bursts, dropped pulses, bounces and polarity changes thrown in. Every
// clean minute must decode to its true time, and the clock-setting rule must never pick a wrong
// instant. Prints the counts; exits non-zero on any wrong decode of a clean minute or any wrong
// clock instant.   dcf77-soak [--days N] [--seed S]

#include "ClockPolicy.h"
#include "Dcf77Decoder.h"
#include "DecoderHarness.h"

#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

namespace {

enum class TDisturbance { None, NoiseBurst, DroppedPulse, Bounce, PolarityChange };

// What happens to one minute of signal. Disturbances stay between seconds 1 and 57, so the
// minute mark that follows is clean and the next frame starts in step.
struct TMinutePlan {
    TDisturbance Kind = TDisturbance::None;
    int Second = 0;         // the second it hits
    int BurstMs = 0;        // noise burst length
    std::uint32_t Seed = 0; // noise pattern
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

// The level of a disturbed minute at msInMinute, given the clean level.
bool Disturb(const TMinutePlan &plan, int msInMinute, bool clean, bool &inverted) {
    const int second = msInMinute / 1000, msInSecond = msInMinute % 1000;
    switch (plan.Kind) {
    case TDisturbance::None: return clean;
    case TDisturbance::NoiseBurst: {
        const int start = plan.Second * 1000 + 300;
        if (msInMinute < start || msInMinute >= start + plan.BurstMs) return clean;
        // Flips every few milliseconds, in a pattern fixed by the plan's seed.
        const std::uint32_t slot = static_cast<std::uint32_t>(msInMinute - start) / 7;
        return ((slot * 2654435761u) ^ plan.Seed) >> 31;
    }
    case TDisturbance::DroppedPulse: return second == plan.Second ? inverted : clean;
    case TDisturbance::Bounce:
        return (second == plan.Second && msInSecond >= 40 && msInSecond < 52) ? inverted : clean;
    case TDisturbance::PolarityChange:
        if (second == plan.Second && msInSecond == 500) inverted = !inverted;
        return clean;
    }
    return clean;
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
    bool inverted = false;
    std::int64_t completedMinuteStart = -1; // UTC minute whose frame was reported complete
    bool completeRight = false;             // this minute's frame was completed with its true time

    decoder.OnData = [&](const TDcf77Rec &data) {
        if (data.Status == StatusComplete) {
            // The frame sent during the minute that is ending carries the next minute.
            const std::int64_t frameMinute = (unixMs - 30'000) / 60'000 * 60'000;
            const TCivilMinute truth = CivilMinuteAt((frameMinute + 60'000) / 1000);
            completedMinuteStart = frameMinute + 60'000;
            policy.FrameComplete(decoder.Time(), tick);
            completeRight = SameMinute(decoder.Time(), truth);
            if (plan.Kind != TDisturbance::None && decoder.Time().AllOk == 1 && !completeRight)
                ++disturbedPassingChecks;
        } else if (data.Status == StatusNewBit && data.DataNbr == 0) {
            if (const auto instant = policy.EntryZero(decoder.LastPulseStart())) {
                ++clockSets;
                const std::int64_t edgeUnixMs =
                    startUnixMs + static_cast<std::uint32_t>(decoder.LastPulseStart() - startTick);
                const std::int64_t trueMinute = edgeUnixMs / 60'000 * 60'000;
                if (*instant != trueMinute || trueMinute != completedMinuteStart) ++wrongClockSets;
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
            if (currentMinute >= 0 && plan.Kind == TDisturbance::None) {
                ++cleanMinutes;
                (completeRight ? cleanRight : cleanWrong)++;
            }
            completeRight = false;
            currentMinute = minute;
            ++minutes;
            plan = {};
            const double roll = jitter(random);
            const int second = 1 + static_cast<int>(random() % 56);
            if (roll < 0.06)
                plan = {TDisturbance::NoiseBurst, second, 50 + int(random() % 1500),
                        static_cast<std::uint32_t>(random())};
            else if (roll < 0.10)
                plan = {TDisturbance::DroppedPulse, second, 0, 0};
            else if (roll < 0.14)
                plan = {TDisturbance::Bounce, second, 0, 0};
            else if (roll < 0.15)
                plan = {TDisturbance::PolarityChange, second, 0, 0};
            if (plan.Kind != TDisturbance::None) ++disturbed;
        }
        const bool clean = (signal.MaskAtUnixMs(unixMs) != 0) != inverted;
        const bool level = Disturb(plan, static_cast<int>(unixMs % 60'000), clean, inverted);
        lines.Mask = level ? LineCTS : 0;
        decoder.TimerTick();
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
    std::printf("soak: peak RSS after day 1 %ld KiB, at the end %ld KiB\n", rssAfterFirstDay,
                MaxRssKb());
    return (cleanWrong == 0 && wrongClockSets == 0) ? 0 : 1;
}
