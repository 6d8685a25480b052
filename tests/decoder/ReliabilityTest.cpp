// What a hiccup of the event loop costs: at most the minute it falls in.

#include "DecoderFixture.h"

namespace {

class StalledStep : public DecoderFixture {
protected:
    // 2026-07-03 14:35:00 UTC, a minute start; the signal is played from half a second before.
    static constexpr std::int64_t kMinuteMs = 1'783'089'300'000LL;
    TDcf77Signal Signal{TSignalShape{LineDSR}};
    TLevelScript Script() const {
        return [this](double ms) {
            return Signal.MaskAtUnixMs(kMinuteMs - 500 + static_cast<std::int64_t>(ms)) != 0;
        };
    }
};

TEST_F(StalledStep, AStepDelayedByASecondCostsOnlyTheMinuteItFallsIn) {
    const auto script = Script();
    Run(script, 500 + 60'000 + 30'100); // into the second minute
    ElapsedMs += 1000;                  // the event loop stalls for a second
    Run(script, 500 + 3 * 60'000 + 1000);

    // The frame with the stall may still complete, but never with a good time that is wrong;
    // the frames before and after it carry the minutes that follow them.
    std::vector<int> goodMinutes;
    for (const auto &e : EventsWithStatus(StatusComplete)) {
        if (e.Time.AllOk != 1) continue;
        const TCivilMinute truth =
            CivilMinuteAt((kMinuteMs - 500 + (e.Tick - FStartTick) * 1LL) / 1000);
        EXPECT_EQ(e.Time.Minute, (truth.Minute + 1) % 60) << "at " << e.Tick - FStartTick << " ms";
        EXPECT_EQ(e.Time.Hour, truth.Hour);
        goodMinutes.push_back(e.Time.Minute);
    }
    const int first = CivilMinuteAt(kMinuteMs / 1000 + 60).Minute;
    const int third = CivilMinuteAt(kMinuteMs / 1000 + 180).Minute;
    ASSERT_EQ(goodMinutes.size(), 2u);
    EXPECT_EQ(goodMinutes[0], first);
    EXPECT_EQ(goodMinutes[1], third);
}

} // namespace
