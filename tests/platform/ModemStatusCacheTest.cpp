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

TEST(ModemStatusCache, OneRequestServesEachLineOnceWhileFresh) {
    struct Case {
        const char *name;
        std::vector<Read> reads;
        int requests;
    };
    const auto step = [](std::int64_t gapUs) {
        return std::vector<Read>{{LineCTS, 0},     {LineDSR, gapUs}, {LineDCD, gapUs},
                                 {LineRI, gapUs},  {LineCTS, gapUs}, {LineDSR, gapUs},
                                 {LineDCD, gapUs}, {LineRI, gapUs}};
    };
    const Case cases[] = {
        {"polling step, reads back to back", step(0), 2},
        {"polling step, reads 200 us apart", step(200), 2},
        {"reads in another order",
         {{LineRI, 0}, {LineDCD, 0}, {LineDSR, 0}, {LineCTS, 0}, {LineRI, 0}},
         2},
        {"the same line twice", {{LineDSR, 0}, {LineDSR, 0}, {LineDSR, 0}}, 3},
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

TEST(ModemStatusCache, EveryReadGivesTheStateOfItsOwnSnapshot) {
    CacheRig rig;
    // Request 1 answers CTS only; request 2 (mask 2) answers DSR only.
    EXPECT_TRUE(rig.cache.Read(LineCTS));
    EXPECT_FALSE(rig.cache.Read(LineDSR));
    EXPECT_FALSE(rig.cache.Read(LineCTS)); // a new group: asks again
    EXPECT_TRUE(rig.cache.Read(LineDSR));
    rig.cache.Invalidate();
    EXPECT_TRUE(rig.cache.Read(LineCTS)); // request 3: mask 3
    EXPECT_EQ(rig.requests, 3);
}
