#include "ModemStatusCache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// A device whose lines change with every request, and a clock that moves only when told to.
struct CacheRig {
    int requests = 0;
    std::int64_t nowUs = 5'000'000;
    TModemStatusCache cache{[this] {
                                ++requests;
                                // Request k answers with line mask k, so a stale answer shows.
                                return static_cast<std::uint8_t>(requests & 0x0F);
                            },
                            [this] { return nowUs; }};
};

struct Read {
    TModemLine line;
    std::int64_t afterUs; // clock advance before the read
};

} // namespace

TEST(ModemStatusCache, OneRequestServesEveryReadWhileFresh) {
    struct Case {
        const char *name;
        std::vector<Read> reads;
        int requests;
    };
    // A polling step: the four lines for the line report, then the four for the level.
    const auto step = [](std::int64_t gapUs) {
        return std::vector<Read>{{LineCTS, 0},     {LineDSR, gapUs}, {LineDCD, gapUs},
                                 {LineRI, gapUs},  {LineCTS, gapUs}, {LineDSR, gapUs},
                                 {LineDCD, gapUs}, {LineRI, gapUs}};
    };
    const auto twoSteps = [&step](std::int64_t periodUs) {
        std::vector<Read> reads = step(0);
        reads.push_back({LineCTS, periodUs});
        return reads;
    };
    const Case cases[] = {
        {"polling step, reads back to back", step(0), 1},
        {"polling step, reads 120 us apart", step(120), 1},
        {"polling step, reads 150 us apart: the last past 1 ms", step(150), 2},
        {"the next step, 5 ms later", twoSteps(5000), 2},
        {"the same line again at once", {{LineDSR, 0}, {LineDSR, 0}, {LineDSR, 0}}, 1},
        {"a read 1 ms after the answer", {{LineCTS, 0}, {LineDSR, 1000}}, 2},
        {"a read just under 1 ms after it", {{LineCTS, 0}, {LineDSR, 999}}, 1},
    };
    for (const Case &c : cases) {
        CacheRig rig;
        for (const Read &read : c.reads) {
            rig.nowUs += read.afterUs;
            rig.cache.Read(read.line);
        }
        EXPECT_EQ(rig.requests, c.requests) << c.name;
    }
}

TEST(ModemStatusCache, EveryReadGivesTheStateOfItsSnapshot) {
    CacheRig rig;
    // Request 1 answers CTS only; request 2 (mask 2) answers DSR only; request 3 both.
    EXPECT_TRUE(rig.cache.Read(LineCTS));
    EXPECT_FALSE(rig.cache.Read(LineDSR));
    EXPECT_TRUE(rig.cache.Read(LineCTS)); // the same snapshot
    rig.nowUs += TModemStatusCache::kMaxSnapshotAgeUs;
    EXPECT_FALSE(rig.cache.Read(LineCTS)); // too old: asks again
    EXPECT_TRUE(rig.cache.Read(LineDSR));
    rig.cache.Invalidate();
    EXPECT_TRUE(rig.cache.Read(LineCTS));
    EXPECT_TRUE(rig.cache.Read(LineDSR));
    EXPECT_EQ(rig.requests, 3);
}
