// What the lock learns of the receiver's levels: where a share lies between the quiet and the
// pulse level, and how much a 1-bit window's share speaks for a 1 or a 0.

#include "SignalLevels.h"
#include "BitLikelihood.h"

#include <gtest/gtest.h>

#include <random>

namespace {

TEST(SignalLevels, SharesAreReadBetweenTheLearntLevels) {
    struct TCase {
        const char *Name;
        double PulseShare, QuietShare; // what the receiver shows, second after second
        double Read, Expected;         // a share read afterwards and where it lies
    };
    const TCase cases[] = {
        {"clean", 1.0, 0.0, 0.5, 0.5},
        {"pulses half lost: half a window is a whole pulse", 0.5, 0.0, 0.5, 1.0},
        {"spikes fill a fifth of the quiet part", 1.0, 0.2, 0.2, 0.0},
        {"both", 0.6, 0.2, 0.4, 0.5},
    };
    for (const TCase &c : cases) {
        TSignalLevels levels;
        for (int second = 0; second < 200; ++second) {
            // Now and then a missing pulse and a noisy quiet part, which teach nothing.
            levels.Learn(second % 60 == 59 ? c.QuietShare : c.PulseShare,
                         second % 37 == 0 ? 0.9 : c.QuietShare);
        }
        EXPECT_NEAR(levels.Normalized(c.Read), c.Expected, 0.02) << c.Name;
        EXPECT_EQ(levels.Normalized(-1), -1) << c.Name;
    }
}

TEST(BitLikelihood, AnEmptyWindowIsAClearZeroOnlyWherePulsesAreNeverEmpty) {
    std::mt19937 random(4);
    std::bernoulli_distribution kept(0.4);
    TBitLikelihood clean, coarse;
    for (int second = 0; second < 1200; ++second) {
        clean.Learn(1.0, 0.0);
        // Pulses in four fragments of 20 ms, each kept with probability 0.4: one pulse window in
        // eight shows nothing at all.
        int fragments = 0;
        for (int f = 0; f < 4; ++f)
            fragments += kept(random) ? 1 : 0;
        coarse.Learn(fragments / 4.0, 0.0);
    }
    EXPECT_LT(clean.Llr(0.0), -5);
    EXPECT_GT(clean.Llr(1.0), 5);
    EXPECT_LT(coarse.Llr(0.0), 0);
    EXPECT_GT(coarse.Llr(0.0), -3); // an empty window is a weak 0
    EXPECT_GT(coarse.Llr(0.25), 3); // one fragment is a clear 1
    EXPECT_EQ(coarse.Llr(-1), 0);
}

} // namespace
