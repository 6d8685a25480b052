// The receiver noise on every station's pulses: lost, stretched, wandering and broken pulses act
// on the whole of a pulse, WWVB's 800 ms markers and JJY's full-carrier seconds as much as
// DCF77's 100 ms bits; and DCF77's noise stays, draw for draw, what it has always been.

#include "Dcf77Noise.h"
#include "Dcf77Signal.h"
#include "StationSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono;

const std::int64_t kStartUnixMs =
    sys_time<milliseconds>(sys_days{2026y / March / 3d} + 10h).time_since_epoch().count();

using TSpans = std::vector<std::pair<int, int>>; // [from, to) ms from the second's start

// One second's pulses as sampled every millisecond, from kMaxWanderMs before its start (where
// a pulse may begin early) to kMaxWanderMs before the next second's. A span that runs to either
// end of that window is not one second's pulse (JJY's call sign keys across seconds).
template <class TLevelAt> TSpans SpansOf(std::int64_t second, TLevelAt levelAt) {
    TSpans spans;
    bool on = false;
    const int from = -static_cast<int>(kMaxWanderMs), to = 1000 - static_cast<int>(kMaxWanderMs);
    for (int ms = from; ms <= to; ++ms) {
        const bool level = ms < to && levelAt(second * 1000 + ms);
        if (level && !on) spans.push_back({ms, 0});
        if (!level && on) spans.back().second = ms;
        on = level;
    }
    return spans;
}

struct TSecondPulses {
    TSpans Clean, Noisy;
};

bool WithinItsSecond(const TSpans &spans) {
    return spans.empty() ||
           (spans.front().first > -kMaxWanderMs && spans.back().second < 1000 - kMaxWanderMs);
}

// Every second of these minutes from kStartUnixMs: the station's clean pulses and the line's.
std::vector<TSecondPulses> PlaySeconds(TStationId id, const TNoiseModel &model, int minutes) {
    const TStationSignal station(id);
    const TNoisySignal noisy(station, model, kStartUnixMs);
    std::vector<TSecondPulses> seconds;
    for (std::int64_t s = 0; s < minutes * 60; ++s) {
        TSecondPulses pulses{
            SpansOf(s, [&](std::int64_t ms) { return station.PulseAt(kStartUnixMs + ms); }),
            SpansOf(s,
                    [&](std::int64_t ms) { return noisy.PulseAt(static_cast<double>(ms) + 0.5); })};
        if (WithinItsSecond(pulses.Clean)) seconds.push_back(pulses);
    }
    return seconds;
}

int LongestPulseEnd(const TStationTable &table) {
    int end = 0;
    for (const TSymbolShape &symbol : table.Symbols)
        for (const TPulseSpan &span : symbol.Pulses)
            end = std::max(end, span.ToMs);
    return end;
}

const TStationId kLongPulseStations[] = {TStationId::Msf, TStationId::Wwvb, TStationId::Jjy40,
                                         TStationId::Jjy60};

TEST(StationNoise, BrokenStepsAndSpikesReachEveryPartOfALongPulse) {
    TNoiseModel broken;
    broken.BrokenStepShare = 0.3;
    TNoiseModel spikes; // turning the level over, 2 a second, 10 to 40 ms long
    spikes.SpikesPerSecond = 2;
    spikes.SpikeMinMs = 10;
    spikes.SpikeMaxMs = 40;
    // A point lies in an odd number of spikes with probability (1 - exp(-2 * 2 * 0.025)) / 2.
    const struct {
        const char *Name;
        TNoiseModel Model;
        double ActiveShare;
    } cases[] = {{"broken p = 0.3", broken, 0.7},
                 {"spikes 2/s", spikes, 1 - (1 - std::exp(-0.1)) / 2}};
    for (const auto &c : cases)
        for (const TStationId id : kLongPulseStations) {
            const TStationSignal station(id);
            const TNoisySignal noisy(station, c.Model, kStartUnixMs);
            long early = 0, earlyActive = 0, late = 0, lateActive = 0; // before and past 300 ms
            for (long ms = 0; ms < 60 * 60000L; ++ms) {
                if (!station.PulseAt(kStartUnixMs + ms)) continue;
                const bool active = noisy.PulseAt(static_cast<double>(ms) + 0.5);
                (ms % 1000 < 300 ? early : late)++;
                if (active) (ms % 1000 < 300 ? earlyActive : lateActive)++;
            }
            const std::string name = std::string(station.Table().Name) + ", " + c.Name;
            ASSERT_GT(late, 0) << name;
            EXPECT_NEAR(static_cast<double>(earlyActive) / early, c.ActiveShare, 0.02) << name;
            EXPECT_NEAR(static_cast<double>(lateActive) / late, c.ActiveShare, 0.02) << name;
        }
}

TEST(StationNoise, ALostSecondLosesItsWholePulse) {
    TNoiseModel model;
    model.DroppedPulses = 0.3;
    for (const TStationId id : kAllStations) {
        const std::string name(StationTable(id).Name);
        int withPulse = 0, lost = 0;
        for (const TSecondPulses &s : PlaySeconds(id, model, 20)) {
            if (s.Clean.empty()) continue;
            ++withPulse;
            if (s.Noisy.empty())
                ++lost;
            else
                EXPECT_EQ(s.Noisy, s.Clean) << name; // kept whole, or not at all
        }
        EXPECT_NEAR(static_cast<double>(lost) / withPulse, 0.3, 0.03) << name;
    }
}

TEST(StationNoise, AStretchedSecondEndsEveryPulseLate) {
    TNoiseModel model;
    model.StretchedPulses = 1;
    model.StretchMaxMs = 40;
    for (const TStationId id : kAllStations) {
        const std::string name(StationTable(id).Name);
        int longestSeen = 0;
        for (const TSecondPulses &s : PlaySeconds(id, model, 5)) {
            ASSERT_EQ(s.Noisy.size(), s.Clean.size()) << name;
            for (std::size_t i = 0; i < s.Clean.size(); ++i) {
                EXPECT_EQ(s.Noisy[i].first, s.Clean[i].first) << name;
                EXPECT_GE(s.Noisy[i].second - s.Clean[i].second, 10) << name;
                EXPECT_LE(s.Noisy[i].second - s.Clean[i].second, 40) << name;
                longestSeen = std::max(longestSeen, s.Clean[i].second);
            }
        }
        EXPECT_EQ(longestSeen, LongestPulseEnd(StationTable(id))) << name;
    }
}

TEST(StationNoise, WanderMovesEveryStartAndEveryEndOfAPulse) {
    TNoiseModel model;
    model.StartWanderMs = 6;
    model.EndWanderMs = 9;
    model.EndLateMs = 5;
    for (const TStationId id : kAllStations) {
        const std::string name(StationTable(id).Name);
        std::vector<double> lateEndShifts; // of pulses that end past 300 ms
        for (const TSecondPulses &s : PlaySeconds(id, model, 40)) {
            // The pulses keep their number; in a second every start moves by one amount and
            // every end by another (MSF's 0 with B 1 has two of each), none by more than
            // kMaxWanderMs.
            ASSERT_EQ(s.Noisy.size(), s.Clean.size()) << name;
            if (s.Clean.empty()) continue;
            const int startShift = s.Noisy[0].first - s.Clean[0].first;
            const int endShift = s.Noisy[0].second - s.Clean[0].second;
            EXPECT_LE(std::abs(startShift), kMaxWanderMs) << name;
            EXPECT_LE(std::abs(endShift), kMaxWanderMs) << name;
            for (std::size_t i = 0; i < s.Clean.size(); ++i) {
                EXPECT_EQ(s.Noisy[i].first - s.Clean[i].first, startShift) << name;
                EXPECT_EQ(s.Noisy[i].second - s.Clean[i].second, endShift) << name;
            }
            if (s.Clean.back().second > 300) lateEndShifts.push_back(endShift);
        }
        if (LongestPulseEnd(StationTable(id)) <= 300) continue;
        ASSERT_GE(lateEndShifts.size(), 40u) << name;
        double mean = 0, square = 0;
        for (const double shift : lateEndShifts)
            mean += shift / static_cast<double>(lateEndShifts.size());
        for (const double shift : lateEndShifts)
            square += (shift - mean) * (shift - mean) / static_cast<double>(lateEndShifts.size());
        EXPECT_NEAR(mean, 5, 2) << name;
        EXPECT_NEAR(std::sqrt(square), 9, 2) << name;
    }
}

// FNV-1a over the instants at which the line changes.
std::uint64_t LineFingerprint(const TPulseSource &pulses, const TNoiseModel &model, int minutes) {
    const TNoisySignal noisy(pulses, model, kStartUnixMs);
    std::uint64_t hash = 0xcbf29ce484222325ull;
    bool level = false;
    for (long ms = 0; ms < minutes * 60000L; ++ms) {
        if (noisy.PulseAt(static_cast<double>(ms) + 0.5) == level) continue;
        level = !level;
        for (int byte = 0; byte < 4; ++byte)
            hash = (hash ^ ((ms >> (8 * byte)) & 0xff)) * 0x100000001b3ull;
    }
    return hash;
}

// The lock's figures on DCF77 and the tests' expectations rest on its noise: a station's pulse
// spans reach the noise model, DCF77's as before, so its line is the same change for change.
// The fingerprints are those of the model before it read the station's table.
TEST(StationNoise, Dcf77DrawsTheNoiseItAlwaysDrew) {
    TNoiseModel everything = RealModuleNoise(5);
    everything.SpikesPerSecond = 1.5;
    everything.StretchMaxMs = 45;
    everything.FadesPerHour = 4;
    everything.BrokenStepShare = 0.1;
    everything.OutagesPerHour = 3;
    everything.DelayMs = 17;
    TNoiseModel holding = everything;
    holding.SpikesHoldActive = true;
    holding.RateError = -0.003;
    holding.DroppedPulses = 0; // stretched by up to 80 ms
    holding.StretchedPulses = 0.2;
    holding.StretchMaxMs = 80;
    holding.Seed = 9;
    const TDcf77Signal dcf77;
    const TGeneratedPulses generated(dcf77);
    const TStationSignal station(TStationId::Dcf77);
    for (const TPulseSource *pulses : {static_cast<const TPulseSource *>(&generated),
                                       static_cast<const TPulseSource *>(&station)}) {
        EXPECT_EQ(LineFingerprint(*pulses, everything, 60), 2312241386948569917u);
        EXPECT_EQ(LineFingerprint(*pulses, holding, 60), 6351760745054510803u);
    }
}

} // namespace
