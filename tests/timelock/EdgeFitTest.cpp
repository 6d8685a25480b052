// Where a pulse start is placed within its window, and the grid line through many starts: what
// spikes, gaps, chatter, wander and early starts do to them.

#include "EdgeLine.h"
#include "EdgeStepFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A window from -40 to +40 ms sampled every 5 ms (from -42.5, so that every change lies halfway
// between two samples on a whole millisecond or half); level(ms) gives the line's level.
template <class Level>
std::optional<double> EdgeOf(Level level, bool inverted = false, double quietLevel = 0,
                             double pulseLevel = 1) {
    TEdgeStepFit fit;
    fit.Open(-40, 40);
    for (double ms = -45; ms < 45; ms += 5) {
        const bool from = level(ms) != inverted, to = level(ms + 5) != inverted;
        fit.Add(TLevelSegment(ms, ms + 5, from ? 1 : 0, to ? 1 : 0));
    }
    return fit.Edge(inverted, 0.9, 4, quietLevel, pulseLevel);
}

TEST(EdgeStepFit, ThePulsePlacesTheEdgeWhateverChattersAroundIt) {
    struct TCase {
        const char *Name;
        bool (*Level)(double);
        std::optional<double> Edge; // the change lies halfway between the samples around it
    };
    const TCase cases[] = {
        {"clean edge at 2.5", [](double t) { return t >= 5; }, 2.5},
        {"late edge at 32.5", [](double t) { return t >= 35; }, 32.5},
        {"spike 30 ms before", [](double t) { return t >= 5 || (t >= -25 && t < -20); }, 2.5},
        {"gap 15 ms after", [](double t) { return t >= 5 && !(t >= 20 && t < 25); }, 2.5},
        {"spike just before, as long as the quiet between",
         [](double t) { return t >= 5 || (t >= -10 && t < -5); }, 2.5},
        {"no pulse", [](double) { return false; }, std::nullopt},
        {"active throughout", [](double) { return true; }, std::nullopt},
        {"edge beyond the window", [](double t) { return t >= 45; }, std::nullopt},
        {"chatter every step",
         [](double t) { return static_cast<int>(std::floor(t / 5)) % 2 == 0; }, std::nullopt},
    };
    for (const TCase &c : cases) {
        for (const bool inverted : {false, true}) {
            const std::optional<double> edge = EdgeOf(c.Level, inverted);
            ASSERT_EQ(edge.has_value(), c.Edge.has_value()) << c.Name << " inverted " << inverted;
            if (edge) {
                EXPECT_DOUBLE_EQ(*edge, *c.Edge) << c.Name << " inverted " << inverted;
            }
        }
    }
}

// A pulse in fragments (steps lost at random, half of them on average): measured against the
// learnt levels its start is where it begins; taken for a clean pulse, the split after it is
// nothing or the end of the longest gap.
TEST(EdgeStepFit, APulseInFragmentsIsPlacedWhereItBeginsAgainstItsOwnLevel) {
    // The steps from the edge at 2.5 ms on: kept (1) or lost (0), half of them kept.
    const std::vector<int> comb = {1, 0, 0, 1, 0, 1, 1, 0};
    const auto level = [&comb](double t) {
        if (t < 5) return false;
        const auto step = static_cast<std::size_t>((t - 5) / 5);
        return step >= comb.size() || comb[step] == 1;
    };
    for (const bool inverted : {false, true}) {
        const std::optional<double> edge = EdgeOf(level, inverted, 0, 0.5);
        ASSERT_TRUE(edge) << inverted;
        EXPECT_DOUBLE_EQ(*edge, 2.5) << inverted;
        const std::optional<double> asClean = EdgeOf(level, inverted);
        EXPECT_TRUE(!asClean || *asClean > 2.5) << inverted;
    }
}

// Starts that wander like a real module's (8.6 ms), one in twenty of them 20 to 40 ms early, on
// receiver clocks from 1000 ppm slow to 6000 ppm fast: the line lands within a couple of ms of
// the true grid and its slope on the true period.
TEST(EdgeLine, RobustLineThroughWanderingStartsFindsTheGridAndItsRate) {
    for (const double ppm : {-1000.0, 0.0, 515.0, 6000.0}) {
        const double period = 1000 * (1 + ppm * 1e-6);
        std::mt19937 random(7);
        std::normal_distribution<double> wander(0, 8.6);
        std::uniform_real_distribution<double> unit(0, 1);
        TEdgeLine line;
        std::vector<double> errors;
        for (std::int64_t seq = 0; seq < 600; ++seq) {
            const double truth = 5000 + period * static_cast<double>(seq);
            const double early = unit(random) < 0.05 ? 20 + 20 * unit(random) : 0;
            line.Add(seq, truth + wander(random) - early);
            const std::optional<TEdgeLine::TFit> fit = line.Fit(seq);
            if (seq < TEdgeLine::kMinPoints - 1) {
                EXPECT_FALSE(fit);
                continue;
            }
            ASSERT_TRUE(fit) << seq;
            if (seq < TEdgeLine::kCapacity) continue;
            errors.push_back(std::fabs(fit->StartMs - truth));
            EXPECT_NEAR(fit->PeriodMs, period, 0.15) << ppm << " at " << seq;
            // The wander's spread, somewhat widened by the early starts but not theirs.
            EXPECT_NEAR(fit->SpreadMs, 10, 4) << ppm << " at " << seq;
        }
        std::sort(errors.begin(), errors.end());
        EXPECT_LT(errors[errors.size() / 2], 2.0) << ppm;
        EXPECT_LT(errors[errors.size() * 95 / 100], 4.5) << ppm;
    }
}

TEST(EdgeLine, NoSlopeFromStartsOfTooShortAStretch) {
    TEdgeLine line;
    for (int i = 0; i < TEdgeLine::kMinPoints; ++i)
        line.Add(100, 5000.0 + i); // all the same second
    EXPECT_FALSE(line.Fit(100));
    line.Clear();
    EXPECT_EQ(line.Count(), 0);
}

} // namespace
