#include "GridStepper.h"

#include "Dcf77Noise.h"
#include "Dcf77Signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kPeriodNs = 5'000'000;
constexpr std::int64_t kMs = 1'000'000;
constexpr int kLookAheadSteps = 400;
// How long after its instant the edge waiter hands a change over; a poller, woken at its grid
// point, takes a wake-up's time as well before it reads the lines.
constexpr std::int64_t kHandOverNs = 50'000;

// One rung of the noise ladder: what the receiver does wrong, and what the run adds on top.
struct TRung {
    const char *Name;
    TNoiseModel Noise;
    bool Inverted = false;
    double BouncesPerEdge = 0; // sub-millisecond chatter right after an edge
    bool Stalls = false;       // the receiver's output freezes for seconds at a time
};

const std::vector<TRung> &Ladder() {
    static const std::vector<TRung> ladder = [] {
        std::vector<TRung> rungs;
        rungs.push_back({"clean", {}});
        TNoiseModel spikes;
        spikes.SpikesPerSecond = 2;
        rungs.push_back({"spikes", spikes});
        rungs.push_back({"bounces", {}, false, 0.7});
        TNoiseModel dropped;
        dropped.DroppedPulses = 0.2;
        rungs.push_back({"dropped pulses", dropped});
        TNoiseModel stretched;
        stretched.StretchedPulses = 0.5;
        stretched.StretchMaxMs = 80;
        rungs.push_back({"stretched pulses", stretched});
        rungs.push_back({"inverted", spikes, true, 0.3});
        rungs.push_back({"stalls", {}, false, 0, true});
        TNoiseModel everything;
        everything.SpikesPerSecond = 4;
        everything.DroppedPulses = 0.1;
        everything.StretchedPulses = 0.3;
        everything.FadesPerHour = 600;
        everything.RateError = 0.003;
        rungs.push_back({"everything", everything, false, 0.5, true});
        return rungs;
    }();
    return ladder;
}

// The line changes of one run, at sub-millisecond instants on the monotonic axis.
struct TRunSignal {
    std::uint8_t StartMask = 0;
    std::vector<TLineEdge> Edges;
};

// The generated signal read every millisecond; each change is placed at a random instant within
// the millisecond before the read that saw it, then bounces and stalls are added.
TRunSignal MakeSignal(const TRung &rung, std::mt19937_64 &random, std::int64_t startUnixMs,
                      std::int64_t originNs, int seconds) {
    TDcf77Signal clean(TSignalShape{LineCTS, false, 100, 200});
    TGeneratedPulses pulses(clean);
    TNoiseModel noise = rung.Noise;
    noise.Seed = random();
    const TNoisySignal signal(pulses, noise, startUnixMs, LineCTS, rung.Inverted);
    std::uniform_int_distribution<std::int64_t> withinMs(0, kMs - 1);
    std::uniform_real_distribution<double> unit(0, 1);
    TRunSignal run;
    run.StartMask = signal.MaskAt(0);
    std::uint8_t mask = run.StartMask;
    std::int64_t stallUntilMs = -1;
    for (int ms = 1; ms < seconds * 1000; ++ms) {
        if (rung.Stalls && stallUntilMs < ms && unit(random) < 0.0002)
            stallUntilMs = ms + std::uniform_int_distribution<int>(500, 4000)(random);
        if (ms < stallUntilMs) continue;
        const std::uint8_t now = signal.MaskAt(ms);
        if (now == mask) continue;
        std::int64_t at = originNs + (ms - 1) * kMs + withinMs(random);
        run.Edges.push_back({at, now});
        while (unit(random) < rung.BouncesPerEdge) {
            at += std::uniform_int_distribution<std::int64_t>(20'000, 400'000)(random);
            run.Edges.push_back({at, mask});
            at += std::uniform_int_distribution<std::int64_t>(20'000, 400'000)(random);
            run.Edges.push_back({at, now});
        }
        mask = now;
    }
    std::stable_sort(run.Edges.begin(), run.Edges.end(),
                     [](const TLineEdge &a, const TLineEdge &b) { return a.Ns < b.Ns; });
    return run;
}

// A decoder reading one grid point at a time, and what it told its owner: line reports only on
// a change, as the link passes them on, and every frame event with the time record then.
struct TRecordedDecoder {
    TGridPoint Point;
    TDcf77Decoder Decoder{Point, {[this] { return Point.Tick; }, [] { return 2000; }}};
    std::vector<std::string> Events;
    std::vector<std::int64_t> EventGridNs;
    std::int64_t StepNs = 0;
    int LinesReported = -1;

    TRecordedDecoder() {
        Decoder.OnModemLines = [this](std::uint8_t lines) {
            if (lines == LinesReported) return;
            LinesReported = lines;
            Record("lines " + std::to_string(lines));
        };
        Decoder.OnData = [this](const TDcf77Rec &data) {
            std::ostringstream text;
            const TDcf77TimeRec &time = Decoder.Time();
            text << "data status " << int(data.Status) << " bit " << int(data.DataNbr) << " rest "
                 << int(data.RestLevel) << " width " << data.Datas[data.DataNbr].PulseWidth
                 << " valid " << int(data.Datas[data.DataNbr].Valid) << " value "
                 << int(data.Datas[data.DataNbr].Value) << " time " << time.HourStr.str() << ":"
                 << time.MinuteStr.str() << ":" << time.SecondStr.str() << " " << time.DayStr.str()
                 << "." << time.MonthStr.str() << "." << time.YearStr.str() << " ok "
                 << int(time.AllOk);
            Record(text.str());
        };
    }
    void Record(const std::string &what) {
        Events.push_back("tick " + std::to_string(Decoder.StepTick()) + " " + what);
        EventGridNs.push_back(StepNs);
    }
    void Step(std::int64_t gridNs, std::uint8_t mask) {
        StepNs = gridNs;
        Point.Mask = mask;
        Point.Tick = TGridPoint::TickOf(gridNs);
        Decoder.TimerTick();
    }
};

struct TRunOutcome {
    std::vector<std::string> Polled, Waited;
    std::vector<std::int64_t> WaitedGridNs, WaitedDeliveredNs;
    int WakeUps = 0;
};

// The same signal twice: read at every grid point, and stepped in batches at the wake-ups the
// stepper asks for, plus one shortly after every change, as the edge waiter gives them. Late
// wake-ups, when asked for, come up to half a second after their time.
TRunOutcome PlayBothWays(const TRunSignal &signal, std::int64_t firstGridNs, std::int64_t endNs,
                         std::mt19937_64 &random, bool lateWakeUps) {
    TRunOutcome outcome;
    TRecordedDecoder polled;
    std::uint8_t mask = signal.StartMask;
    std::size_t edge = 0;
    for (std::int64_t grid = firstGridNs; grid <= endNs; grid += kPeriodNs) {
        for (; edge < signal.Edges.size() && signal.Edges[edge].Ns <= grid; ++edge)
            mask = signal.Edges[edge].Mask;
        polled.Step(grid, mask);
    }
    outcome.Polled = polled.Events;

    TRecordedDecoder waited;
    TGridStepper stepper(firstGridNs, kPeriodNs, signal.StartMask);
    const auto step = [&](std::int64_t gridNs, std::uint8_t mask) { waited.Step(gridNs, mask); };
    const auto lookAhead = [&](std::int64_t fromNs, std::uint8_t mask) {
        return NextEventGridNs(waited.Decoder, waited.Point, fromNs, kPeriodNs, mask,
                               kLookAheadSteps);
    };
    std::uniform_real_distribution<double> unit(0, 1);
    std::size_t nextEdge = 0;
    std::int64_t wakeAt = firstGridNs;
    for (;;) {
        std::int64_t now = wakeAt;
        if (nextEdge < signal.Edges.size() && signal.Edges[nextEdge].Ns + kHandOverNs < now)
            now = signal.Edges[nextEdge].Ns + kHandOverNs;
        if (lateWakeUps && unit(random) < 0.05)
            now += std::uniform_int_distribution<std::int64_t>(0, 500 * kMs)(random);
        if (now > endNs) now = endNs;
        while (nextEdge < signal.Edges.size() && signal.Edges[nextEdge].Ns <= now)
            stepper.AddEdge(signal.Edges[nextEdge++]);
        const std::size_t before = waited.Events.size();
        wakeAt = stepper.RunThrough(now, step, lookAhead);
        ++outcome.WakeUps;
        for (std::size_t i = before; i < waited.Events.size(); ++i)
            outcome.WaitedDeliveredNs.push_back(now);
        if (now >= endNs) break;
    }
    outcome.Waited = waited.Events;
    outcome.WaitedGridNs = waited.EventGridNs;
    return outcome;
}

} // namespace

TEST(LineHistory, GivesTheMaskOfTheLatestChangeAtOrBeforeAnInstant) {
    TLineHistory history(0);
    history.Add({1000, 1});
    history.Add({1500, 0});
    history.Add({1500, 1}); // two changes seen at the same instant: the later one holds
    EXPECT_EQ(history.MaskAt(999), 0);
    EXPECT_EQ(history.MaskAt(1000), 1);
    EXPECT_EQ(history.MaskAt(1500), 1);
    history.DropThrough(1200);
    EXPECT_EQ(history.MaskAt(1200), 1);
    EXPECT_TRUE(history.ChangedAfter(1200));
    history.DropThrough(2000);
    EXPECT_EQ(history.MaskAt(0), 1);
    EXPECT_FALSE(history.ChangedAfter(1200));
}

TEST(GridStepper, QuietLinesWakeOnlyWhereTheDecoderActs) {
    // No pulse at all: the decoder's only events are its time-outs, 850 ms apart.
    TRunSignal silent;
    std::mt19937_64 random(1);
    const TRunOutcome outcome = PlayBothWays(silent, 3 * kMs, 10'000 * kMs, random, false);
    EXPECT_EQ(outcome.Waited, outcome.Polled);
    ASSERT_GE(outcome.Polled.size(), 11u);
    EXPECT_LE(outcome.WakeUps, static_cast<int>(outcome.Polled.size()) + 2);
}

// The differential test: over the noise ladder, thousands of runs at random grid phases give the
// same events, ticks included, whether the decoder polls every 5 ms or steps in batches at the
// wake-ups; with wake-ups on time every event is delivered at its own grid point (or, for a change
// just before it, once the waiter has handed the change over), as a poller delivers it, and a
// late wake-up delays events but changes none.
TEST(GridStepper, BatchesGiveThePollersEventsOverTheNoiseLadder) {
    constexpr int kRuns = 10'000;
    int events = 0, wakeUps = 0;
    std::int64_t signalSeconds = 0;
    for (int run = 0; run < kRuns; ++run) {
        std::mt19937_64 random(static_cast<std::uint64_t>(run) * 7919 + 17);
        const TRung &rung = Ladder()[static_cast<std::size_t>(run) % Ladder().size()];
        // Every 25th run crosses a minute mark and so decodes whole frames; the others are short
        // stretches anywhere in a minute.
        const bool wholeMinute = run % 25 == 0;
        const int seconds = wholeMinute ? 75 : std::uniform_int_distribution<int>(2, 12)(random);
        const std::int64_t startUnixMs =
            (1'780'000'000LL + std::uniform_int_distribution<int>(0, 10'000'000)(random) * 60) *
                1000 +
            (wholeMinute ? 50'000 : std::uniform_int_distribution<int>(0, 59'999)(random));
        const std::int64_t originNs =
            1'000 * kMs + std::uniform_int_distribution<std::int64_t>(0, kPeriodNs - 1)(random);
        const TRunSignal signal = MakeSignal(rung, random, startUnixMs, originNs, seconds);
        const std::int64_t firstGridNs = 1'000 * kMs + kPeriodNs;
        const bool late = run % 2 == 1;
        const TRunOutcome outcome =
            PlayBothWays(signal, firstGridNs, originNs + seconds * 1000 * kMs, random, late);
        ASSERT_EQ(outcome.Waited, outcome.Polled) << "run " << run << " (" << rung.Name << ")";
        for (std::size_t i = 0; i < outcome.WaitedGridNs.size() && !late; ++i) {
            const std::int64_t delay = outcome.WaitedDeliveredNs[i] - outcome.WaitedGridNs[i];
            ASSERT_TRUE(delay >= 0 && delay <= kHandOverNs)
                << "run " << run << " (" << rung.Name << "): " << outcome.Waited[i] << " came "
                << delay << " ns after its grid point";
        }
        events += static_cast<int>(outcome.Polled.size());
        wakeUps += outcome.WakeUps;
        signalSeconds += seconds;
    }
    // The runs must have had something to compare, and the waiting must have saved wake-ups.
    EXPECT_GT(events, 20 * kRuns);
    EXPECT_LT(wakeUps, signalSeconds * 20);
}
